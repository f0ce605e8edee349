#!/usr/bin/env bash
# Plays a round of three holes in the real program under Xvfb, as a person would, by keys and mouse (xdotool), and
# keeps screenshots of every step in OUT:
#   - a fresh demo installation; Tom Reed chosen on Golfers; Tee off (stroke play at Sedgefen, 3D back end);
#   - the main view set to Ball-cam (Display settings), so that the camera follows the ball in flight;
#   - every 3-click swing timed for the distance the shot panel shows (read from a screenshot of it):
#     full power for a full shot, the share of its putting row for a putt;
#   - hole 1 by the 3-click meter (Space), the focus taken by another window in the middle of the drive's flight and
#     given back (`xdotool windowactivate`);
#   - hole 2's tee shot a Pro swing by mouse strokes: a click on the meter, then the pointer pulled back and pushed
#     through in small relative moves while the game holds it at the screen's centre;
#   - Save Game, the window closed (Alt+F4), a new start (without the last game's file, so that it opens the main
#     menu), Saved Games, the saved game resumed, hole 2 finished;
#   - hole 3 with the focus away and back at address, played until its score card has been shown and hole 4
#     starts (the stroke limit ends a hole that is not holed).
# Flight screenshots are OUT/h<hole>s<shot>_f<n>.png (n = 1.. at about 0.6 s apart after the swing); the others are
# named by what they show. OUT/log.txt is the game's log, OUT/xround.txt what the script did.
# Usage: scripts/xround.sh [DISPLAY_NUMBER=112] [OUT=/tmp/xround] [program arguments...]
# Needs Xvfb, xdotool, ImageMagick's import and convert, python3, and openbox (or another window manager) for the focus changes;
# the release build (build/release/bin/teebox and mkdemo).
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/xlib.sh
source "$here/scripts/xlib.sh"
x_begin "${1:-112}" "${2:-/tmp/xround}" xround.txt
shift $(($# < 2 ? $# : 2))

cleanup() {
  if [ -n "${game:-}" ] && kill "$game" 2> /dev/null; then
    # The display goes only after the program has ended.
    for _ in $(seq 20); do kill -0 "$game" 2> /dev/null || break; sleep 0.5; done
  fi
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done
  [ -f "$demo/ZQLog.Log" ] && cp "$demo/ZQLog.Log" "$out/log.txt"
}
trap cleanup EXIT

# ---- the screen, the window manager, the installation -------------------------------------------------------------
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp > "$out/xvfb.txt" 2>&1 &
pids+=($!)
sleep 1
if command -v openbox > /dev/null; then
  openbox > "$out/openbox.txt" 2>&1 &
  pids+=($!)
fi
rm -rf "$demo"
"$bin/mkdemo" "$demo" > "$out/mkdemo.txt" 2>&1 || { say "mkdemo failed"; exit 1; }
log="$demo/ZQLog.Log"

hole_now() { grep -o 'Golfer to play: slot 0 on hole [0-9]*' "$log" | tail -1 | awk '{print $NF}'; }

# Screenshots through the flight: n of them, 0.6 s apart.
flight() {
  for i in $(seq "${2:-8}"); do
    sleep 0.6
    shot "$1_f$i"
  done
}

# The distance the shot panel shows ("To pin: 367y", "To cup: 14'", "To cup: 9''"), read from a screenshot of its
# first line (scripts/paneltext.py), as "<number> <unit>" with the unit y, ft or in; empty when it cannot be read.
# The pointer is moved off the panel first.
read_distance() {
  local ox oy
  xdotool mousemove 1 1
  sleep 0.3
  read -r ox oy < <(origin)
  import -window root -crop "110x14+$((ox + 508))+$((oy + 335))" "$out/panel.png" 2> /dev/null
  "$here/scripts/paneltext.py" "$out/panel.png" |
    sed -nE "s/.*(pin|cup):([0-9]+)(y|''|')?.*/\2 \3/p" | sed -E "s/ y$/ y/; s/ ''$/ in/; s/ '$/ ft/" | awk 'NF == 2'
}

# The putter's scale that the club bar shows ("P 20'": a full putt rolls 20 feet), in feet; empty when it cannot be
# read. The distance panel cuts the feet to a whole number, so a putt it shows as 8' may belong to the 20-foot scale.
read_putt_scale() {
  local ox oy
  read -r ox oy < <(origin)
  import -window root -crop "110x14+$((ox + 338))+$((oy + 452))" "$out/clubbar.png" 2> /dev/null
  "$here/scripts/paneltext.py" "$out/clubbar.png" | sed -nE "s/[^0-9]*([0-9]+)'.*/\1/p"
}

# A 3-click swing by Space in one xdotool run (its own sleeps keep the presses apart to a few milliseconds): the
# power press $1 s after the first, the accuracy press $2 s after that.
three_click() {
  xdotool windowactivate --sync "$win" 2> /dev/null
  xdotool key space sleep "$1" key space sleep "$2" key space
}

# The presses of a swing for the distance shown, timed as the meter moves for a golfer of the regular shaft (the
# demo's golfers): from the swing's start the needle goes back for about 0.4 s, then rises, a full shot at about
# 3.85 ms a degree (full power 1.45 s after the start), a putt at 5 ms a degree; after the power press it runs on,
# turns and comes back to the bottom, where the accuracy press belongs (about 0.3 s less after the power press than
# the power press after the start). A full shot is played at 95 % when the pin is beyond the lob wedge's reach (the
# club bar picks the club that reaches it; a press a little late then does not overswing), else at the share of power
# that is the share of that reach (half power carries half as far); a putt at the share of its putting row's length
# (4, 8, 20, 40, 80 or 160 feet, or the scale the club bar shows, $3, when it was read) that rolls it a foot past the
# hole. xdotool's key takes 12 ms from press to release, which the sleeps give back. Prints "<sleep before the power
# press> <sleep before the accuracy press> <power>".
swing_for() {
  awk -v d="${1:-0}" -v u="${2:-}" -v scale="${3:-0}" 'BEGIN {
    if (u == "y" || u == "") {
      p = (u == "" || d >= 50) ? 0.95 : d / 50.0
      if (p < 0.3) p = 0.3
      t = 0.753 + 0.694 * p
      a = t - 0.305
    } else {
      f = (u == "in") ? d / 12.0 : d
      n = split("4 8 20 40 80 160", rows, " ")
      limit = 160
      for (i = 1; i <= n; i++) if (rows[i] >= f) { limit = rows[i]; break }
      if (scale > 0) { limit = scale; f += (u == "in") ? 0.04 : 0.5 }
      p = (f + 1.0) / limit
      if (p > 0.95) p = 0.95
      t = 0.765 + 0.9 * p
      a = t - 0.343
    }
    printf "%.3f %.3f %.2f\n", t - 0.012, a - 0.012, p
  }'
}

# Opens the options list (the button left of SAFE) and tells whether it opened: the list covers the view above the
# button. The pointer comes into the window and moves over the view first, as a hand brings it; a click the program
# does not take is told and tried again, up to three times. Screenshot "$1" with the list.
open_options() {
  local ox oy i
  for i in 1 2 3; do
    read -r ox oy < <(origin)
    xdotool mousemove $((ox + 300)) $((oy + 200)) sleep 0.2 mousemove $((ox + 340)) $((oy + 330)) sleep 0.2
    import -window root -crop "70x12+$((ox + 345))+$((oy + 282))" "$out/options_before.png" 2> /dev/null
    at 349 340 1
    import -window root -crop "70x12+$((ox + 345))+$((oy + 282))" "$out/options_after.png" 2> /dev/null
    shot "$1"
    if [ "$(compare -metric AE "$out/options_before.png" "$out/options_after.png" null: 2>&1)" -gt 200 ] 2> /dev/null; then
      return 0
    fi
    say "the options list did not open at click $i"
    sleep 2
  done
  return 1
}

# A Pro swing by mouse: a click on the meter starts it; a moment later the hand pulls the mouse back (down) and
# pushes it through (up) in small relative moves, as a mouse reports them.
pro_swing() {
  at 487 401 0.6
  pro_strokes
}

# Plays the current hole to its end by the 3-click meter, flight screenshots for each shot; $1 = shots already
# played by other means on this hole.
play_hole() {
  local hole n turns
  hole=$(hole_now)
  n=${1:-0}
  while [ "$(hole_now)" = "$hole" ] && [ "$n" -lt 16 ]; do
    n=$((n + 1))
    turns=$(lines 'Golfer to play')
    say "hole $hole shot $n"
    shot "h${hole}s${n}_address"
    local dist presses scale
    dist=$(read_distance)
    scale=""
    case "$dist" in *ft | *in) scale=$(read_putt_scale) ;; esac
    read -r -a presses < <(swing_for $dist "$scale")
    say "hole $hole shot $n: panel reads '${dist:-nothing}'${scale:+, putter scale $scale ft}, presses ${presses[0]} ${presses[1]} (power ${presses[2]})"
    three_click "${presses[0]}" "${presses[1]}"
    if [ "${dist#* }" = "y" ] || [ -z "$dist" ]; then flight "h${hole}s${n}" 6; else flight "h${hole}s${n}" 3; fi
    # Ok on the after-shot list (Enter), until the next turn (or the next hole) comes.
    for i in $(seq 20); do
      [ "$(lines 'Golfer to play')" -gt "$turns" ] && break
      shot "h${hole}s${n}_after$i"
      xdotool key Return
      sleep 3
    done
    wait_turn "$turns" 30 || { say "no next turn after hole $hole shot $n"; shot "h${hole}s${n}_stuck"; return 1; }
    sleep 2
  done
}

