#!/usr/bin/env bash
# Runs the test suite as CI does, on a few cores that busy loops share with it, so that a test that only fails on a
# loaded machine fails here too.
#
#   scripts/underload.sh [--cores LIST] [--loops N] [--runs K] [--jobs J] [-- CTEST ARGS...]
#
# --cores  the processors (taskset list) the tests and the loops share; default 0,1
# --loops  busy loops beside the tests, each pinned to those cores and in a session of its own, as other work on the
#          machine would be (where the kernel schedules sessions as groups, each loop then weighs as much as the whole
#          suite); default one a core
# --runs   how many times in a row the suite runs; default 1. The script goes on after a failing run and sums up.
# --jobs   tests at once; default as test.sh runs them: two a core and four more, fewer for the share of the cores the
#          loops leave (scripts/testjobs.py)
# Every test counts at its first run: no rerun of a failing test, unlike test.sh. The build must already be made
# (`cmake --build --preset test`). Each run's ctest log is build/test/underload-N.log; the summary lists each test
# that failed and in which run, and the script fails when any did.
set -euo pipefail
cd "$(dirname "$0")/.."

cores=0,1 loops="" runs=1 jobs=""
while [ $# -gt 0 ]; do
  case $1 in
    --cores) cores=$2; shift 2 ;;
    --loops) loops=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "underload: unknown option $1" >&2; exit 2 ;;
  esac
done
# (the number of processors in a taskset list such as 0,1 or 4-7)
count=$(awk -v list="$cores" 'BEGIN { n = 0; c = split(list, parts, ","); for (i = 1; i <= c; i++) {
  if (split(parts[i], r, "-") == 2) n += r[2] - r[1] + 1; else n++ } print n }')
loops=${loops:-$count}
[ -d build/test ] || { echo "underload: no build/test; build the test preset first" >&2; exit 2; }

pids=()
stop_loops() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  pids=()
}
trap stop_loops EXIT
for _ in $(seq "$loops"); do
  setsid taskset -c "$cores" sh -c 'while :; do :; done' &
  pids+=($!)
done
sleep 1
jobs=${jobs:-$(taskset -c "$cores" scripts/testjobs.py)}
echo "underload: $loops busy loops on cores $cores, $jobs tests at once, $runs run(s)"

failed=()
status=0
for run in $(seq "$runs"); do
  log=build/test/underload-$run.log
  began=$SECONDS
  # The folders a failed test kept stay for the runs after it.
  [ "$run" -gt 1 ] || { rm -rf build/test/tmp && mkdir -p build/test/tmp; }
  if taskset -c "$cores" ctest --preset test -j "$jobs" "$@" >"$log" 2>&1; then
    echo "underload: run $run passed in $((SECONDS - began)) s"
  else
    status=1
    echo "underload: run $run failed in $((SECONDS - began)) s:"
    while read -r name; do
      echo "   $name"
      failed+=("run $run: $name")
    done < <(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(Failed\|Timeout\|SEGFAULT\|Subprocess aborted\|Exception\|Not Run\).*/\1 (\2)/p' "$log")
  fi
done
stop_loops
[ ${#failed[@]} -gt 0 ] || { rm -rf build/test/tmp && mkdir -p build/test/tmp; }
if [ ${#failed[@]} -gt 0 ]; then
  echo "underload: failures"
  printf '   %s\n' "${failed[@]}"
fi
exit "$status"
