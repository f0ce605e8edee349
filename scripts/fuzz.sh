#!/usr/bin/env bash
# Runs the fuzz targets (libFuzzer programs of the test build, which links them to the tests' own libraries) from
# their corpora within one time budget.
# Usage: scripts/fuzz.sh [all|build|run]      (default all)
#        scripts/fuzz.sh SECONDS               (build, then every target for SECONDS)
#   TEEBOX_FUZZ_BUDGET  seconds for running all targets together (default 240): the targets run side by side,
#                       TEEBOX_FUZZ_JOBS at a time (default: the machine's cores), each for an equal share of
#                       what is left of the budget when it starts, at least TEEBOX_FUZZ_MIN (default 2) seconds.
#                       A target's start, its corpus and its end take time beyond its share: the time the targets
#                       so far took beyond their shares comes off the next ones', so that the run ends within the
#                       budget.
#   TEEBOX_FUZZ_RESUMED_BUDGET  the budget instead when a run before kept found inputs for every target (below;
#                       not with SECONDS); default TEEBOX_FUZZ_BUDGET.
#   TEEBOX_FUZZ_FOUND   the folder of the kept inputs, a folder a target (default ${XDG_CACHE_HOME:-~/.cache}/teebox/
#                       fuzz-found).
# The inputs a target found beyond its corpus in a run without a crash are kept (the newest, at most 500 files and
# 1 MB a target, and no more than it runs in an eighth of its share), and its next run starts from them as well as
# from its corpus, so that each run goes on from where the runs before it got. A run that cannot write the folder,
# or finds another run using it, neither keeps nor resumes.
# A crash keeps its input in build/test/fuzz-crashes/ and prints the fuzzer's report. Each target's summary gives
# its inputs a second, with a warning for one below 1,000.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
budget=${TEEBOX_FUZZ_BUDGET:-240}
minimum=${TEEBOX_FUZZ_MIN:-2}
jobs=${TEEBOX_FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -ge 1 ] || jobs=1
each=""
if [[ "$what" =~ ^[0-9]+$ ]]; then
  each=$what
  what=all
fi
case "$what" in all | build | run) ;; *) echo "usage: $0 [all|build|run|SECONDS]" >&2; exit 2 ;; esac

tree=build/test
list=$tree/fuzzers.txt
if [ ! -f "$tree/CMakeCache.txt" ]; then cmake --preset test >/dev/null; fi
if ! grep -q '^TEEBOX_FUZZ:BOOL=ON$' "$tree/CMakeCache.txt"; then
  echo "fuzz: $tree is configured without TEEBOX_FUZZ: its targets are not libFuzzer programs" >&2
  exit 2
fi
targets=$(cut -d'|' -f1 "$list" | grep -v '^$' || true)
[ -n "$targets" ] || { echo "fuzz: no fuzz targets yet"; exit 0; }
count=$(wc -w <<<"$targets")
if [ -n "$each" ]; then
  budget=$((each * count))
  [ "$each" -ge "$minimum" ] || minimum=$each
fi

if [ "$what" != run ]; then
  # Only the fuzz programs and what they link; after the test build, nothing is left to do.
  # shellcheck disable=SC2086
  cmake --build --preset test --target $targets
fi
[ "$what" = build ] && exit 0

crashes=$tree/fuzz-crashes
mkdir -p "$crashes"
[ "$jobs" -le "$count" ] || jobs=$count
[ -z "$each" ] || budget=$((each * ((count + jobs - 1) / jobs)))
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
found=${TEEBOX_FUZZ_FOUND:-${XDG_CACHE_HOME:-${HOME:-/nonexistent}/.cache}/teebox/fuzz-found}
# One run at a time keeps inputs there: the lock is held until this script ends.
if ! { mkdir -p "$found" && exec 9>>"$found/.lock" && flock -n 9; } 2>/dev/null; then found=""; fi
[ -z "$found" ] || rm -rf "$found"/.keep.* || true  # a run ended while it kept a target's inputs
resumed=0
if [ -n "$found" ]; then
  resumed=1
  for name in $targets; do [ -d "$found/$name" ] || resumed=0; done
fi
if [ -z "$each" ] && [ "$resumed" = 1 ] && [[ "${TEEBOX_FUZZ_RESUMED_BUDGET:-}" =~ ^[0-9]+$ ]]; then
  budget=$TEEBOX_FUZZ_RESUMED_BUDGET
fi

