#!/usr/bin/env bash
# Builds the program in the clone (build/) when it is out of date and starts
# it in this terminal, in the folder this script was started from: the form
# MeriVand.Txt is kept there. A build that has something to do says so in one
# line, then shows CMake's own progress.
set -euo pipefail
clone=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$clone/build

if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "merivand: configuring the build in $build"
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  if ! cmake -S "$clone" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
fi
# Make's output is shown from its first compile or link on; an up-to-date
# build prints nothing. Errors go straight to the terminal.
cmake --build "$build" -j"$(nproc)" --target merivand |
  awk -v build="$build" '
    !shown && /Building|Linking/ { print "merivand: building the program in " build; shown = 1 }
    shown { print; fflush() }'
exec "$build/merivand" "$@"
