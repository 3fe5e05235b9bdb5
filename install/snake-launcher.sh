#!/bin/sh
# Starts the game from the desktop. The game keeps its records in the folder
# it runs in and needs a records file there, so it runs in a folder of the
# player's own, made on the first run with an empty table (650 zero bytes).
# Every run is recorded for snake-replay: the last game in
# $XDG_STATE_HOME/snake/last-game.txt, the one before it in previous-game.txt.
set -e
case ${XDG_DATA_HOME:-} in /*) data=$XDG_DATA_HOME/snake ;; *) data=$HOME/.local/share/snake ;; esac
case ${XDG_STATE_HOME:-} in /*) state=$XDG_STATE_HOME/snake ;; *) state=$HOME/.local/state/snake ;; esac
mkdir -p "$data" "$state"
cd "$data"
[ -e records.txt ] || head -c 650 /dev/zero >records.txt
if [ -e "$state/last-game.txt" ] || [ -L "$state/last-game.txt" ]; then
  mv -f "$state/last-game.txt" "$state/previous-game.txt"
fi
exec "$(dirname "$(readlink -f "$0")")/snake" --record "$state/last-game.txt"
