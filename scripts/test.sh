#!/usr/bin/env bash
# The test command. Installs what the tests need, then runs every phase:
#   1. normal build (RelWithDebInfo, warnings as errors, the benchmarks built
#      but not run) and all its tests,
#   2. the same under AddressSanitizer and UndefinedBehaviorSanitizer; the
#      tests of what threads share under ThreadSanitizer,
#   3. the key decoder and the form-file reader under libFuzzer
#      (FUZZ_SECONDS each, 30 by default),
#   4. the Debian package from a Release build, and its contents.
# The last line sums up every phase: "test: N passed, N failed[, N skipped]".
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
passed=0
failed=0
skipped=0

summary() {
  local line="test: $passed passed, $failed failed"
  [ "$skipped" -gt 0 ] && line+=", $skipped skipped"
  echo "$line"
}
# A step that cannot even run (install, configure, build) fails its phase,
# and the command stops there.
step() {
  "$@" && return 0
  echo "test: FAILED: $*" >&2
  failed=$((failed + 1))
  summary
  exit 1
}
# Adds one phase's counts; the phase prints its own line.
count() {
  passed=$((passed + $2))
  failed=$((failed + $3))
  skipped=$((skipped + ${4:-0}))
  local line="test: $1: $2 passed, $3 failed"
  [ "${4:-0}" -gt 0 ] && line+=", $4 skipped"
  echo "$line"
}
# ctest of one build directory, counted from its JUnit report; further
# arguments go to ctest (-L LABEL: only those tests).
run_ctest() {
  local name=$1 dir=$2 report=$2/ctest-junit.xml
  shift 2
  rm -f "$report"
  # ctest pads every line to its longest test name; scripts/ctest_lines.awk
  # fits them into 80 columns (ctest -N lists the full names).
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs" --output-junit "$(realpath "$report")" "$@" |
    awk -f scripts/ctest_lines.awk
  local status=${PIPESTATUS[0]}
  if [ ! -f "$report" ]; then
    count "$name" 0 1
    return
  fi
  attribute() { grep -m1 -o " *$1=\"[0-9]*\"" "$report" | grep -o '[0-9]*'; }
  local tests failures disabled skip
  tests=$(attribute tests) failures=$(attribute failures) disabled=$(attribute disabled) skip=$(attribute skipped)
  [ "$status" -ne 0 ] && [ "$failures" -eq 0 ] && failures=1
  count "$name" $((tests - failures - disabled - skip)) "$failures" $((disabled + skip))
}

# A phase that counts for itself: its last line is "WORD: N passed, N failed".
run_counted() {
  local name=$1 log
  shift
  log=$(mktemp)
  "$@" | tee "$log"
  local counts
  counts=$(tail -n 1 "$log" | sed -n 's/^[a-z]*: \([0-9]*\) passed, \([0-9]*\) failed$/\1 \2/p')
  rm -f "$log"
  read -r phase_passed phase_failed <<<"${counts:-0 1}"
  count "$name" "$phase_passed" "$phase_failed"
}

step scripts/install-test-deps.sh

# The benchmarks are built too (bench/run.sh runs them), so that the support
# they share with the tests stays whole.
step cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERIVAND_TESTS=ON -DMERIVAND_WERROR=ON -DMERIVAND_BENCH=ON
step cmake --build build -j"$jobs"
run_ctest "normal build" build

step cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DMERIVAND_TESTS=ON -DMERIVAND_WERROR=ON \
  -DMERIVAND_SANITIZE=ON
step cmake --build build-sanitize -j"$jobs"
run_ctest "sanitizer build" build-sanitize

# Under ThreadSanitizer: the tests of what two threads share (the keyboard
# between the input thread and the program's flow, the program's end while
# keys arrive). The rest would add minutes and no thread.
step cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERIVAND_TESTS=ON -DMERIVAND_WERROR=ON \
  -DMERIVAND_TSAN=ON
step cmake --build build-tsan -j"$jobs" --target merivand merivand_tests merivand_terminal_tests
run_ctest "thread sanitizer build" build-tsan -R '^(Keyboard|threads)\.'

run_counted fuzzing tests/fuzz/run.sh

step cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DMERIVAND_WERROR=ON
step cmake --build build-package -j"$jobs"
rm -f build-package/*.deb
step cpack --config build-package/CPackConfig.cmake -G DEB -B build-package
run_counted package tests/package/deb_contents_test.sh build-package/merivand_*.deb .

summary
[ "$failed" -eq 0 ]
