#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs each for a while
# (FUZZ_SECONDS, 30 by default) on a copy of its seed corpus, so the seeds in
# the tree stay as they are. Exits non-zero when a target finds a crash (the
# input that caused it is kept in build-fuzz/artifacts/) or when no clang with
# libFuzzer is installed. The last line counts the targets:
# "fuzz: N passed, N failed".
# FUZZ_CXX names the compiler; otherwise the first clang++ that works is taken.
set -euo pipefail
cd "$(dirname "$0")/../.."
readonly build=build-fuzz
readonly targets=(key_decoder form_reader)
seconds=${FUZZ_SECONDS:-30}

work=$(mktemp -d "${TMPDIR:-/tmp}/merivand-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A clang with libFuzzer, new enough for the standard library's
# std::source_location (clang 15 and later).
works() {
  printf '%s\n' '#include <source_location>' \
    'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) {' \
    '  return std::source_location::current().line() > 0 ? 0 : 1;' '}' >"$work/probe.cpp"
  "$1" -std=c++20 -fsanitize=fuzzer,address,undefined "$work/probe.cpp" -o "$work/probe" >/dev/null 2>&1
}
cxx=
for candidate in ${FUZZ_CXX:-clang++ clang++-19 clang++-18 clang++-17 clang++-16 clang++-15}; do
  if command -v "$candidate" >/dev/null && works "$candidate"; then
    cxx=$(command -v "$candidate")
    break
  fi
done
if [ -z "$cxx" ]; then
  echo "fuzz: no clang with libFuzzer (Debian: clang-16 libclang-rt-16-dev; scripts/install-test-deps.sh installs them)"
  echo "fuzz: 0 passed, ${#targets[@]} failed"
  exit 1
fi
if ! grep -q 'tests/fuzz' CMakeLists.txt; then
  echo "fuzz: the top-level CMakeLists.txt does not add tests/fuzz" >&2
  exit 1
fi

# A build dir configured with another compiler cannot be switched over.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$cxx" "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERIVAND_FUZZ=ON -DMERIVAND_WERROR=ON \
  -DMERIVAND_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

# Crash reports name functions and lines only with a symbolizer given by path.
if symbolizer=$(command -v llvm-symbolizer); then
  export ASAN_SYMBOLIZER_PATH=$symbolizer
fi
mkdir -p "$build/artifacts"
# The targets fuzz side by side, each on its own core.
pids=()
for target in "${targets[@]}"; do
  cp -r "tests/fuzz/corpus/$target" "$work/$target"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=5 -artifact_prefix="$build/artifacts/$target-" \
    "$work/$target" >"$build/fuzz_$target.log" 2>&1 &
  pids+=($!)
done
passed=0
failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  log=$build/fuzz_$target.log
  if wait "${pids[$i]}"; then
    passed=$((passed + 1))
    echo "fuzz: $target passed: $(grep -o 'Done [0-9]* runs' "$log" | tail -n 1) in ${seconds} s, no crash"
  else
    failed=$((failed + 1))
    tail -n 60 "$log"
    echo "fuzz: $target FAILED; the input is in $build/artifacts/, the whole log in $log"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
