#!/usr/bin/env bash
# Prints the form through a real print spooler: a private scheduler with one
# raw queue, whose backend keeps each job's bytes, and the program in a
# pseudo-terminal with MERIVAND_LPT1='|lp ...'. F3 prints, F5 ends the page
# and so the job, F9 quits. Exactly one job must arrive, holding the framed
# form and the form feed, byte for byte.
#
# Usage: spooler_test.sh PROGRAM
# Exit codes: 0 passed, 1 failed, 77 skipped (no spooler here, or it cannot start).
set -euo pipefail

readonly SKIPPED=77
readonly QUEUE=capture
program=$(realpath "${1:?usage: spooler_test.sh PROGRAM}")
here=$(cd "$(dirname "$0")" && pwd)
export PATH="$PATH:/usr/sbin:/sbin"

skip() {
  echo "SKIPPED: $*"
  exit "$SKIPPED"
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

for tool in cupsd lp lpadmin lpstat python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
serverbin=
for dir in /usr/lib/cups /usr/libexec/cups /usr/lib64/cups; do
  if [ -x "$dir/daemon/cups-exec" ]; then
    serverbin=$dir
    break
  fi
done
[ -n "$serverbin" ] || skip "the scheduler's helper programs (cups-exec) are not installed"

# A unix socket path must stay short.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/merivand-spooler.XXXXXX")
if [ ${#tmp} -gt 80 ]; then
  rmdir "$tmp"
  tmp=$(mktemp -d /tmp/merivand-spooler.XXXXXX)
fi
scheduler=
cleanup() {
  if [ -n "$scheduler" ]; then
    kill "$scheduler" 2>/dev/null || true
    wait "$scheduler" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
socket=$tmp/spooler.sock

# The scheduler's own tree. Its helpers and filters are the installed ones;
# the only backend is ours.
mkdir -p "$tmp"/{etc,state,cache,spool/tmp,log,bin/backend,jobs,work}
for dir in filter cgi-bin daemon monitor notifier driver; do
  if [ -e "$serverbin/$dir" ]; then ln -s "$serverbin/$dir" "$tmp/bin/$dir"; fi
done
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

cat >"$tmp/etc/cups-files.conf" <<EOF
ServerRoot $tmp/etc
StateDir $tmp/state
CacheDir $tmp/cache
RequestRoot $tmp/spool
TempDir $tmp/spool/tmp
ServerBin $tmp/bin
ErrorLog $tmp/log/error_log
AccessLog $tmp/log/access_log
PageLog $tmp/log/page_log
Printcap $tmp/etc/printcap
FileDevice No
EOF
cat >"$tmp/etc/cupsd.conf" <<EOF
Listen $socket
Listen 127.0.0.1:$port
Browsing Off
WebInterface No
LogLevel info
<Location />
  Order deny,allow
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
# Each job's bytes become jobs/job-N, N the job's number, complete once the
# name is there. Mode 0700: the scheduler runs it as its own user, not as an
# unprivileged one, so that it may write into this directory.
cat >"$tmp/bin/backend/$QUEUE" <<EOF
#!/bin/sh
if [ \$# -eq 0 ]; then
  echo 'direct $QUEUE "Unknown" "Keeps each job in a file"'
  exit 0
fi
if [ \$# -ge 6 ]; then cat "\$6"; else cat; fi >"$tmp/jobs/.job-\$1" || exit 1
mv "$tmp/jobs/.job-\$1" "$tmp/jobs/job-\$1"
EOF
chmod 0700 "$tmp/bin/backend/$QUEUE"

show_log() {
  echo "--- scheduler log:" >&2
  cat "$tmp/log/stderr" "$tmp/log/error_log" 2>/dev/null | tail -n 40 >&2 || true
}

running() { [ "$(LC_ALL=C lpstat -h "$socket" -r 2>/dev/null)" = "scheduler is running" ]; }
# Fails, too, when the scheduler cannot be asked.
queue_empty() {
  local waiting
  waiting=$(lpstat -h "$socket" -o "$QUEUE") && [ -z "$waiting" ]
}

cupsd -f -c "$tmp/etc/cupsd.conf" -s "$tmp/etc/cups-files.conf" >"$tmp/log/stderr" 2>&1 &
scheduler=$!
for _ in $(seq 100); do
  running && break
  kill -0 "$scheduler" 2>/dev/null || { show_log; scheduler=; skip "the scheduler cannot start here"; }
  sleep 0.2
done
running || { show_log; skip "the scheduler does not answer"; }

lpadmin -h "$socket" -p "$QUEUE" -E -v "$QUEUE:/" -o printer-is-shared=false ||
  { show_log; fail "cannot add the queue"; }

# The program's form file with every value empty, and the page it prints:
# each line framed to column 63, then the form feed of F5.
repeat() { printf "%${2}s" '' | tr ' ' "$1"; }
labels=("Your Name:" "Address1:" "Address2:" "City, ST  Zip:" "Phone:" "Insurance Company:" "Phone #:" "Fax:"
        "Insur. Policy #:" "Vehicle Make:" "License Plate:" "Driver's License #:")
lines=()
for label in "${labels[@]}"; do lines+=("$(printf '%25s ' "$label")"); done
lines+=(" ")
for label in "Accident Date:" "Time of Accident:" "Accident Location:"; do
  lines+=("$(printf '%25s %s' "$label" "$(repeat _ 28)")" " ")
done
lines+=("$(repeat _ 55)" " " "$(repeat _ 55)" " ")
printf '%s\r\n' "${lines[@]}" >"$tmp/work/MeriVand.Txt"
[ "$(stat -c %s "$tmp/work/MeriVand.Txt")" -eq 636 ] || fail "the form file is not the program's 636 bytes"

dashes=$(repeat - 62)
{
  printf ' \r\n%s\r\n' "$dashes"
  for line in "${lines[@]}"; do printf ' %-61s|\r\n' "$line"; done
  printf ' \r\n%s\r\n \r\n \r\n\f' "$dashes"
} >"$tmp/expected"

(cd "$tmp/work" && MERIVAND_LPT1="|lp -h $socket -d $QUEUE -o raw" python3 "$here/print_session.py" "$program" \
  "$tmp/jobs") || { show_log; fail "the print session went wrong"; }

# The program has ended, and with it every lp it started: once the queue is
# empty, every job it sent has reached the backend.
for _ in $(seq 150); do
  queue_empty && break
  sleep 0.2
done
queue_empty || { show_log; fail "the queue did not empty"; }

jobs=("$tmp"/jobs/job-*)
[ -e "${jobs[0]}" ] || { show_log; fail "no job arrived"; }
[ ${#jobs[@]} -eq 1 ] || fail "${#jobs[@]} jobs arrived, not one"
if ! cmp "$tmp/expected" "${jobs[0]}"; then
  echo "--- expected:" >&2
  od -c "$tmp/expected" >&2
  echo "--- the job:" >&2
  od -c "${jobs[0]}" >&2
  fail "the job does not hold the framed form and a form feed"
fi
echo "PASSED: one job of $(stat -c %s "${jobs[0]}") bytes, the framed form and a form feed"