# ---- the first start: Golfers, Tee off ------------------------------------------------------------------------------
say "start 1"
start_game "$@"
sleep 6
shot menu
at 650 318 2     # GOLFERS
at 321 180 0.5   # Tom Reed
at 484 186 1     # >>
at 558 70 2      # Main Menu
shot menu_golfer
at 703 258 1     # TEE OFF
wait_turn 0 60 || { say "the round did not start"; shot nostart; exit 1; }
sleep 3
shot h1_tee

# Display settings: Main view Ball-cam. The round is at 640 x 480; the settings bar opens leftwards from its
# toggle at the screen's bottom, its buttons 27 pixels apart (stroke play offers no Concede): D is the eighth.
at 319 462 1     # settings bar
at 106 462 2     # Display settings
for _ in 1 2 3; do at 338 161 0.6; done
shot display_ballcam
at 529 369 2     # Ok

# Hole 1, shot 1 by 3-click; the focus goes to another window during the flight and comes back.
say "hole 1 shot 1 with a focus change in flight"
turns=$(lines 'Golfer to play')
shot h1s1_address
read -r -a presses < <(swing_for $(read_distance))
three_click "${presses[0]}" "${presses[1]}"
sleep 1.2
shot h1s1_f1
away_and_back h1s1
flight h1s1_back 6
wait_turn "$turns" 60 || { say "no turn after the focus change"; shot h1s1_stuck; exit 1; }
sleep 2
play_hole 1 || exit 1

