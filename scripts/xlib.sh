# Helpers of the Xvfb scripts, sourced by them: the program started on the installation in $demo (its window in
# $win, its process in $game), clicks at client coordinates, screenshots into $out, and the log's lines.
# Needs $here (the project's root) and, after x_begin, $log set by the script.
# A run on the display :$1 with its output in the folder $2 (its old screenshots removed) and its report in $out/$3.
x_begin() {
  bin="$here/build/release/bin"
  out=$2
  demo="$out/demo"
  report="$out/$3"
  export DISPLAY=":$1"
  mkdir -p "$out"
  rm -f "$out"/*.png
  : > "$report"
  pids=()
}
# The display's server and a window manager on it; they and the program end with the script.
x_screen() {
  cleanup() {
    [ -n "${game:-}" ] && kill "$game" 2> /dev/null
    sleep 1
    for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done
  }
  trap cleanup EXIT
  Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp > "$out/xvfb.txt" 2>&1 &
  pids+=($!)
  sleep 1
  openbox > "$out/openbox.txt" 2>&1 &
  pids+=($!)
}
# True when the program's output $1 holds a sanitizer's report.
sanitizer_report() { grep -q "ERROR: AddressSanitizer\|runtime error:\|ERROR: LeakSanitizer" "$1"; }
say() { echo "$(date +%T) $*" | tee -a "$report"; }

start_game() {
  (
    cd "$demo" && SDL_AUDIODRIVER=dummy WINAPI_DRIVE_C="$demo" WINAPI_DRIVE_D="$demo/DISC" \
      WINAPI_MODULE_FILE='C:\teebox.exe' WINAPI_REGISTRY="$demo/registry.txt" \
      exec "$bin/teebox" /NOINTRO "$@" >> "$out/game.txt" 2>&1
  ) &
  game=$!
  for _ in $(seq 60); do
    win=$(xdotool search --name "Zarvo" 2> /dev/null | head -1)
    [ -n "$win" ] && break
    sleep 0.5
  done
  # A start that may end before its window (XMONKEY_DAMAGE) lets its caller look at the end.
  [ -n "$win" ] || { [ -n "${start_may_fail:-}" ] && ! kill -0 "$game" 2> /dev/null && return 1; say "no window"; exit 1; }
}

# The window's client area on the screen, read each time (the program changes display modes).
origin() { xwininfo -id "$win" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x, y}'; }
# A click at client coordinates.
at() {
  read -r ox oy < <(origin)
  xdotool mousemove $((ox + $1)) $((oy + $2)) click 1
  sleep "${3:-1}"
}
shot() { import -window root "$out/$1.png"; }
lines() {
  [ -f "$log" ] || { echo 0; return; }
  grep -c "$1" "$log"
  true
}
# Waits up to $2 seconds until the log has more than $1 lines saying "Golfer to play".
wait_turn() {
  for _ in $(seq $(($2 * 2))); do
    [ "$(lines 'Golfer to play')" -gt "$1" ] && return 0
    sleep 0.5
  done
  return 1
}

# Seconds (in halves) until the program has ended, at most $1 s; prints "ended after N s" or "still running".
ended_within() {
  for i in $(seq $(($1 * 2))); do
    kill -0 "$game" 2> /dev/null || { echo "ended after $((i / 2)) s"; return 0; }
    sleep 0.5
  done
  echo "still running after $1 s"
  return 1
}
tee_off() {
  sleep 6
  at 650 318 2     # GOLFERS
  at 321 180 0.5   # Tom Reed
  at 484 186 1     # >>
  at 558 70 2      # Main Menu
  at 703 258 1     # TEE OFF
  wait_turn 0 60 || { say "the round did not start"; shot nostart; return 1; }
  sleep 3
}
# The focus taken by another window for 2 s and given back; screenshots "$1_away1" and "$1_away2" 1.5 s apart while it
# is away.
away_and_back() {
  xmessage -geometry +20+20 "another window" &
  local other=$!
  sleep 1
  xdotool windowactivate --sync "$(xdotool search --pid "$other" | head -1)" 2> /dev/null
  sleep 0.5
  shot "$1_away1"
  sleep 1.5
  shot "$1_away2"
  xdotool windowactivate --sync "$win" 2> /dev/null || xdotool windowfocus "$win"
  kill "$other" 2> /dev/null
  sleep 0.5
}

# The strokes of a Pro swing after its click on the meter: the mouse pulled back (down) and pushed through (up) in
# small relative moves, as a mouse reports them, while the game holds the pointer at the screen's centre.
pro_strokes() {
  local moves=""
  for _ in $(seq 25); do moves="$moves mousemove_relative -- 0 12 sleep 0.01"; done
  for _ in $(seq 35); do moves="$moves mousemove_relative -- 0 -40 sleep 0.01"; done
  # shellcheck disable=SC2086
  xdotool $moves
}
