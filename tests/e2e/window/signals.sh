#!/usr/bin/env bash
# Signals stop the game at once, whatever it is doing (here: the start-up
# pause and the intro).
source "$(dirname "$0")/harness.sh" "$@"

for signal in TERM INT; do
  if start_snake "sig$signal" --record game.txt; then
    sleep 0.5
    kill -"$signal" "$SNAKE_PID"
    expect_exit "SIG$signal" 255 3
    replays_to "sig$signal" "$WORK/sig$signal/game.txt" 0
  fi
done

finish
