#!/usr/bin/env bash
# Instructions of one present in full screen (callgrind), on a laptop's
# 1366x768 and on 1920x1080, under Xvfb: the game's present with the sharp
# scale that fills the screen's height and with whole numbers, each beside
# the bare window's (bench/bare_window.cpp) present of the same areas at its
# whole number there, compiled in (1 and 2), in the same run: for a game
# step's present (its head and tail cells) and for a whole frame. A present
# is the drawing and SDL_UpdateWindowSurfaceRects sending it to the X server.
# Prints figures, asserts nothing.
#
#   present_bench.sh BUILD_DIR   (with sdl_present_bench and bare_window in it)
set -uo pipefail

BUILD=$(realpath "${1:?usage: $0 BUILD_DIR}")
BENCH=$BUILD/sdl_present_bench
BARE=$BUILD/bare_window
for program in "$BENCH" "$BARE"; do
  [[ -x $program ]] || {
    echo "missing $program" >&2
    exit 1
  }
done
bash "$(dirname "$0")/../scripts/ensure-packages.sh" valgrind xvfb || exit 1
WORK=$(mktemp -d)
XVFB_PID=
cleanup() {
  [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
source "$(dirname "$0")/../tests/e2e/xvfb.sh"
start_xvfb 1920x1080x24 "$WORK" || exit 1

# Inclusive instructions per call of the functions matching PATTERN.
per_call() { # FILE PATTERN
  awk -v pattern="$2" '/^cfn=/ { callee = substr($0, 5) }
    /^calls=/ { split($1, n, "="); getline; if (callee ~ pattern) { calls += n[2]; ir += $2 } }
    END { if (calls == 0) print 0; else printf "%.0f\n", ir / calls }' "$1"
}
callgrind() { # OUT PROGRAM [ARGS]
  local out=$1
  shift
  valgrind --tool=callgrind --compress-strings=no --compress-pos=no --callgrind-out-file="$out" \
    "$@" >/dev/null 2>&1
}
# The game's present on SCREEN, sharp (FILL 1) or not, of a step (ALL 0) or all.
game_present() { # SCREEN FILL ALL
  local out=$WORK/$1-$2-$3.callgrind
  callgrind "$out" "$BENCH" --benchmark_filter="w:${1%x*}/h:${1#*x}/fill:$2/all:$3\$" \
    --benchmark_min_time=0.02
  per_call "$out" 'PresentOnce\('
}

echo "| screen, present | bare, whole numbers | snake, whole numbers | snake, sharp | whole numbers / bare | sharp / bare |"
echo "|---|---|---|---|---|---|"
for screen in 1366x768 1920x1080; do
  width=${screen%x*} height=${screen#*x}
  scale=$((width / 640 < height / 480 ? width / 640 : height / 480))
  callgrind "$WORK/bare-$screen.callgrind" "$BARE" --scale "$scale" --size "$screen" --presents 100
  for all in 0 1; do
    if ((all)); then
      bare=$(per_call "$WORK/bare-$screen.callgrind" "Bare<$scale>::PresentAll\\(")
    else
      bare=$(per_call "$WORK/bare-$screen.callgrind" "Bare<$scale>::Present\\(")
    fi
    whole=$(game_present "$screen" 0 "$all")
    sharp=$(game_present "$screen" 1 "$all")
    awk -v s="$screen" -v a="$all" -v b="$bare" -v w="$whole" -v f="$sharp" 'BEGIN {
      printf "| %s, %s | %d | %d | %d | %.2fx | %.2fx |\n", s, a ? "a whole frame" : "a game step",
        b, w, f, b ? w / b : 0, b ? f / b : 0 }'
  done
done
