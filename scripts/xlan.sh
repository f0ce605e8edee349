#!/usr/bin/env bash
# Two people on one machine, each at a `teebox` window on a screen of their own (two Xvfb displays, as two machines
# have), driven by keys and mouse (xdotool) as people would, with screenshots of both screens side by side in OUT:
#   - two demo installations of three short holes (A at 127.0.0.2, B at 127.0.0.3, LAN ports of their own);
#   - A hosts a LAN match ("Match play front 9") named "Tuesday"; B sees it listed and joins; each types a line in the
#     clubhouse's chat; A puts B's golfer on the tee and tees off;
#   - the match played through the course by 3-click swings (Space) on the machine whose turn it is, while the
#     other person presses Space, Return and Escape during the flight and at the after-shot menu; Return takes the
#     after-shot menu's row on the player's machine;
#   - both machines' round cards read from their logs and compared; screenshots of both final screens;
#   - then an online tournament hole: lobbyd and scored started, A hosts a "Tournament" at the lobby and plays its
#     first hole until the card is posted to scored (scored's state file grows).
# OUT/xlan.txt says what was done and seen; OUT/A.log and OUT/B.log are the programs' logs, OUT/T.log the tournament's.
# Usage: scripts/xlan.sh [DISPLAY_NUMBER=113 (and the next)] [OUT=/tmp/xlan]
# XLAN_TYPE_CLICKS: clicks on the new game's type (default 7, "Match play front 9"; 0 leaves "Stroke front 9").
# XLAN_STOP=M:N:S stops machine M (SIGSTOP) 1.5 s after its ball flies at the match's shot N and lets it go on
# (SIGCONT) S seconds later, screenshots of both screens before, during and after. XLAN_KILL_IN_FLIGHT=1 kills (XLAN_KILL)
# 1.5 s after the machine's own golfer's ball flies ("Shot in flight: slot S" in its log) instead of at a random second.
# XLAN_PARTS="lan" or "online" runs one part only. XLAN_BIN names the programs' folder (default build/test/bin); XLAN_PORT the first of four free ports (LAN).
# Needs Xvfb, xdotool, ImageMagick's import and openbox.
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/xlib.sh
source "$here/scripts/xlib.sh"
x_begin "${1:-113}" "${2:-/tmp/xlan}" xlan.txt
bin=$(cd "${XLAN_BIN:-$here/build/test/bin}" && pwd)
port=${XLAN_PORT:-$((43000 + 10 * ${1:-113} % 2000))}
declare -A win_of pid_of

cleanup() {
  for m in "${!pid_of[@]}"; do kill "${pid_of[$m]}" 2> /dev/null; done
  for m in "${!pid_of[@]}"; do
    for _ in $(seq 40); do kill -0 "${pid_of[$m]}" 2> /dev/null || break; sleep 0.5; done
  done
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done
  for m in A B T; do [ -f "$out/$m/ZQLog.Log" ] && cp "$out/$m/ZQLog.Log" "$out/$m.log"; done
}
trap cleanup EXIT

