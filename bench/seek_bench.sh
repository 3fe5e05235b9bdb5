#!/usr/bin/env bash
# Seeking in the longest game there can be (a full board at Very easy, made
# by seek_bench), beside the goals: within 150 ms in the window, within
# 400 ms in the page. Prints figures, asserts nothing:
#
#   - seek_bench's own: the watch in an offscreen window sent from the end
#     back to each position and forward to the end again, in ms;
#   - under callgrind, the instructions of the longest seek (the game from
#     the start to its end, which is also what the watch costs to open),
#     and of them the drawing: the canvas's drawing calls, inclusive;
#   - the longest seek alone, the program's run in its own time
#     (bench/seek_replay.cpp): natively, and under node as the page builds
#     it (exceptions and Asyncify, its files in memory), once
#     scripts/web.sh has configured build/emscripten.
#
#   seek_bench.sh BUILD_DIR   (with seek_bench and seek_replay in it)
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$(realpath "${1:?usage: $0 BUILD_DIR}")
for program in "$BUILD/seek_bench" "$BUILD/seek_replay"; do
  [[ -x $program ]] || {
    echo "missing $program" >&2
    exit 1
  }
done
bash "$repo/scripts/ensure-packages.sh" valgrind || exit 1

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

"$BUILD/seek_bench" --write "$WORK/full-board.txt" || exit 1

echo
(cd "$WORK" && valgrind --tool=callgrind --toggle-collect='snake::RunProgram()' \
  --callgrind-out-file="$WORK/callgrind.out" "$BUILD/seek_bench" --end full-board.txt \
  >/dev/null 2>&1) || exit 1
total=$(awk '/^totals:/ { print $2 }' "$WORK/callgrind.out")
drawing=$(callgrind_annotate --inclusive=yes --auto=no --threshold=100 "$WORK/callgrind.out" 2>/dev/null |
  awk '$0 !~ /=>/ && match($0, /snake::(Line|Rectangle|Circle|PutPixel|FloodFill|OutTextXY|DrawConsoleCell)\(/) {
         name = substr($0, RSTART, RLENGTH); gsub(",", "", $1)
         if ($1 + 0 > most[name]) most[name] = $1 + 0 }
       END { for (name in most) sum += most[name]; print sum + 0 }')
awk -v t="$total" -v d="$drawing" 'BEGIN {
  printf "the longest seek under callgrind: %.1f M instructions, the drawing %.1f M of them (%.0f %%)\n",
    t / 1e6, d / 1e6, 100 * d / t }'

# The longest seek alone, in the program's own time: natively, and under
# node as the page builds it.
echo
echo "the longest seek alone (seek_replay, the best of 5): the game from the start to its end"
echo "| build | ms | goal |"
echo "|---|---:|---:|"
echo "| native | $("$BUILD/seek_replay" "$WORK/full-board.txt" 5) | 150 (the window) |"
emscripten=$repo/build/emscripten
if [[ -e $emscripten/CMakeCache.txt ]] && command -v node >/dev/null; then
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  cmake --build "$emscripten" -j6 --target seek-replay-node >"$WORK/node-build.log" 2>&1 ||
    cat "$WORK/node-build.log" >&2
  echo "| the page's (node, exceptions and Asyncify) |" \
    "$(node "$emscripten/seek-replay-node.js" --text "$(cat "$WORK/full-board.txt")" 5) | 400 (the page) |"
else
  echo "| the page's | (run scripts/web.sh first) | 400 (the page) |"
fi
