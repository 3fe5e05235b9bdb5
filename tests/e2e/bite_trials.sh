#!/usr/bin/env bash
# The bite at Very Hard, tried again and again in the real window under Xvfb:
# a snake on its way right is sent Down, Left and Up through XTest, GAP ms
# apart (40 by default). Taken one a step, the three turns close a square on
# its own neck and the game is over; otherwise it runs on (the walls are off,
# so it never stops). Prints the count.
#
# A step at Very Hard lasts 36 ms and the game looks for a key once a step,
# after the step's wait. Turns sent further apart than a step are taken one a
# step only when each comes in time for the look after its forerunner's step:
# with xdotool's gaps of about 41 ms, when the Down happens to be read at least
# 10 ms after it came, that is about 26 times in 36. Gaps shorter than a step
# keep the turns waiting in the keyboard buffer, and every one is then taken a
# step after the one before.
#
#   bite_trials.sh SNAKE SNAKE-REPLAY WINDOW-PROBE [TRIALS [GAP]]
#
# Exit status 0 when every trial bit, 1 otherwise.
set -uo pipefail

if (($# < 3)); then
  echo "usage: $0 SNAKE SNAKE-REPLAY WINDOW-PROBE [TRIALS]" >&2
  exit 64
fi
SNAKE=$(realpath "$1")
REPLAY=$(realpath "$2")
PROBE=$(realpath "$3")
TRIALS=${4:-50}
GAP_MS=${5:-40}

command -v Xvfb >/dev/null && command -v xdotool >/dev/null || {
  echo "needs Xvfb and xdotool" >&2
  exit 1
}

WORK=$(mktemp -d)
XVFB_PID=
SNAKE_PID=
cleanup() {
  [[ -n $SNAKE_PID ]] && kill -KILL "$SNAKE_PID" 2>/dev/null
  [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

source "$(dirname "$0")/xvfb.sh"
start_xvfb 1280x1024x24 "$WORK" || exit 1

# The screens on the way, as snake-replay draws them: the intro, the main
# menu, the options box, the menu again with Very Hard chosen; a new game is then awaited until it is still, its food being anywhere.
GAP="wait 400000"
steps=("$GAP" "shot intro.png" "key Enter" "$GAP" "shot menu.png"
  "key Down" "key Enter" "$GAP" "shot options.png"
  "key Enter" "key Up" "key Enter" "$GAP" "shot chosen.png"
  )
mkdir -p "$WORK/replay"
head -c 650 /dev/zero >"$WORK/replay/records.txt"
printf '%s\n' "${steps[@]}" >"$WORK/replay/trial.keys"
(cd "$WORK/replay" && "$REPLAY" trial.keys >/dev/null 2>&1)

await() { "$PROBE" await "$WID" "$WORK/replay/$1.png" 2 0 0 40 >/dev/null 2>&1; }

bites=0
for trial in $(seq "$TRIALS"); do
  run=$WORK/run$trial
  mkdir -p "$run"
  head -c 650 /dev/zero >"$run/records.txt"
  (cd "$run" && exec "$SNAKE" >/dev/null 2>&1) &
  SNAKE_PID=$!
  WID=$("$PROBE" find Snake 15)
  xdotool windowfocus --sync "$WID"
  if await intro && xdotool key Return && await menu && xdotool key Down Return &&
    await options && xdotool key Return Up Return && await chosen &&
    xdotool key Return && "$PROBE" still "$WID" 20 2>/dev/null; then
    xdotool key Right
    # Started at a different point of a step each time (0.3 s and up to two
    # steps more), as a player's hand would.
    sleep "0.$((300 + RANDOM % 72))"
    xdotool key --delay "$GAP_MS" Down Left Up
    # A bitten snake leaves the screen still; a running one never does.
    if "$PROBE" still "$WID" 3 2>/dev/null; then
      bites=$((bites + 1))
      echo "trial $trial: bit"
    else
      echo "trial $trial: ran on"
    fi
  else
    echo "trial $trial: did not reach the board"
  fi
  kill -KILL "$SNAKE_PID" 2>/dev/null
  wait "$SNAKE_PID" 2>/dev/null
  SNAKE_PID=
  "$PROBE" find "no such window" 0 >/dev/null
done
echo "bit in $bites of $TRIALS trials, the turns $GAP_MS ms apart"
((bites == TRIALS))
