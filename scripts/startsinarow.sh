#!/usr/bin/env bash
# Starts the game headless on an installation N times in a row, each closed by the stand-in after FRAMES shown
# frames, a new start SPACING seconds after the last began (the last one waited for when it runs longer). Each start
# gets one line: its exit code, its seconds, whether its log says "Game started", "Game ended" or why it ended
# early, and the first words of its error output. The last line counts the starts that ended without a word.
# Usage: scripts/startsinarow.sh PROGRAM INSTALLATION [N=50] [FRAMES=3] [SPACING=6] [program arguments...]
# The installation's registry is INSTALLATION/registry.txt; its log is INSTALLATION/ZQLog.Log.
set -uo pipefail

program=$(realpath "$1")
root=$(realpath "$2")
n=${3:-50}
frames=${4:-3}
spacing=${5:-6}
shift $(($# < 5 ? $# : 5))
log="$root/ZQLog.Log"
out="$root/starts"
mkdir -p "$out"
silent=0

lines() { [ -f "$log" ] && wc -l < "$log" || echo 0; }

for i in $(seq 1 "$n"); do
  before=$(lines)
  began=$(date +%s.%N)
  (
    cd "$root" &&
      WINAPI_HOST=headless SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy WINAPI_DRIVE_C="$root" \
        WINAPI_DRIVE_D="$root/DISC" WINAPI_MODULE_FILE='C:\teebox.exe' WINAPI_REGISTRY="$root/registry.txt" \
        WINAPI_CLOSE_AFTER_FRAMES="$frames" exec "$program" "$@" > "$out/stdout$i.txt" 2> "$out/stderr$i.txt"
  )
  rc=$?
  ended=$(date +%s.%N)
  said=$(tail -n +"$((before + 1))" "$log" 2> /dev/null | cut -d: -f1)
  words=""
  for what in "Game started" "Game ended" "System task forcing exit."; do
    grep -qxF "$what" <<< "$said" && words="$words${words:+, }$what"
  done
  err=$(head -c 100 "$out/stderr$i.txt" | tr '\n' ' ')
  [ -n "$err" ] && words="$words${words:+, }$err"
  [ -z "$words" ] && silent=$((silent + 1))
  printf 'start %d rc %d secs %.2f: %s\n' "$i" "$rc" "$(echo "$ended - $began" | bc)" "${words:-NOTHING SAID}"
  rest=$(echo "$spacing - ($ended - $began)" | bc)
  [ "$(echo "$rest > 0" | bc)" = 1 ] && sleep "$rest"
done
echo "$n starts, $silent ended without a word"
[ "$silent" -eq 0 ]
