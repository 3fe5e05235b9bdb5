#!/bin/sh
# Starts the game from the desktop. The game keeps its records in the folder
# it runs in and needs a records file there, so it runs in a folder of the
# player's own, made on the first run with an empty table (650 zero bytes).
# That folder is $XDG_DATA_HOME/snake, or ~/.local/share/snake; a relative
# XDG_DATA_HOME does not count, and with no home either there is no folder of
# the player's own, so the launcher says so rather than pick one.
# Every run is recorded for snake-replay: the last game in
# $XDG_STATE_HOME/snake/last-game.txt (or ~/.local/state/snake), the records
# table it started from inside it, and the run before it as previous-game.txt.
set -e
case ${XDG_DATA_HOME:-} in
  /*) data=$XDG_DATA_HOME/snake ;;
  *)
    case ${HOME:-} in
      /*) data=$HOME/.local/share/snake ;;
      *)
        echo "snake-launcher: HOME is not set to a folder, so there is no place for the records;" \
          "set HOME (or XDG_DATA_HOME) and start again" >&2
        exit 1
        ;;
    esac
    ;;
esac
case ${XDG_STATE_HOME:-} in /*) state=$XDG_STATE_HOME/snake ;; *) state=$HOME/.local/state/snake ;; esac
mkdir -p "$data" "$state"
cd "$data"
[ -e records.txt ] || head -c 650 /dev/zero >records.txt
if [ -e "$state/last-game.txt" ] || [ -L "$state/last-game.txt" ]; then
  mv -f "$state/last-game.txt" "$state/previous-game.txt"
fi
exec "$(dirname "$(readlink -f "$0")")/snake" --record "$state/last-game.txt"
