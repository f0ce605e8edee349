#!/usr/bin/env bash
# A player who does anything: runs the real program under random, seeded input weighted like a person's for MINUTES
# minutes (tests/soak, docs/soak.md) and writes a report of the steps, the states reached, the invariants checked and
# the failures with the seeds and steps that replay them. Exits 1 when an invariant broke.
#
#   scripts/soak.sh MINUTES [SEED]
#
# A failing seed replays: the same seed makes the same choice at each step on the same screen (SOAK_STEPS=N stops
# the run at the failure's step). One program alone by default; SOAK_MACHINES="1 2" runs two programs that meet in
# LAN and modem games beside it (docs/soak.md). Settings:
#   SOAK_OUT       the folder of the runs and the report (default build/soak)
#   SOAK_HOLES     holes of the demo course the machines play (default 2)
#   SOAK_LONG      1: the demo course's holes at their full lengths (default: its short par 3s, so that a run's rounds
#                  are played out in its time)
#   SOAK_DISPLAY   an X display number: the programs run in windows there under Xvfb (started here, with openbox),
#                  driven through the X server; unset: headless, driven through their input scripts
#   SOAK_KNOWN     a list of faults known to be mended elsewhere (tests/soak/known.txt): reported, not counted
#   SOAK_STEPS     stop each machine after this many steps (MINUTES 0: no time limit)
#   SOAK_BIN       a copy of the test configuration's bin folder to run instead (nothing is built; a long run keeps
#                  its programs while the tree is built again)
#   SOAK_ARGS      more options of the soak program (--calm, --first range, --modem-first, ...; tests/soak/soak.cpp);
#                  "--fault swing|hole-open|damage|modal --expect-faults" puts in a fault that an invariant must find
# Builds the test configuration's teebox, mkdemo and soak first (cmake --preset test).
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-}
seed=${2:-$(date +%s)}
steps=${SOAK_STEPS:-0}
if [ -z "$minutes" ] || { [ "$minutes" = 0 ] && [ "$steps" = 0 ]; }; then
  echo "usage: scripts/soak.sh MINUTES [SEED]" >&2
  exit 2
fi
out=${SOAK_OUT:-$here/build/soak}
holes=${SOAK_HOLES:-2}
machines=${SOAK_MACHINES:-1}

cd "$here" || exit 2
if [ -z "${SOAK_BIN:-}" ] && [ ! -f build/test/build.ninja ]; then
  cmake --preset test > /dev/null || exit 2
fi
mkdir -p "$out"
if [ -n "${SOAK_BIN:-}" ]; then
  bin=$(cd "$SOAK_BIN" && pwd) || exit 2
  # The programs' libraries from the copy too, not from the tree their run path names.
  export LD_LIBRARY_PATH="$bin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
else
  cmake --build --preset test --target teebox mkdemo soak > "$out/build.txt" 2>&1 || {
    tail -20 "$out/build.txt" >&2
    exit 2
  }
  bin=$here/build/test/bin
fi

pids=()
display_args=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done; }
trap cleanup EXIT
if [ -n "${SOAK_DISPLAY:-}" ]; then
  Xvfb ":$SOAK_DISPLAY" -screen 0 1600x1200x24 -nolisten tcp > "$out/xvfb.txt" 2>&1 &
  pids+=($!)
  sleep 1
  if command -v openbox > /dev/null; then
    DISPLAY=":$SOAK_DISPLAY" openbox > "$out/openbox.txt" 2>&1 &
    pids+=($!)
  fi
  display_args=(--display ":$SOAK_DISPLAY")
fi
known_args=()
[ -n "${SOAK_KNOWN:-}" ] && known_args=(--known "$SOAK_KNOWN")
read -r -a extra_args <<< "${SOAK_ARGS:-}"

# One demo installation for every run: the generator's output is the same bytes every time.
short_args=(--short-holes)
[ "${SOAK_LONG:-0}" = 1 ] && short_args=()
master="$out/demo-$holes${short_args:+-short}"
if [ ! -d "$master/DATA" ] || [ "$bin/mkdemo" -nt "$master/DATA" ]; then
  rm -rf "$master"
  "$bin/mkdemo" --quiet --holes "$holes" "${short_args[@]}" "$master" || exit 2
fi

runs=()
for n in $machines; do
  work="$out/machines$n"
  rm -rf "$work"
  "$bin/soak" --program "$bin/teebox" --demo "$master" --work "$work" --seed "$seed" --minutes "$minutes" --steps "$steps" \
    --machines "$n" --holes "$holes" "${display_args[@]}" "${known_args[@]}" "${extra_args[@]}" > "$work.txt" 2>&1 &
  runs+=("$!:$n")
done
status=0
for r in "${runs[@]}"; do
  wait "${r%%:*}" || status=1
done
{
  for r in "${runs[@]}"; do
    cat "$out/machines${r##*:}/report.txt"
    echo
  done
} > "$out/report.txt"
for r in "${runs[@]}"; do tail -1 "$out/machines${r##*:}.txt"; done
echo "report: $out/report.txt"
exit $status