# Hole 2: the tee shot a Pro swing by mouse.
say "hole 2: Pro swing"
sleep 2
turns=$(lines 'Golfer to play')
for try in 1 2 3; do
  open_options h2_options || continue
  at 365 319 1     # "Pro swing", its last row
  shot h2s1_address
  pro_swing
  flight h2s1_pro 8
  wait_turn "$turns" 30 && break
  say "the Pro swing played no shot (try $try)"
  shot "h2s1_stuck$try"
  xdotool key Escape
  sleep 2
done
[ "$(lines 'Golfer to play')" -gt "$turns" ] || { say "no Pro swing played a shot"; exit 1; }
sleep 3
# Back to the 3-click meter for the rest.
open_options h2_options_again && at 365 319 1

# Save Game, end the program, start again and resume.
say "save"
at 319 462 1     # settings bar
at 160 462 2     # Save Game (G), two buttons right of D
shot saved
at 529 370 1     # Ok
# The newest file of SAVEGAME is this game's; its number is its row in the Saved Games list (the demo brings games
# of its own).
saved=$(ls "$demo/SAVEGAME" | grep -io 'game[0-9]*\.dat' | sort | tail -1 | tr -dc 0-9)
saved=$((10#${saved:-1}))
say "saved as game $saved"
# The window closed as a person closes it (Alt+F4 through the window manager); a question that asks to save is
# answered No (the game was just saved).
xdotool windowactivate --sync "$win" 2> /dev/null
xdotool key --window "$win" alt+F4
if ! ended_within 10; then
  shot closing
  xdotool key n
  ended_within 20 || { say "the program did not end when its window was closed"; kill "$game"; exit 1; }
fi
say "the program ended when its window was closed"
say "start 2 and resume"
sleep 6     # a start within 5 s of the last is refused
# A start with golfers chosen in the last game ("LastGame.dat") goes straight into the practice hole, from where no
# way leads to the front end; the installation is put back to a start without a last game, which opens the main menu.
mv "$demo/LastGame.dat" "$out/LastGame.dat"
turns=$(lines 'Golfer to play')
start_game "$@"
sleep 6
at 536 70 3      # Saved Games
# The list's rows are 12 pixels apart from 384; the row of this script's game is picked, its card and description
# shown; Tee off resumes it.
at 186 $((384 + 12 * (saved - 1))) 1
shot saved_games
at 703 258 1
wait_turn "$turns" 60 || { say "the saved game did not resume"; shot noresume; exit 1; }
sleep 3
shot resumed
play_hole 1 || exit 1
# Hole 3: the focus away and back while the golfer stands at address.
sleep 2
away_and_back h3_address
shot h3_back
play_hole 0 || exit 1
say "hole now $(hole_now)"
shot end
grep -E "Round started|Saved game|hole [0-9]" "$log" | tail -5 | tee -a "$out/xround.txt"