# A screen of each person's own: a program whose window is not in front holds its loop (its lobby, its replies to
# the other machine and its round wait), and on one screen only one window is in front.
d=${DISPLAY#:}
declare -A disp_of=([A]=":$d" [B]=":$((d + 1))" [T]=":$d")
for x in "$d" $((d + 1)); do
  Xvfb ":$x" -screen 0 840x640x24 -nolisten tcp > "$out/xvfb$x.txt" 2>&1 &
  pids+=($!)
  sleep 1
  DISPLAY=":$x" openbox > "$out/openbox$x.txt" 2>&1 &
  pids+=($!)
done
# Both screens side by side, A left and B right.
shot() {
  import -display "${disp_of[A]}" -window root "$out/.a.png" 2> /dev/null
  import -display "${disp_of[B]}" -window root "$out/.b.png" 2> /dev/null
  convert "$out/.a.png" "$out/.b.png" +append "$out/$1.png" 2> /dev/null
}
rm -rf "$out/base" "$out/A" "$out/B" "$out/T"
"$bin/mkdemo" --quiet --holes 3 --short-holes --no-commentary "$out/base" > "$out/mkdemo.txt" 2>&1 ||
  { say "mkdemo failed"; exit 1; }

logf() { echo "$out/$1/ZQLog.Log"; }
# The lines of machine $1's log that start with $2, as many as there are now.
count() {
  [ -f "$(logf "$1")" ] || { echo 0; return; }
  grep -c "^$2" "$(logf "$1")"
  true
}
# The text after $2 of the last line of machine $1's log that starts with it.
last() { grep "^$2" "$(logf "$1")" 2> /dev/null | tail -1 | sed "s/^$2//; s/:  Date:.*//"; }
# Waits up to $4 s (default 120) until machine $1's log has more than $3 lines starting with $2.
# The machine's window comes to the front first: one behind holds its loop.
wait_for() {
  local until=$((SECONDS + ${4:-120}))
  on "$1"
  while [ "$SECONDS" -lt "$until" ]; do
    [ "$(count "$1" "$2")" -gt "$3" ] && return 0
    kill -0 "${pid_of[$1]}" 2> /dev/null || { say "$1 has ended"; return 1; }
    sleep 0.5
  done
  say "$1: no '$2' after ${4:-120} s"
  shot "$1_stuck_$(date +%s)"
  return 1
}

# Machine $1 started on its own copy of the installation at 127.0.0.$2 on its own screen; the rest of the
# arguments go to the program.
start() {
  local m=$1 addr=$2
  shift 2
  export DISPLAY=${disp_of[$m]}
  if [ -z "${keep:-}" ]; then
    cp -a "$out/${from:-base}" "$out/$m"
    # A machine of its own plays as a golfer of its own name ("Golfer A"); a copy of another machine's installation
    # is that machine's person again.
    [ "${from:-base}" = base ] && "$bin/mkdemo" --name-golfer "Golfer $m" "$out/$m"
  fi
  # Its log is its own, from this start on.
  rm -f "$out/$m/ZQLog.Log"
  (
    cd "$out/$m" && SDL_AUDIODRIVER=dummy WINAPI_HOST=sdl WINAPI_AUDIO=null ASAN_OPTIONS=detect_leaks=0 \
      WINAPI_DRIVE_C="$out/$m" WINAPI_DRIVE_D="$out/$m/DISC" WINAPI_MODULE_FILE='C:\teebox.exe' \
      WINAPI_REGISTRY="$out/$m/registry.txt" WINAPI_NET_ADDRESS="127.0.0.$addr" \
      WINAPI_PORT_MAP="53139=$port,20225=$((port + 1)),7653=${lobby_port:-7653},80=${score_port:-80}" \
      exec "$bin/teebox" /NOINTRO /NODEMO "$@" > "$out/$m.out" 2>&1
  ) &
  pid_of[$m]=$!
  local w=""
  for _ in $(seq 120); do
    w=$(xdotool search --pid "${pid_of[$m]}" 2> /dev/null | tail -1)
    [ -n "$w" ] && break
    sleep 0.5
  done
  [ -n "$w" ] || { say "$m: no window"; exit 1; }
  win_of[$m]=$w
  wait_for "$m" "Game started" 0 180 || exit 1
  # Moved to the corner once the program has set its display mode, which centres the window.
  sleep 2
  xdotool windowmove "$w" 0 0
}

# Machine $1's screen and window in front, then xdotool's arguments.
on() {
  local m=$1
  shift
  export DISPLAY=${disp_of[$m]}
  win=${win_of[$m]}
  if [ "$(xdotool getwindowfocus 2> /dev/null)" != "$win" ]; then
    timeout 10 xdotool windowactivate --sync "$win" 2> /dev/null
    # A program brought to the front throws away the input of its first moments back.
    sleep 1.5
  fi
  [ $# -gt 0 ] && xdotool "$@"
  true
}
# A click at client coordinates of machine $1's window.
click() {
  local ox oy
  on "$1"
  read -r ox oy < <(origin)
  # The menus look at the button once a frame: a press shorter than a frame of a loaded machine is not seen.
  xdotool mousemove $((ox + 200)) $((oy - 10)) sleep 0.3 mousemove $((ox + $2)) $((oy + $3)) sleep 0.5 mousedown 1 sleep 0.4 mouseup 1
  sleep "${4:-1}"
}
# Clicks at $4 $5 on machine $1 until its log has another line starting with $2 (up to three tries, $3 s each).
click_until() {
  local n
  n=$(count "$1" "$2")
  for _ in 1 2 3; do
    click "$1" "$4" "$5" 0.2
    wait_for "$1" "$2" "$n" "$3" && return 0
  done
  return 1
}

# Machine $1 opens the lobby's New Game dialog, names the game $2 and steps its type $3 times (each step waited on
# in the log, $4 s between them); the empty dialog is screenshot as $5 when given.
new_game() {
  click_until "$1" "New game dialog opened" 20 590 70 || exit 1
  sleep 1
  [ -z "${5:-}" ] || shot "$5"
  on "$1" type --delay 120 "$2"
  sleep 1
  for _ in $(seq "$3"); do
    click_until "$1" "New game type chosen: " 30 420 243 || exit 1
    sleep "$4"
  done
}

# Machine $1 from its main menu to the LAN lobby.
to_lobby() {
  click_until "$1" "Net connection screen opened" 20 417 482 || return 1
  sleep 2
  click_until "$1" "Net games lobby opened: " 20 329 289
}
# Machine $1 joins the game its lobby lists first.
join_listed() {
  click "$1" 420 198 2
  click_until "$1" "Clubhouse opened: " 60 590 70
}

parts=${XLAN_PARTS:-lan online}
# ---- the LAN match ------------------------------------------------------------------------------------------------
if [[ $parts == *lan* ]]; then
say "LAN: A and B start"
start A 2
start B 3
shot both_menus
say "LAN: Network, LAN on both"
for m in A B; do to_lobby "$m" || exit 1; done
sleep 3
shot lobby_help
# A first start shows the lobby's help: a person reads it and closes it by its Ok.
for m in A B; do click "$m" 404 516 2; done
shot lobbies
say "LAN: A creates the game"
new_game A Tuesday "${XLAN_TYPE_CLICKS:-7}" 0.7 A_new_game_dialog
say "LAN: A's game type: $(last A 'New game type chosen: ')"
shot A_new_game_match
click_until A "Clubhouse opened: " 60 339 392 || exit 1
say "LAN: A's clubhouse: $(last A 'Clubhouse opened: ')"
wait_for B "Net game listed: " 0 120 || exit 1
say "LAN: B sees: $(last B 'Net game listed: ')"
shot B_lobby_listed
join_listed B || exit 1
wait_for A "Clubhouse player joined: " 0 60 || exit 1
sleep 2
shot clubhouses
if [ "${XLAN_KILL:-}" = B:club ]; then
  # B dies in the clubhouse; A's clubhouse lets its golfer go, and B, started again, joins the same game.
  kill -KILL "${pid_of[B]}"
  wait "${pid_of[B]}" 2> /dev/null
  say "kill: B killed in the clubhouse"
  wait_for A "Clubhouse player left: " 0 60 && say "kill: A: $(last A 'Clubhouse player left: ') left"
  shot club_left
  cp "$(logf B)" "$out/B.killed.log"
  keep=1 start B 3
  to_lobby B || exit 1
  sleep 3
  shot B_lobby_again
  wait_for B "Net game listed: " 0 120 || exit 1
  say "kill: B sees: $(last B 'Net game listed: ')"
  join_listed B || exit 1
  wait_for A "Clubhouse player joined: " 1 60 || exit 1
  say "kill: B joined again"
  shot clubhouses_again
fi
say "LAN: chat both ways"
click A 300 477 0.5
on A type --delay 80 "Hello from A"
on A key Return
sleep 2
click B 300 477 0.5
on B type --delay 80 "Hi A, B here"
on B key Return
sleep 3
shot clubhouse_chat
say "LAN: B's golfer on the tee, Tee Off"
for _ in 1 2 3; do
  click A 200 190 2
  click A 354 215 1
  wait_for A "Clubhouse tee: " 0 15 && break
done
shot clubhouse_tee
say "LAN: $(last A 'Clubhouse tee: ')"
click_until A "Net round started: " 60 585 413 || exit 1
wait_for B "Net round started: " 0 120 || exit 1
say "LAN: A: $(last A 'Net round started: ')"
say "LAN: B: $(last B 'Net round started: ')"

# The match: each machine's new swing asked for, flight shown elsewhere and after-shot menu is answered as it
# comes, by its person, and the other person presses keys meanwhile. With XLAN_CHAOS=SEED both people also press
# random keys and click anywhere at any moment, on either machine, whoever's turn it is: a machine may leave the
# match that way, and the other must carry on alone without a fault.
declare -A swings=([A]=0 [B]=0) flights=([A]=0 [B]=0) menus=([A]=0 [B]=0) cards=([A]=0 [B]=0)
n=0
chaos_keys=(space space Return Escape Escape Tab Up Down Left Right Prior Next a y n 1 F1 F2 F5 F10 ctrl+s)
[ -n "${XLAN_CHAOS:-}" ] && RANDOM=$XLAN_CHAOS
chaos_end=$((SECONDS + ${XLAN_CHAOS_SECONDS:-900}))
# A machine's end in the match: a sanitizer's report or a signal is a fault.
gone() {
  wait "${pid_of[$1]}" 2> /dev/null
  local status=$?
  if [ "$status" -ge 128 ] || sanitizer_report "$out/$1.out"; then
    say "FAULT: $1 ended in the match (status $status)"
  else
    say "$1 left the match (status $status)"
  fi
}
declare -A ended_in_match=()
# With XLAN_KILL=M:N machine M is killed (SIGKILL, as a crash or a pulled plug) at the match's shot N: the other must
# carry on alone, and M, started again on its installation, must reach its lobby. XLAN_KILL=B:club kills B in the
# clubhouse before the match instead (above).
kill_input=${XLAN_KILL:-}
kill_machine=${kill_input%%:*} kill_at=${kill_input##*:}
stop_input=${XLAN_STOP:-}
stop_machine=${stop_input%%:*} stop_rest=${stop_input#*:}
stop_at=${stop_rest%%:*} stop_for=${stop_rest##*:} stop_until=""
# Waits (up to 30 s) until machine $1's ball flies at its next shot, then 1.5 s more.
in_flight() {
  local before=$1 until=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$until" ] && [ "$(count "$2" 'Shot in flight: ')" -le "$before" ]; do sleep 0.2; done
  sleep 1.5
}
# The slot machine $1's golfer plays, as its log says the round started.
slot_of() { last "$1" 'Net round started: ' | sed 's/.*slot \([0-9]*\) plays.*/\1/'; }
# Waits (up to 120 s) until machine $1's own golfer's ball flies after its swing last asked for, then 1.5 s more.
in_own_flight() {
  local until=$((SECONDS + 120))
  while [ "$SECONDS" -lt "$until" ] && [ "$(count "$1" "Shot in flight: slot $(slot_of "$1") ")" -le "${own_flights[$1]:-0}" ]; do
    sleep 0.2
  done
  sleep 1.5
}
declare -A own_flights=()
for _ in $(seq 3000); do
  finished=1
  for m in A B; do
    [ -z "${ended_in_match[$m]:-}" ] && [ "$(count "$m" 'Round card: ')" = 0 ] && finished=0
  done
  [ "$finished" = 1 ] && break
  if [[ ${stop_at:-} =~ ^[0-9]+$ ]] && [ -z "$stop_until" ] && [ "$n" -ge "$stop_at" ]; then
    in_flight "${flights[$stop_machine]}" "$stop_machine"
    kill -STOP "${pid_of[$stop_machine]}"
    stop_until=$((SECONDS + stop_for))
    stop_other=A
    [ "$stop_machine" = A ] && stop_other=B
    stop_notices=$(count "$stop_other" 'Round message: ')
    say "stop: $stop_machine stopped at shot $n for $stop_for s"
    shot "stopped_$stop_machine"
  fi
  # The other's notices while the machine is stopped, as they come up.
  if [ -n "$stop_until" ] && [ "$stop_until" != done ] && [ "$(count "$stop_other" 'Round message: ')" -gt "$stop_notices" ]; then
    stop_notices=$(count "$stop_other" 'Round message: ')
    sleep 0.5
    shot "stop_notice${stop_notices}_$stop_other"
    say "stop: $stop_other: $(last "$stop_other" 'Round message: ')"
  fi
  if [ -n "$stop_until" ] && [ "$stop_until" != done ] && [ "$SECONDS" -ge "$stop_until" ]; then
    shot "before_cont_$stop_machine"
    kill -CONT "${pid_of[$stop_machine]}"
    stop_until=done
    say "stop: $stop_machine goes on"
    sleep 8
    shot "after_cont_$stop_machine"
    for m in A B; do say "stop: $m: $(last "$m" 'Round message: ') / $(last "$m" 'Round end told: ')"; done
  fi
  if [[ ${kill_at:-} =~ ^[0-9]+$ ]] && [ -z "${ended_in_match[$kill_machine]:-}" ] && [ "$n" -ge "$kill_at" ] &&
    { [ -z "${XLAN_KILL_IN_FLIGHT:-}" ] || [ -n "${killer:-}" ]; }; then
    if [ -n "${XLAN_KILL_IN_FLIGHT:-}" ]; then
      # Killed by the watcher started at its swing, 1.5 s into its flight, whatever this loop is doing then.
      [ -n "${killer:-}" ] && wait "$killer"
    else
      sleep $((RANDOM % 4))
    fi
    kill -KILL "${pid_of[$kill_machine]}" 2> /dev/null
    wait "${pid_of[$kill_machine]}" 2> /dev/null
    ended_in_match[$kill_machine]=1
    say "kill: $kill_machine killed at shot $n, after its log's: $(grep '^Shot in flight: ' "$(logf "$kill_machine")" | tail -1 | sed 's/:  Date:.*//')"
    shot "killed_$kill_machine"
    # The notice the other shows stays up for 5 s.
    sleep 2.5
    shot "killed_${kill_machine}_notice"
  fi
  if [ -n "${XLAN_CHAOS:-}" ]; then
    [ "$SECONDS" -ge "$chaos_end" ] && { say "chaos: time is up"; break; }
    live=0
    for m in A B; do
      if [ -z "${ended_in_match[$m]:-}" ] && ! kill -0 "${pid_of[$m]}" 2> /dev/null; then
        ended_in_match[$m]=1
        gone "$m"
      fi
      [ -z "${ended_in_match[$m]:-}" ] && live=$((live + 1))
    done
    [ "$live" = 0 ] && break
    for m in A B; do
      [ -n "${ended_in_match[$m]:-}" ] && continue
      for _ in $(seq $((RANDOM % 3))); do
        if [ $((RANDOM % 2)) = 0 ]; then
          k=${chaos_keys[$((RANDOM % ${#chaos_keys[@]}))]}
          echo "$(date +%T) chaos: $m key $k" >> "$report.actions"
          on "$m" key "$k"
        else
          x=$((RANDOM % 640)) y=$((RANDOM % 480))
          echo "$(date +%T) chaos: $m click $x $y" >> "$report.actions"
          on "$m"
          read -r ox oy < <(origin)
          [ -n "${ox:-}" ] && xdotool mousemove $((ox + x)) $((oy + y)) click 1 2> /dev/null
        fi
      done
    done
  else
    for m in A B; do
      [ -n "${ended_in_match[$m]:-}" ] && continue
      kill -0 "${pid_of[$m]}" 2> /dev/null || { say "$m has ended in the match"; break 3; }
    done
  fi
  acted=0
  for m in A B; do
    [ -n "${ended_in_match[$m]:-}" ] && continue
    c=$(count "$m" 'Swing awaited: ')
    if [ "$c" -gt "${swings[$m]}" ]; then
      swings[$m]=$c
      n=$((n + 1))
      say "shot $n: $m swings ($(last "$m" 'Swing awaited: '))"
      own_flights[$m]=$(count "$m" "Shot in flight: slot $(slot_of "$m") ")
      if [ -n "${XLAN_KILL_IN_FLIGHT:-}" ] && [ "$m" = "${kill_machine:-}" ] && [[ ${kill_at:-} =~ ^[0-9]+$ ]] &&
        [ "$n" -ge "$kill_at" ] && [ -z "${killer:-}" ]; then
        (in_own_flight "$m" && kill -KILL "${pid_of[$m]}") &
        killer=$!
      fi
      [ $((n % 4)) = 1 ] && shot "s${n}_${m}_address"
      on "$m" key space sleep 1.35 key space sleep 0.85 key space
      acted=1
    fi
    c=$(count "$m" 'Shot in flight: ')
    if [ "$c" -gt "${flights[$m]}" ]; then
      flights[$m]=$c
      if [ "$(last "$m" 'Shot in flight: ' | cut -d' ' -f2)" != "$(slot_of "$m")" ]; then
        # The other's ball flies here: this person presses keys meanwhile.
        sleep 0.8
        [ $((n % 4)) = 1 ] && shot "s${n}_${m}_watching"
        on "$m" key space sleep 0.3 key Return sleep 0.3 key Escape
      fi
      acted=1
    fi
    c=$(count "$m" 'Hole card: ')
    if [ "$c" -gt "${cards[$m]}" ]; then
      cards[$m]=$c
      sleep 1
      shot "card${c}_${m}"
    fi
    c=$(count "$m" 'After-shot menu: ')
    if [ "$c" -gt "${menus[$m]}" ]; then
      menus[$m]=$c
      rows=$(last "$m" 'After-shot menu: ')
      say "  $m's after-shot menu: $rows"
      sleep 0.5
      [ $((n % 3)) = 1 ] && shot "s${n}_${m}_menu"
      if [ "$rows" = Quit ]; then on "$m" key space sleep 0.3 key Return sleep 0.3 key Escape
      else on "$m" key Return; fi
      acted=1
    fi
  done
  [ "$acted" = 0 ] && sleep 1
done
sleep 3
shot final_cards
for m in A B; do
  say "$m: round card: $(last "$m" 'Round card: ')"
  for l in 'Round message: ' 'Question answered: '; do grep "^$l" "$(logf "$m")" | sed "s/:  Date:.*//; s/^/  $m: /" | tee -a "$report"; done
done
if [ -n "$(last A 'Round card: ')" ] && [ "$(last A 'Round card: ')" = "$(last B 'Round card: ')" ]; then
  say "LAN: the two cards are equal"
else
  say "LAN: the cards differ or are missing"
fi
for m in A B; do
  grep "^Hole card: " "$(logf "$m")" | sed "s/:  Date:.*//; s/^/  $m: /" | tee -a "$report"
done
sleep 5
shot after_round
if [[ ${kill_at:-} =~ ^[0-9]+$ ]]; then
  # The killed machine again, on the installation it was killed on; the survivor hosts a new match, which it
  # must see and join.
  k=$kill_machine s=A
  [ "$k" = A ] && s=B
  cp "$(logf "$k")" "$out/$k.killed.log"
  say "kill: $k starts again on its installation"
  keep=1 start "$k" "$([ "$k" = A ] && echo 2 || echo 3)"
  sanitizer_report "$out/$k.out" && say "FAULT: a sanitizer's report on $k's new start"
  shot restarted
  to_lobby "$k" || exit 1
  sleep 3
  click "$k" 404 516 2
  # The survivor's person reads why the round ended.
  if wait_for "$s" "Round end told: " 0 30; then
    say "kill: $s was told: $(last "$s" 'Round end told: ')"
    shot told
    on "$s" key Return
    sleep 2
  fi
  if [ "$(count "$s" 'Net games lobby opened: ')" -le 1 ]; then
    to_lobby "$s"
  fi
  shot survivor_lobby
  new_game "$s" Wednesday 7 0.7
  click_until "$s" "Clubhouse opened: " 60 339 392 || { say "kill: $s did not open a clubhouse"; exit 1; }
  if wait_for "$k" "Net game listed: " 0 120; then
    say "kill: $k sees: $(last "$k" 'Net game listed: ')"
    join_listed "$k" && wait_for "$s" "Clubhouse player joined: " 1 60 && say "kill: $k joined $s's new match"
  fi
  shot rejoined
fi
for m in A B; do kill "${pid_of[$m]}" 2> /dev/null; done
for m in A B; do
  game=${pid_of[$m]}
  say "$m on SIGTERM: $(ended_within 60)"
  unset "pid_of[$m]"
done

fi

# ---- the online tournament hole -------------------------------------------------------------------------------------
[[ $parts == *online* ]] || exit 0
say "online: lobbyd and scored"
rm -f "$out/scores.state"
# One screen from here on.
shot() { import -display "${disp_of[T]}" -window root "$out/$1.png" 2> /dev/null; }
"$bin/lobbyd" --port 0 > "$out/lobbyd.txt" 2>&1 &
pids+=($!)
"$bin/scored" --port 0 --state "$out/scores.state" > "$out/scored.txt" 2>&1 &
pids+=($!)
for _ in $(seq 60); do
  lobby_port=$(awk '/^port/ {print $2}' "$out/lobbyd.txt")
  score_port=$(awk '/^port/ {print $2}' "$out/scored.txt")
  [ -n "$lobby_port" ] && [ -n "$score_port" ] && break
  sleep 0.5
done
say "online: lobby at $lobby_port, scores at $score_port"
# A's person again, on A's installation (the lobby's help was read in the LAN game); an internet-ready start opens
# the lobby at once.
if [ ! -d "$out/A" ]; then
  cp -a "$out/base" "$out/A"
  "$bin/mkdemo" --name-golfer "Golfer A" "$out/A"
  printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Network]\n"DoHelp"=dword:00000000\n' > "$out/A/registry.txt"
fi
from=A start T 2 /NETWIRE /GS 127.0.0.1 /TS 127.0.0.1 /SS 127.0.0.1 /INETREADY
wait_for T "Net games lobby opened: " 0 60 || click_until T "Net games lobby opened: " 60 417 482 || exit 1
wait_for T "Lobby notice: " 0 60
say "online: $(last T 'Lobby notice: ')"
sleep 2
shot T_lobby_greeting
on T key Return
sleep 2
new_game T Open 16 0.5
say "online: type $(last T 'New game type chosen: ')"
shot T_new_game_tournament
click_until T "Clubhouse opened: " 60 339 392 || exit 1
shot T_clubhouse
click_until T "Net round started: " 60 585 413 || exit 1
say "online: $(last T 'Net round started: ')"
s=0
for _ in $(seq 1200); do
  [ "$(count T 'Tournament card posted: ')" -gt 0 ] && break
  c=$(count T 'Swing awaited: ')
  if [ "$c" -gt "$s" ]; then
    s=$c
    say "online: swing $s"
    [ "$s" = 1 ] && shot T_address
    on T key space sleep 1.35 key space sleep 0.85 key space
    sleep 3
    on T key Return
  fi
  sleep 0.5
done
wait_for T "Tournament card posted: " 0 120
sleep 4
shot T_standings
say "online: posted: $(last T 'Tournament card posted: ')"
say "online: board: $(last T 'Tournament leader board read: ')"
say "online: scored's state file: $(stat -c %s "$out/scores.state" 2> /dev/null || echo none) bytes"
say "online: hole card: $(last T 'Hole card: ')"
