#!/usr/bin/env bash
# Checks in the real program under Xvfb the ways a person leaves or loses the game window: a Pro swing with the
# focus taken away and given back in the middle, a close by the title bar's button during a shot's flight, the
# window destroyed from outside, the X connection killed. Each case starts the program afresh on a new demo
# installation and records whether it ended, and how long it took, in OUT/xfaults.txt.
# Usage: scripts/xfaults.sh [DISPLAY_NUMBER=119] [OUT=/tmp/xfaults]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/xlib.sh
source "$here/scripts/xlib.sh"
x_begin "${1:-119}" "${2:-/tmp/xfaults}" xfaults.txt
x_screen
"$bin/mkdemo" "$demo.clean" > "$out/mkdemo.txt" 2>&1 || { say "mkdemo failed"; exit 1; }
log="$demo/ZQLog.Log"

# Each case starts on a clean copy of the installation.
fresh_game() {
  rm -rf "$demo" && cp -a "$demo.clean" "$demo"
  start_game "$@"
}
# 1. A Pro swing begun, the focus away and back in the middle of it, the swing made.
say "case 1: focus away and back during a Pro swing"
fresh_game
tee_off || exit 1
at 349 340 1     # the options list
at 365 319 1     # "Pro swing"
turns=$(lines 'Golfer to play')
at 487 401 0.6   # the meter: the swing begins
away_and_back pro
shot pro_back
pro_strokes
sleep 1.2
shot pro_flight1
sleep 1.2
shot pro_flight2
if wait_turn "$turns" 60; then say "case 1: the Pro swing after the focus change played the shot"; else
  say "case 1: no shot after the focus change"; shot pro_stuck; fi
shot pro_after
# Escape out of a second Pro swing leaves it with no shot.
turns=$(lines 'Golfer to play')
at 487 401 0.6
xdotool key Escape
sleep 2
shot pro_escaped
say "case 1: after Escape the log has $(($(lines 'Golfer to play') - turns)) new turns (0 expected)"
kill "$game"
say "case 1: SIGTERM: $(ended_within 20)"

# 2. The window closed by its title bar's button while a shot is in flight.
say "case 2: close during a flight"
sleep 6
fresh_game
tee_off || exit 1
xdotool windowactivate --sync "$win" 2> /dev/null
xdotool key space; sleep 0.95; xdotool key space; sleep 0.9; xdotool key space
sleep 1.5
shot close_flight
xdotool key --window "$win" alt+F4 2> /dev/null
read -r ox oy < <(origin)
xdotool mousemove $((ox + 630)) $((oy - 11)) click 1   # the title bar's close button
say "case 2: closed in flight: $(ended_within 30)"

# 3. The window destroyed from outside.
say "case 3: window destroyed from outside"
sleep 6
fresh_game
sleep 8
shot destroy_before
xdotool windowclose "$win"
say "case 3: destroyed: $(ended_within 30)"

# 4. The X connection killed.
say "case 4: X connection killed"
sleep 6
fresh_game
sleep 8
xdotool windowkill "$win"
say "case 4: killed: $(ended_within 30)"
