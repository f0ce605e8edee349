#!/usr/bin/env bash
# Installs what is missing, builds the sanitized test configuration and runs every test, then the fuzz targets
# within their time budget (TEEBOX_FUZZ_BUDGET seconds, see scripts/fuzz.sh; TEEBOX_SKIP_FUZZ=1 skips them).
# Prints how long each stage took, and the free space after each (CI's disk is small).
set -euo pipefail
cd "$(dirname "$0")"

timings=()
# Processor seconds (user and system) of the finished child processes so far, into $cpu_now. `times` runs in
# this shell: in a subshell it would not see them.
times_file=$(mktemp)
child_cpu() {
  times >"$times_file"
  cpu_now=$(awk 'NR == 2 { split($1, u, "m"); split($2, s, "m"); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$times_file")
}
# stage NAME COMMAND...: runs the command and notes its time (and the processor time it used, which tells what
# it would take on fewer cores).
stage() {
  local name=$1 began=$SECONDS cpu
  child_cpu
  cpu=$cpu_now
  shift
  echo "== $name"
  "$@"
  local took=$((SECONDS - began))
  child_cpu
  cpu=$((cpu_now - cpu))
  timings+=("$(printf '%-11s %5d s   (processor %5d s)' "$name" "$took" "$cpu")")
  echo "== $name took ${took}s"
  disk
}
# The free space where the build lies, and the sizes of what takes most of it.
disk() {
  mkdir -p build
  df -h build | sed 's/^/   /'
  local what
  for what in build/test build/test/bin build/test/lib build/test/demo-cache build/release; do
    [ -d "$what" ] && du -sh "$what" 2>/dev/null | sed 's/^/   /'
  done
  return 0
}
summary() {
  rm -f "$times_file"
  [ ${#timings[@]} -gt 0 ] || return 0
  echo "== stage times ($(nproc) cores)"
  printf '   %s\n' "${timings[@]}"
  # The processor time of all stages together is what a machine of two cores has to spend: halved, it is the least
  # wall time the same run takes there.
  child_cpu
  printf '   %-11s %5d s   (processor %5d s; on 2 cores at least %d s)\n' total "$SECONDS" "$cpu_now" $((cpu_now / 2))
}
# The benchmarks are built with the tests (the test preset has them), against the test build's libraries, and each
# runs once, briefly, among the tests (label bench), so that they keep building and running; they are measured in the
# release build (README), which CI does not make.
trap 'summary' EXIT
echo "== free space at the start"
disk

stage deps scripts/deps.sh clang libclang-rt-14-dev
stage configure cmake --preset test
stage build cmake --build --preset test

# A whole-program test that fails is run once more before it counts: the pause-and-error-box scenario of the running
# program still loses its reactivation now and then (a known fault, being chased), and one rerun keeps it from
# hiding every other result. A test that fails twice fails the stage. The slowest tests are listed after the run.
test_log=build/test/ctest.log
# Each test's processor time is noted by the wrapper scripts/testtimes.py writes, which stands in for `env` (the tests'
# launcher).
test_times=build/test/test-times.txt
# What runs keep for the next: the tests' times and the demo installations.
cache_folder="${XDG_CACHE_HOME:-$HOME/.cache}/teebox"
# The tests name the demo generator's entries in their cache after its build (the program's size and time of change);
# kept between runs they are named after its contents. copy_demo_entries FROM FROM_NAME TO TO_NAME copies the entries
# named FROM_NAME that were made whole (those with their mark) into TO, named TO_NAME: in one copy, which keeps the
# links of the entries' files to the shared data's, then moved into place each entry before its mark. An entry
# already made whole in TO stays.
copy_demo_entries() {
  local from=$1 fromName=$2 to=$3 toName=$4 done kind staged entries=() kinds=()
  for done in "$from/mkdemo-$fromName-"*.done; do
    [ -d "${done%.done}" ] || continue
    kind=${done#"$from/mkdemo-$fromName-"}
    kind=${kind%.done}
    [ ! -s "$to/mkdemo-$toName-$kind.done" ] || continue
    entries+=("${done%.done}" "$done")
    kinds+=("$kind")
  done
  [ ${#kinds[@]} -gt 0 ] || return 0
  staged=$(mktemp -d -p "$to" .copy.XXXXXX) || return 1
  local ok=1
  if cp -a --reflink=auto "${entries[@]}" "$staged/"; then
    for kind in "${kinds[@]}"; do
      rm -rf "$to/mkdemo-$toName-$kind" &&
        mv -T "$staged/mkdemo-$fromName-$kind" "$to/mkdemo-$toName-$kind" &&
        mv -T "$staged/mkdemo-$fromName-$kind.done" "$to/mkdemo-$toName-$kind.done" || { ok=0; break; }
    done
  else
    ok=0
  fi
  rm -rf "$staged"
  [ "$ok" = 1 ]
}
run_tests() {
  local status=0 shim
  shim=$(mktemp -d)
  scripts/testtimes.py shim "$shim"
  rm -f "$test_times"
  # The tests' temporary folders (the launcher's TMPDIR): emptied before the run and after it, so that copies left by
  # tests that ended early take no disk from this run or the next.
  local scratch=build/test/tmp
  rm -rf "$scratch" && mkdir -p "$scratch"
  # The tests' times of the last runs, kept in the cache folder: ctest starts the longest first, so that none of them
  # is left to run alone at the end. A test they do not name (new, or the machine has none) takes its time from a run
  # on two cores kept with the sources (tests/ctest-costs.txt), and a test that neither names, its COST guess.
  local costs=build/test/Testing/Temporary/CTestCostData.txt kept="$cache_folder/ctest-costs.txt"
  if [ ! -f "$costs" ]; then
    mkdir -p "$(dirname "$costs")"
    # The times before a line "---" (after it, the tests that failed last): the kept ones, then the rest of the seed.
    local known=() file
    for file in "$kept" tests/ctest-costs.txt; do [ ! -f "$file" ] || known+=("$file"); done
    [ ${#known[@]} -eq 0 ] || awk 'FNR == 1 { file++; past = 0 } $0 == "---" { past = 1 } past || NF != 3 { next }
                                 file == 1 { named[$1] = 1; print; next } !($1 in named)' "${known[@]}" >"$costs"
  fi
  # Two tests a core and four more: the whole-program scenarios wait on their game's real clock about half of their
  # time, and the longest of them hold a place each for minutes. At one a core the cores stood idle for more than a
  # quarter of the stage; at three a core on two cores, a twentieth. Fewer where other work holds the cores
  # (scripts/testjobs.py measures it): each test would get a sliver of a core and run past its limits. Each test may
  # take a gigabyte under the sanitizers: no more run at once than the free memory holds.
  local jobs memory
  jobs=$(scripts/testjobs.py) || jobs=$(($(nproc) * 2 + 4))
  memory=$(awk '/^MemAvailable:/ { printf "%d", $2 / 1048576 }' /proc/meminfo 2>/dev/null || echo 0)
  if [ "${memory:-0}" -ge 2 ] && [ "$jobs" -gt "$memory" ]; then jobs=$memory; fi
  # The demo installations the tests copy are kept in the cache folder between runs, under a key of the generator's
  # contents and of what it reads (the libraries it loads, the console fonts, the speaker and its voices, sox): a run
  # with the same generator finds them made. The tests that make installations themselves still do. Kept after a run
  # whose tests all passed, under a lock, and put in place whole.
  local demo_kept="$cache_folder/demo-cache" demo_key="" demo_build="" size seconds nanoseconds
  if [ -f build/test/bin/mkdemo ] && command -v sha256sum >/dev/null && mkdir -p "$cache_folder"; then
    demo_key=$({ sha256sum build/test/bin/mkdemo
                 ldd build/test/bin/mkdemo | awk '$3 ~ /^\// { print $3 }' | sort | xargs -r sha256sum
                 find /usr/share/consolefonts /usr/lib/*/espeak-ng-data -type f -printf '%p %s %T@\n' | sort
                 espeak-ng --version; sox --version; true; } 2>/dev/null | sha256sum | cut -c1-16)
    # As the tests name the build: the size, then the time of change in seconds and nanoseconds (unpadded).
    read -r size seconds nanoseconds < <(stat -c '%s %Y %.9Y' build/test/bin/mkdemo)
    nanoseconds=${nanoseconds#*.}
    demo_build="$size-$seconds.$((10#${nanoseconds:-0}))"
  fi
  if [ -n "$demo_key" ] && [ -d "$demo_kept/$demo_key" ]; then
    mkdir -p build/test/demo-cache
    if ! (flock -w 120 9 && copy_demo_entries "$demo_kept/$demo_key" "$demo_key" build/test/demo-cache "$demo_build") \
        9>>"$demo_kept.lock"; then
      echo "== the kept demo installations could not be copied: the tests make them"
    fi
  fi
  if ! PATH="$shim:$PATH" TEEBOX_TEST_TIMES="$PWD/$test_times" \
      ctest --preset test -j "$jobs" --repeat until-pass:2 2>&1 | tee "$test_log"; then status=1; fi
  if [ "$status" = 0 ] && [ -n "$demo_key" ] && compgen -G "build/test/demo-cache/mkdemo-$demo_build-*.done" >/dev/null
  then
    (
      flock -w 120 9 || exit 1
      next=$(mktemp -d -p "$cache_folder" demo-cache.XXXXXX) || exit 1
      if mkdir "$next/$demo_key" && copy_demo_entries build/test/demo-cache "$demo_build" "$next/$demo_key" "$demo_key"
      then
        rm -rf "$demo_kept.old"
        { [ ! -e "$demo_kept" ] || mv -T "$demo_kept" "$demo_kept.old"; } && mv -T "$next" "$demo_kept" || true
      fi
      rm -rf "$next" "$demo_kept.old"
    ) 9>>"$demo_kept.lock" || echo "== the demo installations could not be kept"
  fi
  rm -rf "$shim"
  rm -rf "$scratch" && mkdir -p "$scratch"
  # ctest averages a test's times over all its runs: counted as one run before, the last run weighs half and a test
  # that became longer or shorter moves in the order within a few runs.
  if [ -f "$costs" ]; then
    awk 'past || $0 == "---" { past = 1; print; next } NF == 3 && $2 > 1 { $2 = 1 } { print }' "$costs" >"$costs.new" &&
      mv "$costs.new" "$costs"
    mkdir -p "$(dirname "$kept")" && cp "$costs" "$kept"
  fi
  echo "== the 20 tests of most processor time (a test run twice counts twice)"
  [ -f "$test_times" ] && scripts/testtimes.py report "$test_times" 20 || true
  return "$status"
}
stage test run_tests

# Short libFuzzer runs of every parser's fuzz target, when clang's fuzzer runtime is there.
if [ "${TEEBOX_SKIP_FUZZ:-0}" != 1 ] && command -v clang++ >/dev/null; then
  stage "fuzz build" scripts/fuzz.sh build
  stage "fuzz run" scripts/fuzz.sh run
fi
