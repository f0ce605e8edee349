#!/usr/bin/env bash
# Installs what is missing, builds the release configuration, makes the demo installation when it is missing or
# older than its generator, and starts the game on it in a window. Arguments go to the game (e.g. /NOINTRO).
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh
cmake --preset release
cmake --build --preset release

bin="$PWD/build/release/bin"
demo="$PWD/build/release/demo"
# mkdemo writes the whole DATA folder and swaps it in at once; players, saved games and the log stay. It links the
# programs in too, as the launcher finds them (`launch` in the installation, `hwscan` and `teebox` in its qv99). A new
# installation's Today's Game starts with the demo's Tom Reed; a last game of the player's stays.
fresh=0
[ -d "$demo/Players" ] || fresh=1
if [ ! -d "$demo/DATA" ] || [ "$bin/mkdemo" -nt "$demo/DATA" ] || [ ! -e "$demo/qv99/teebox" ]; then
  "$bin/mkdemo" --programs "$bin" --todays-golfer "Tom Reed" "$demo"
  touch "$demo/DATA"
fi
# A new installation's network golfer takes this machine's name, so that demos on two machines meet in a lobby as
# golfers apart; a golfer of the player's is never renamed.
if [ "$fresh" = 1 ]; then
  name=$(hostname -s 2>/dev/null | tr -cd 'A-Za-z0-9_-' | cut -c1-15)
  [ -z "$name" ] || "$bin/mkdemo" --name-golfer "$name" "$demo" || true
fi

cd "$demo"
export WINAPI_DRIVE_C="$demo"
# The game's disc (its music tracks) is in the CD-ROM drive.
export WINAPI_DRIVE_D="$demo/DISC"
export WINAPI_MODULE_FILE='C:\teebox.exe'
exec "$bin/teebox" "$@"
