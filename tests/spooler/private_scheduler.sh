# A private print scheduler for the tests, in a directory of its own: its own
# configuration, spool and socket; the installed filters and helpers; one
# backend, "capture", that keeps each job's bytes as JOBS/job-N (complete once
# the name is there). Sourced; every function fails rather than half-works.
#
#   scheduler_tools_or_skip         skip (exit 77) where no scheduler is installed
#   scheduler_start DIR             starts one in DIR; sets SCHEDULER_PID, SCHEDULER_SOCKET;
#                                   fails (with the log) when it cannot start or does not answer
#   scheduler_stop DIR PID          ends it (also when it is stopped)
#   scheduler_log DIR               its last log lines, to standard error
#   scheduler_add_queue SOCKET NAME DIR [PPD]   a queue whose jobs land in DIR/jobs

SCHEDULER_SKIPPED=77

scheduler_skip() {
  echo "SKIPPED: $*"
  exit "$SCHEDULER_SKIPPED"
}

scheduler_serverbin() {
  local dir
  for dir in /usr/lib/cups /usr/libexec/cups /usr/lib64/cups; do
    if [ -x "$dir/daemon/cups-exec" ]; then
      echo "$dir"
      return 0
    fi
  done
  return 1
}

scheduler_tools_or_skip() {
  export PATH="$PATH:/usr/sbin:/sbin"
  local tool
  for tool in cupsd lp lpadmin lpstat python3 "$@"; do
    command -v "$tool" >/dev/null || scheduler_skip "$tool is not installed"
  done
  scheduler_serverbin >/dev/null || scheduler_skip "the scheduler's helper programs (cups-exec) are not installed"
}

scheduler_running() { [ "$(LC_ALL=C lpstat -h "$1" -r 2>/dev/null)" = "scheduler is running" ]; }

scheduler_start() {
  local tmp=$1 serverbin dir port
  export PATH="$PATH:/usr/sbin:/sbin"
  serverbin=$(scheduler_serverbin)
  mkdir -p "$tmp"/{etc/ppd,state,cache,spool/tmp,log,bin/backend,jobs}
  for dir in filter cgi-bin daemon monitor notifier driver; do
    if [ -e "$serverbin/$dir" ]; then ln -s "$serverbin/$dir" "$tmp/bin/$dir"; fi
  done
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  SCHEDULER_SOCKET=$tmp/spooler.sock
  cat >"$tmp/etc/cups-files.conf" <<CONF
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
CONF
  cat >"$tmp/etc/cupsd.conf" <<CONF
Listen $SCHEDULER_SOCKET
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
CONF
  # Mode 0700: the scheduler runs it as its own user, not as an unprivileged
  # one, so that it may write into the test's directory.
  cat >"$tmp/bin/backend/capture" <<'BACKEND'
#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Keeps each job in a file"'
  exit 0
fi
jobs=${DEVICE_URI#capture:}
if [ $# -ge 6 ]; then cat "$6"; else cat; fi >"$jobs/.job-$1" || exit 1
mv "$jobs/.job-$1" "$jobs/job-$1"
BACKEND
  chmod 0700 "$tmp/bin/backend/capture"

  cupsd -f -c "$tmp/etc/cupsd.conf" -s "$tmp/etc/cups-files.conf" >"$tmp/log/stderr" 2>&1 &
  SCHEDULER_PID=$!
  local _
  for _ in $(seq 100); do
    scheduler_running "$SCHEDULER_SOCKET" && return 0
    if ! kill -0 "$SCHEDULER_PID" 2>/dev/null; then
      scheduler_log "$tmp"
      return 1
    fi
    sleep 0.2
  done
  scheduler_log "$tmp"
  scheduler_stop "$tmp" "$SCHEDULER_PID"
  return 1
}

scheduler_stop() {
  local pid=$2
  [ -n "$pid" ] || return 0
  kill -CONT "$pid" 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

scheduler_log() {
  echo "--- scheduler log ($1):" >&2
  cat "$1/log/stderr" "$1/log/error_log" 2>/dev/null | tail -n 40 >&2 || true
}

scheduler_add_queue() {
  local socket=$1 name=$2 dir=$3 ppd=${4:-}
  mkdir -p "$dir/jobs"
  if [ -n "$ppd" ]; then
    lpadmin -h "$socket" -p "$name" -E -v "capture:$dir/jobs" -P "$ppd" -o printer-is-shared=false
  else
    lpadmin -h "$socket" -p "$name" -E -v "capture:$dir/jobs" -o printer-is-shared=false
  fi
}
