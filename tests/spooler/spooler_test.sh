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

readonly QUEUE=capture
program=$(realpath "${1:?usage: spooler_test.sh PROGRAM}")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/private_scheduler.sh"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

scheduler_tools_or_skip

# A unix socket path must stay short.
tmp=$(mktemp -d /tmp/merivand-spooler.XXXXXX)
scheduler=
cleanup() {
  scheduler_stop "$tmp/spooler" "$scheduler"
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

scheduler_start "$tmp/spooler" || scheduler_skip "the scheduler cannot start here"
scheduler=$SCHEDULER_PID
socket=$SCHEDULER_SOCKET
show_log() { scheduler_log "$tmp/spooler"; }

# Fails, too, when the scheduler cannot be asked.
queue_empty() {
  local waiting
  waiting=$(lpstat -h "$socket" -o "$QUEUE") && [ -z "$waiting" ]
}

scheduler_add_queue "$socket" "$QUEUE" "$tmp" || { show_log; fail "cannot add the queue"; }
mkdir -p "$tmp/work"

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
