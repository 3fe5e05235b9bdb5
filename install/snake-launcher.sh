#!/bin/sh
# Starts the game from the desktop. The game keeps its records in the folder
# it runs in and needs a records file there, so it runs in a folder of the
# player's own, made on the first run with an empty table (650 zero bytes).
set -e
data="${XDG_DATA_HOME:-$HOME/.local/share}/snake"
mkdir -p "$data"
cd "$data"
[ -e records.txt ] || head -c 650 /dev/zero >records.txt
exec "$(dirname "$(readlink -f "$0")")/snake"
