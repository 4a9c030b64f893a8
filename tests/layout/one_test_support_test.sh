#!/usr/bin/env bash
# The tests and the benchmarks make temporary directories and pseudo-terminal
# children only through tests/support/ (TempDir, PtyChild), so that each is
# written, checked and cleaned up once.
set -euo pipefail
root=${1:?usage: one_test_support_test.sh SOURCE_DIR}
pattern='\b(mkdtemp|openpty|forkpty|login_tty)[[:space:]]*\('
found=$(grep -rnE "$pattern" --include='*.cpp' --include='*.h' "$root/tests" "$root/bench" |
  grep -v "^$root/tests/support/" || true)
if [ -n "$found" ]; then
  echo "Temporary directories or pseudo-terminals made outside tests/support/:"
  echo "$found"
  exit 1
fi
echo "temporary directories and pseudo-terminals come from tests/support/ only"
