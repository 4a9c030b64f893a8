#!/usr/bin/env bash
# The printer targets and their faults, with the real print spooler: two
# private schedulers (one of them to be stopped with SIGSTOP), PDF queues
# behind the spooler's real text filter, and the program in pseudo-terminals
# (printer_targets.py holds the table of cases).
#
# Usage: printer_targets_test.sh PROGRAM
# Exit codes: 0 passed, 1 failed, 77 skipped (no spooler or text filter here).
set -euo pipefail

program=$(realpath "${1:?usage: printer_targets_test.sh PROGRAM}")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/private_scheduler.sh"

scheduler_tools_or_skip cupsenable cupsdisable pdfinfo fc-match
serverbin=$(scheduler_serverbin)
[ -x "$serverbin/filter/texttopdf" ] || scheduler_skip "the spooler's text filter (cups-filters) is not installed"

# A unix socket path must stay short.
tmp=$(mktemp -d /tmp/merivand-targets.XXXXXX)
# The filters run as the spooler's own unprivileged user.
chmod 0755 "$tmp"
main_pid=
stalled_pid=
cleanup() {
  scheduler_stop "$tmp/main" "$main_pid"
  scheduler_stop "$tmp/stalled" "$stalled_pid"
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

scheduler_start "$tmp/main" || scheduler_skip "the scheduler cannot start here"
main_pid=$SCHEDULER_PID
main_socket=$SCHEDULER_SOCKET
scheduler_start "$tmp/stalled" || scheduler_skip "the scheduler cannot start here"
stalled_pid=$SCHEDULER_PID
stalled_socket=$SCHEDULER_SOCKET

ppd=$here/pdf_file.ppd
{
  scheduler_add_queue "$main_socket" office "$tmp/office" "$ppd" &&
    scheduler_add_queue "$main_socket" house "$tmp/house" "$ppd" &&
    lpadmin -h "$main_socket" -d house &&
    scheduler_add_queue "$main_socket" halted "$tmp/halted" "$ppd" &&
    cupsdisable -h "$main_socket" halted &&
    scheduler_add_queue "$stalled_socket" office "$tmp/stalled-office" "$ppd"
} 2>"$tmp/lpadmin.log" || {
  cat "$tmp/lpadmin.log" >&2
  scheduler_log "$tmp/main"
  exit 1
}

mkdir "$tmp/work"
if ! python3 "$here/printer_targets.py" "$program" "$tmp/work" "$main_socket" "$tmp/office/jobs" \
  "$tmp/house/jobs" "$stalled_socket" "$stalled_pid"; then
  scheduler_log "$tmp/main"
  exit 1
fi
