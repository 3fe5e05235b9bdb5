#!/usr/bin/env bash
# The replay's figures: replay_bench's speeds as multiples of real time, then
# each of its sessions replayed by snake-replay under callgrind, for the
# instructions that a second of game time costs (counted inside the replay
# only, not the reading of the script nor the writing of a picture): once as
# the hall proves a recording, with nothing to look at the canvas, so that
# nothing is drawn, and once asked for its last picture (--final), drawn
# throughout as a seek in a recording is. Beside the goals: at least
# 100,000x real time, at most 50,000 instructions a second of game time
# undrawn and 150,000 drawn. Prints figures, asserts nothing.
#
#   replay_bench.sh BUILD_DIR   (with replay_bench and snake-replay in it)
set -uo pipefail

BUILD=$(realpath "${1:?usage: $0 BUILD_DIR}")
for program in "$BUILD/replay_bench" "$BUILD/snake-replay"; do
  [[ -x $program ]] || {
    echo "missing $program" >&2
    exit 1
  }
done
bash "$(dirname "$0")/../scripts/ensure-packages.sh" valgrind || exit 1

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

"$BUILD/replay_bench" --scripts "$WORK" | tee "$WORK/speeds" || exit 1
speed() { awk -v s="$1:" '$1 == s && /real time/ { for (i = 1; i <= NF; ++i) if ($i ~ /x$/) print $i }' "$WORK/speeds"; }

echo
echo "| session | real time | instructions per second of game time, undrawn | drawn (--final) |"
echo "|---|---|---|---|"
# Instructions per second of game time of one replay of the session:
# per_second SESSION [OPTION...]
per_second() {
  local session=$1 run
  run=$(mktemp -d "$WORK/$1.XXXXXX")
  shift
  head -c 650 /dev/zero >"$run/records.txt"
  local units
  units=$(cd "$run" && valgrind --tool=callgrind --toggle-collect='snake::RunReplay(*' \
    --callgrind-out-file="$run/callgrind.out" "$BUILD/snake-replay" "$@" "$WORK/$session.keys" 2>&1 |
    awk '/^replay: script ended at unit/ { print $NF }')
  awk -v ir="$(awk '/^totals:/ { print $2 }' "$run/callgrind.out")" -v u="$units" \
    'BEGIN { printf "%.0f", ir / (u * 30e-6) }'
}
for session in long busy wipes; do
  echo "| $session | $(speed "$session") | $(per_second "$session") |" \
    "$(per_second "$session" --final "$WORK/$session.png") |"
done
echo "| goal | >= 100000x | <= 50000 | <= 150000 |"
