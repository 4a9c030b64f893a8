#!/usr/bin/env bash
# The core (screens, handlers and the contracts they use) includes no system
# header: only src/platform/ reaches the terminal, the operating system and
# the print spooler.
set -euo pipefail
root=${1:?usage: core_includes_test.sh SOURCE_DIR}
core=()
for folder in shell form print session console contracts; do core+=("$root/src/$folder"); done
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(termios|term|curses|ncurses|unistd|fcntl|poll|signal|dirent|spawn|pthread|langinfo|cups/[^>]*|sys/[^>]*|linux/[^>]*)\.h>'
found=$(grep -rnE "$pattern" "${core[@]}" || true)
if [ -n "$found" ]; then
  echo "System headers outside src/platform/:"
  echo "$found"
  exit 1
fi
# The build refuses "platform/..." from the core (its include root has no
# platform folder); a path that climbs out of the core's folders would get
# round that.
climbing=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*\.\./' "${core[@]}" || true)
if [ -n "$climbing" ]; then
  echo "Includes that climb out of the core's folders:"
  echo "$climbing"
  exit 1
fi
echo "core includes no system header"
