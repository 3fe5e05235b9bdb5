#!/usr/bin/env bash
# Instructions of one present's drawing (callgrind), in full screen on a
# laptop's 1366x768 and on 1920x1080: the sharp scale that fills the screen's
# height beside whole numbers, for a game step's present (its head and tail
# cells) and for a whole frame. The window's SDL_UpdateWindowSurfaceRects
# comes on top of both alike (bench/window_bench.sh counts it with them).
# Prints figures, asserts nothing.
#
#   present_bench.sh BUILD_DIR   (with sdl_present_bench in it)
set -uo pipefail

BUILD=$(realpath "${1:?usage: $0 BUILD_DIR}")
BENCH=$BUILD/sdl_present_bench
[[ -x $BENCH ]] || {
  echo "missing $BENCH" >&2
  exit 1
}
bash "$(dirname "$0")/../scripts/ensure-packages.sh" valgrind || exit 1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Inclusive instructions per call of DrawOnce.
per_draw() { # SCREEN FILL ALL
  local out=$WORK/$1-$2-$3.callgrind
  valgrind --tool=callgrind --compress-strings=no --compress-pos=no --callgrind-out-file="$out" \
    "$BENCH" --benchmark_filter="w:${1%x*}/h:${1#*x}/fill:$2/all:$3\$" --benchmark_min_time=0.02 \
    >/dev/null 2>&1
  awk '/^cfn=/ { callee = substr($0, 5) }
    /^calls=/ { split($1, n, "="); getline; if (callee ~ /DrawOnce\(/) { calls += n[2]; ir += $2 } }
    END { if (calls == 0) print 0; else printf "%.0f\n", ir / calls }' "$out"
}

echo "| screen, present | whole numbers | sharp | ratio |"
echo "|---|---|---|---|"
for screen in 1366x768 1920x1080; do
  for all in 0 1; do
    whole=$(per_draw "$screen" 0 "$all")
    sharp=$(per_draw "$screen" 1 "$all")
    awk -v s="$screen" -v a="$all" -v w="$whole" -v f="$sharp" 'BEGIN {
      printf "| %s, %s | %d | %d | %.2fx |\n", s, a ? "a whole frame" : "a game step", w, f, w ? f / w : 0 }'
  done
done
