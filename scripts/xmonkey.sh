#!/usr/bin/env bash
# Plays the real program under Xvfb as an impatient person would: keys, clicks, drags and focus changes at random
# moments, in every screen it reaches, for a while. When the program ends it is started again on the same
# installation (its saved games, players and settings kept, as a person's restart would). Every action is written
# with its time to OUT/xmonkey.txt; a screenshot every 15 s; an end that no close asked for, a sanitizer's report or
# a window gone silent is reported with the last actions before it.
# Usage: scripts/xmonkey.sh [DISPLAY_NUMBER=127] [OUT=/tmp/xmonkey] [SECONDS=600] [SEED=$RANDOM]
# XMONKEY_BIN names the programs' folder (default build/test/bin: the sanitized build); XMONKEY_ROUND=1 tees off a
# round of stroke play after each start, as far as the menus allow, so that most of the run is spent in play.
# XMONKEY_DAMAGE=K damages K files of the installation at random before the first start (scripts/damage.py, each
# written in the report): the program may refuse them but must not fault.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/xlib.sh
source "$here/scripts/xlib.sh"
x_begin "${1:-127}" "${2:-/tmp/xmonkey}" xmonkey.txt
bin=$(cd "${XMONKEY_BIN:-$here/build/test/bin}" && pwd)
seconds=${3:-600}
seed=${4:-$RANDOM}
RANDOM=$seed
log="$demo/ZQLog.Log"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=0}"
x_screen
rm -rf "$demo"
"$bin/mkdemo" "$demo" > "$out/mkdemo.txt" 2>&1 || { say "mkdemo failed"; exit 1; }
say "seed $seed, $seconds s, programs in $bin"
if [ -n "${XMONKEY_DAMAGE:-}" ]; then
  start_may_fail=1
  python3 "$here/scripts/damage.py" "$demo" "$XMONKEY_DAMAGE" "$seed" | while read -r l; do say "damaged: $l"; done
fi

keys=(space space space Return Return Escape Escape Tab Up Down Left Right Prior Next Home End BackSpace
  a c s t y n 1 2 3 F1 F2 F3 F5 F10 ctrl+s alt+F4 ctrl+q plus minus)
recent=()
act() {
  recent+=("$(date +%T.%N | cut -c1-12) $*")
  [ ${#recent[@]} -gt 25 ] && recent=("${recent[@]:1}")
  echo "$(date +%T.%N | cut -c1-12) $*" >> "$report.actions"
}
starts=0
begin() {
  starts=$((starts + 1))
  : > "$out/game.txt"
  if ! start_game; then
    # The loop finds it ended and looks at how.
    act "start $starts: ended before its window"
    sleep 2
    return
  fi
  act "start $starts (pid $game)"
  sleep 4
  if [ -n "${XMONKEY_ROUND:-}" ]; then
    act "tee off"
    tee_off > /dev/null 2>&1 || true
  fi
}
ended() {
  wait "$game" 2> /dev/null
  local status=$?
  local why="status $status"
  if sanitizer_report "$out/game.txt"; then
    why="$why, sanitizer report"
  fi
  if [ "$status" -ge 128 ] || [[ "$why" == *sanitizer* ]]; then
    say "FAULT: start $starts ended ($why); the last actions:"
    printf '  %s\n' "${recent[@]}" | tee -a "$report"
    cp "$out/game.txt" "$out/fault-$starts.txt"
    [ -f "$log" ] && tail -40 "$log" > "$out/fault-$starts-log.txt"
  else
    say "start $starts ended ($why) after: ${recent[-1]}"
  fi
}

begin
deadline=$((SECONDS + seconds))
next_shot=$((SECONDS + 15))
while [ $SECONDS -lt $deadline ]; do
  if ! kill -0 "$game" 2> /dev/null; then
    ended
    begin
    continue
  fi
  read -r ox oy < <(origin)
  [ -n "${ox:-}" ] || { sleep 1; continue; }
  r=$((RANDOM % 100))
  if [ $r -lt 40 ]; then
    k=${keys[$((RANDOM % ${#keys[@]}))]}
    # A close by key now and then, not a quarter of the time.
    if [[ "$k" == alt+F4 || "$k" == ctrl+q ]] && [ $((RANDOM % 6)) -ne 0 ]; then k=Return; fi
    act "key $k"
    xdotool key --window "$win" "$k" 2> /dev/null
  elif [ $r -lt 85 ]; then
    x=$((RANDOM % 640)) y=$((RANDOM % 480))
    act "click $x $y"
    xdotool mousemove $((ox + x)) $((oy + y)) click 1 2> /dev/null
  elif [ $r -lt 92 ]; then
    x=$((RANDOM % 640)) y=$((RANDOM % 480)) dx=$((RANDOM % 200 - 100)) dy=$((RANDOM % 200 - 100))
    act "drag $x $y by $dx $dy"
    xdotool mousemove $((ox + x)) $((oy + y)) mousedown 1 mousemove_relative -- "$dx" "$dy" mouseup 1 2> /dev/null
  elif [ $r -lt 96 ]; then
    act "focus away and back"
    away_and_back "away$SECONDS" > /dev/null 2>&1
  else
    act "double click"
    x=$((RANDOM % 640)) y=$((RANDOM % 480))
    xdotool mousemove $((ox + x)) $((oy + y)) click --repeat 2 1 2> /dev/null
  fi
  sleep "0.$((RANDOM % 8 + 1))"
  if [ $SECONDS -ge "$next_shot" ]; then
    shot "t$SECONDS"
    next_shot=$((SECONDS + 15))
  fi
done
if kill -0 "$game" 2> /dev/null; then
  kill "$game"
  say "the last start asked to end: $(ended_within 30)"
fi
say "done: $starts starts; faults: $(grep -c '^.* FAULT' "$report")"
