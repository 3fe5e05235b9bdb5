#!/usr/bin/env bash
# Makes the README's screenshots with snake-replay from the scripts in
# docs/screens, and its animated picture of a game, docs/screens/game.gif, from
# game-movie.txt. Run it after a build: scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
replay=${1:-build/test}/snake-replay
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for script in docs/screens/*.txt; do
  head -c 650 /dev/zero > "$work/records.txt"
  case $script in
    *-movie.txt) gif=(--gif "$(basename "$script" -movie.txt).gif") ;;
    *) gif=() ;;
  esac
  (cd docs/screens && "../../$replay" --dir "$work" "${gif[@]}" "$(basename "$script")")
done