# The milliseconds since the epoch, into $now: no subshell, as the loop below runs it between targets.
clock_ms() {
  local t=$EPOCHREALTIME
  now=$((${t%[.,]*} * 1000 + 10#${t#*[.,]} / 1000))
}

# One target from its corpus, in the slot freed at `began` (milliseconds); its log, its exit status and the
# milliseconds it took beyond its share go to the results folder.
run_one() {
  local name=$1 corpus=$2 seconds=$3 began=$4 work scratch status=0 now seeds
  work=$(mktemp -d)
  seeds=$(mktemp)
  # The targets' scratch files go to a folder of their own, removed however the target ends; in memory when the
  # machine has a memory file system, as targets that save files are bound by the disk otherwise.
  scratch=$( (mktemp -d -p /dev/shm 2>/dev/null) || mktemp -d)
  if [ -n "$corpus" ] && [ -d "$corpus" ]; then cp -r "$corpus"/. "$work"/; fi
  ls -A "$work" >"$seeds"
  # Kept with their times, so that the newest stay when there are more than the cache holds.
  [ -z "$found" ] || [ ! -d "$found/$name" ] || cp -rp "$found/$name"/. "$work"/ 2>/dev/null || true
  # libFuzzer stops once more whole seconds than it was given have passed: given one less, it runs its share.
  local limit=$((seconds > 1 ? seconds - 1 : 1))
  TMPDIR="$scratch" "$tree/bin/$name" -max_total_time="$limit" -print_final_stats=0 \
    -artifact_prefix="$crashes/$name-" "$work" >"$results/$name.log" 2>&1 || status=$?
  # Keeping them is an aid: a full disk does not fail the target.
  [ "$status" != 0 ] || [ -z "$found" ] || keep_found "$name" "$work" "$seeds" "$seconds" || true
  rm -rf "$work" "$scratch" "$seeds"
  clock_ms
  echo $((now - began - seconds * 1000)) >"$results/$name.over"
  echo "$status" >"$results/$name.status"
}

# What the target's run added to its corpus (libFuzzer names each input after its contents), the newest first, up to
# 500 files and 1 MB, replaces what was kept for it; a slow target keeps no more than it runs in an eighth of its
# share (a resumed run's shares are shorter), as libFuzzer runs its whole corpus before it looks at the time. What
# was kept stays when the new set cannot be written whole.
keep_found() {
  local name=$1 work=$2 seeds=$3 seconds=$4 next most
  most=$(awk -v share="$seconds" '/^Done [0-9]+ runs in [0-9]+ second/ { rate = $2 / ($5 > 0 ? $5 : 1) }
    END { most = int(rate * share / 8); print (most < 1 ? 1 : (most > 500 ? 500 : most)) }' "$results/$name.log")
  next=$(mktemp -d -p "$found" .keep.XXXXXX) || return 1
  if find "$work" -maxdepth 1 -type f -printf '%T@ %s %f\n' | sort -rn |
    awk -v seeds="$seeds" -v most="$most" 'BEGIN { while ((getline line <seeds) > 0) seed[line] = 1 }
      NF == 3 && $3 ~ /^[0-9a-f]+$/ && !($3 in seed) && kept < most && total + $2 <= 1048576 {
        total += $2; kept++; print $3 }' | (cd "$work" && xargs -r cp -p -t "$next"); then
    rm -rf "$found/$name" && mv -T "$next" "$found/$name" && return 0
  fi
  rm -rf "$next"
  return 1
}

# What the finished targets took beyond their shares, in milliseconds: its sum and their count.
over_sum=0
over_count=0
declare -A started  # a running target's name by its process
finished() {
  local pid=$1 over
  [ -n "$pid" ] && [ -n "${started[$pid]:-}" ] && [ -f "$results/${started[$pid]}.over" ] || return 0
  read -r over <"$results/${started[$pid]}.over"
  over_sum=$((over_sum + over))
  over_count=$((over_count + 1))
}

echo "fuzz: $count targets, $jobs at a time, within ${budget}s$([ "$resumed" = 0 ] || echo ", each from its corpus and the inputs kept in $found")"
clock_ms
start=$now
running=0
left=$count
while IFS='|' read -r name corpus; do
  [ -n "$name" ] || continue
  if [ "$running" -ge "$jobs" ]; then
    done_pid=""
    wait -n -p done_pid || true
    finished "$done_pid"
    running=$((running - 1))
  fi
  clock_ms
  # The targets not yet started share what is left in rounds of `jobs`, less the mean of what a target took beyond
  # its share (a second before any has finished: a sanitized program's start, its corpus and its end).
  if [ -n "$each" ]; then
    seconds=$each
  else
    over=$((over_count > 0 ? over_sum / over_count : 1000))
    seconds=$((((budget * 1000 - (now - start)) / ((left + jobs - 1) / jobs) - over) / 1000))
  fi
  [ "$seconds" -ge "$minimum" ] || seconds=$minimum
  left=$((left - 1))
  echo "fuzz: $name for ${seconds}s"
  run_one "$name" "$corpus" "$seconds" "$now" &
  started[$!]=$name
  running=$((running + 1))
done <"$list"
wait
clock_ms
ran=$(((now - start) / 1000))

# Each target's closing "Done N runs in S second(s)", read by one program for every log: a few processes a target
# took twenty seconds on a loaded machine.
declare -A closing
while IFS='|' read -r name line; do closing[$name]=$line; done < <(
  awk '/^Done [0-9]+ runs in [0-9]+ second/ { n = FILENAME; sub(/.*\//, "", n); sub(/\.log$/, "", n); last[n] = $2 " " $5 }
       END { for (n in last) print n "|" last[n] }' "$results"/*.log)

# A target's summary line: its inputs and inputs a second.
# A target below the rate that lets it reach depth in its share of the budget is named, but does not fail the run.
summary() {
  local name=$1 runs seconds rate
  if [ -z "${closing[$name]:-}" ]; then
    echo "fuzz: $name: $(tail -n 1 "$results/$name.log")"
    return
  fi
  read -r runs seconds <<<"${closing[$name]}"
  rate=$((runs / (seconds > 0 ? seconds : 1)))
  echo "fuzz: $name: $runs inputs in ${seconds}s, $rate a second"
  if [ "$rate" -lt "$min_rate" ]; then
    echo "fuzz: warning: $name ran $rate inputs a second, below $min_rate" >&2
    slow=$((slow + 1))
  fi
}
min_rate=1000
slow=0

failed=0
while IFS='|' read -r name _; do
  [ -n "$name" ] || continue
  status=1
  [ ! -f "$results/$name.status" ] || read -r status <"$results/$name.status"
  if [ "$status" != 0 ]; then
    tail -n 80 "$results/$name.log" 2>/dev/null || true
    echo "fuzz: $name failed; its input is in $crashes/" >&2
    failed=$((failed + 1))
  else
    summary "$name"
  fi
done <"$list"
[ "$failed" -eq 0 ] || exit 1
echo "fuzz: $count targets ran for ${ran}s of a ${budget}s budget without a crash" \
  "($slow below $min_rate inputs a second)"
