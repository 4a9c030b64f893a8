#!/usr/bin/env bash
# The benchmarks in one command: builds Release into build-bench, runs the
# headless benchmarks and the whole-program ones beside the peer clock
# (tty-clock) and the key echo beside the peer input box (whiptail), both
# installed with apt-get when missing, prints one table and writes the same
# figures to build-bench/bench.json.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"

need=()
command -v tty-clock >/dev/null 2>&1 || [ -x /usr/games/tty-clock ] || need+=(tty-clock)
command -v whiptail >/dev/null 2>&1 || need+=(whiptail)
dpkg -s libbenchmark-dev >/dev/null 2>&1 || need+=(libbenchmark-dev)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "bench: installing ${need[*]}" >&2
    apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >&2
  else
    echo "bench: missing ${need[*]}; not root, so not installed (as root: apt-get install ${need[*]})" >&2
  fi
fi

echo "bench: building Release into $build" >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMERIVAND_BENCH=ON -DMERIVAND_TESTS=OFF >/dev/null
cmake --build "$build" -j8 >/dev/null

peer="$(command -v tty-clock || true)"
[ -z "$peer" ] && [ -x /usr/games/tty-clock ] && peer=/usr/games/tty-clock

echo "bench: headless benchmarks (log: $build/headless.txt)" >&2
"$build/merivand_bench" --benchmark_repetitions=5 --benchmark_min_time=0.2 \
  --figures="$build/headless-figures.txt" >"$build/headless.txt" 2>&1

args=(--headless "$build/headless-figures.txt" --json "$build/bench.json")
[ -n "$peer" ] && args+=(--peer "$peer")
box="$(command -v whiptail || true)"
[ -n "$box" ] && args+=(--echo-peer "$box")

"$build/merivand_ptybench" "${args[@]}"
