#!/usr/bin/env bash
# How long a start takes to show its first picture, and how long the program takes to end on SIGTERM sent at
# moments of its start. Each start runs on a copy of INSTALLATION's registry (the installation's own settings are
# left alone), headless unless DISPLAY is set.
# First: starts closed by the host at their first picture shown (the main menu when /NOINTRO is given): the
# milliseconds from the start to the process's end, an upper bound of the time to the picture; the first of them on
# a registry without the processor's rate (measured at that start), the others with it.
# Then the signal, sent:
#   at-exec    as soon as the process exists (before its main function runs, the signal's default ends it: 143)
#   starting   when its log says "Game starting" (on a registry without the processor's rate: while it is measured)
#   window     when its window is there (the intro's title follows without /NOINTRO)
#   menu       when its log says "Game started"
# Each line: the moment, the milliseconds from the signal to the process's end, its exit code, and whether the saves
# (LastGame.dat, vex3d.dat, the golfers' files) are as they were before the start.
# Usage: scripts/startsignal.sh PROGRAM INSTALLATION [ROUNDS=3] [program arguments...]
set -uo pipefail

program=$(realpath "$1")
root=$(realpath "$2")
rounds=${3:-3}
shift $(($# < 3 ? $# : 3))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$root/ZQLog.Log"
now_ms() { date +%s%3N; }
lines() { [ -f "$log" ] && wc -l < "$log" || echo 0; }
saves() { (cd "$root" && find LastGame.dat vex3d.dat Players -type f -print0 2> /dev/null | sort -z | xargs -0 -r md5sum); }

# Waits (up to 60 s) until the log has a line "$2" past line $1, or the file $3 exists.
wait_for() {
  for _ in $(seq 6000); do
    if [ -n "$2" ] && tail -n +"$(($1 + 1))" "$log" 2> /dev/null | grep -q "^$2:"; then return 0; fi
    if [ -n "${3:-}" ] && [ -e "$3" ]; then return 0; fi
    kill -0 "$pid" 2> /dev/null || return 1
    sleep 0.01
  done
  return 1
}

run() {  # moment, registry file
  local moment=$1 registry=$2 before mark
  shift 2
  before=$(lines)
  mark="$work/shown"
  rm -f "$mark"
  printf 'mark %s\n' "$mark" > "$work/script"
  local saved
  saved=$(saves)
  (cd "$root" && exec env "${head[@]}" SDL_AUDIODRIVER=dummy WINAPI_DRIVE_C="$root" WINAPI_DRIVE_D="$root/DISC" \
    WINAPI_MODULE_FILE='C:\teebox.exe' WINAPI_REGISTRY="$registry" WINAPI_INPUT_SCRIPT="$work/script" \
    "$program" "$@" > "$work/out.txt" 2>&1) &
  pid=$!
  case $moment in
    at-exec) ;;
    starting) wait_for "$before" "Game starting" ;;
    window) wait_for "$before" "" "$mark" ;;
    menu) wait_for "$before" "Game started" ;;
  esac
  local sent ended
  sent=$(now_ms)
  kill -TERM "$pid" 2> /dev/null
  wait "$pid"
  local code=$?
  ended=$(now_ms)
  local kept="saves kept"
  [ "$(saves)" = "$saved" ] || kept="SAVES CHANGED"
  printf '%-9s ended %5d ms after the signal, exit %d, %s\n' "$moment" $((ended - sent)) "$code" "$kept"
}

cp "$root/registry.txt" "$work/registry.keep" 2> /dev/null || : > "$work/registry.keep"
head=()
[ -z "${DISPLAY:-}" ] && head=(WINAPI_HOST=headless SDL_VIDEODRIVER=dummy)
cp "$work/registry.keep" "$work/registry.txt"
sed -i '/"Processor/d' "$work/registry.txt"
for i in $(seq $((rounds * 3))); do
  began=$(now_ms)
  (cd "$root" && exec env "${head[@]}" SDL_AUDIODRIVER=dummy WINAPI_DRIVE_C="$root" WINAPI_DRIVE_D="$root/DISC" \
    WINAPI_MODULE_FILE='C:\teebox.exe' WINAPI_REGISTRY="$work/registry.txt" WINAPI_CLOSE_AFTER_FRAMES=1 \
    "$program" "$@" > "$work/out.txt" 2>&1)
  printf 'start %2d: first picture shown and closed %4d ms after the start%s\n' "$i" $(($(now_ms) - began)) \
    "$([ "$i" = 1 ] && echo " (the processor's rate measured)")"
done
for r in $(seq "$rounds"); do
  for moment in at-exec starting window menu; do
    cp "$work/registry.keep" "$work/registry.txt"
    # The first round of "starting" measures the processor's rate: its stored value is taken out.
    [ "$r" = 1 ] && [ "$moment" = starting ] && sed -i '/"Processor/d' "$work/registry.txt"
    run "$moment" "$work/registry.txt" "$@"
  done
done
echo "load: $(cat /proc/loadavg)"
