#!/usr/bin/env bash
# Runs every paired benchmark of the release build (ours beside the peer libraries, alternating rounds, closing
# with the ratio table) pinned to one core, with the machine's load before and after each program.
# Usage: scripts/versus.sh [CORE] [ROUNDS] [OUTDIR]   (defaults: the last core, 7 rounds, build/versus)
#   Build first: cmake --preset release && cmake --build --preset release --target benchmarks
set -euo pipefail
cd "$(dirname "$0")/.."
core=${1:-$(($(nproc) - 1))}
rounds=${2:-7}
out=${3:-build/versus}
mkdir -p "$out"
for program in bench_unpack net_bench speech_bench sound_bench d3d_bench movies_bench shapes_versus_bench; do
  bin=build/release/bin/$program
  [ -x "$bin" ] || { echo "versus: $bin not built" >&2; continue; }
  {
    uptime
    taskset -c "$core" "$bin" --benchmark_repetitions="$rounds" 2>&1
    uptime
  } >"$out/$program.txt"
  echo "== $program (core $core, $rounds rounds)"
  sed -n '/^workload (peer time/,$p' "$out/$program.txt"
done
