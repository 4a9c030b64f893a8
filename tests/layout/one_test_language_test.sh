#!/usr/bin/env bash
# The tests and the benchmarks drive the program in C++ on tests/support/
# (bash only to wire up tools): no Python script or driver among them.
set -euo pipefail
root=${1:?usage: one_test_language_test.sh SOURCE_DIR}
found=$( (find "$root/tests" "$root/bench" -type f -name '*.py'
  grep -rlE '^#!.*python' "$root/tests" "$root/bench" || true) | sort -u)
if [ -n "$found" ]; then
  echo "Python in the tests or the benchmarks:"
  echo "$found"
  exit 1
fi
echo "the tests and the benchmarks hold no Python"
