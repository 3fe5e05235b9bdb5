#!/usr/bin/env bash
# Esc in the main menu: the exit wipe, then 0.
source "$(dirname "$0")/harness.sh" "$@"

if start_snake esc --record game.txt; then
  await esc intro && xdotool key Return && await esc menu && xdotool key Escape
  expect_exit "esc in the main menu" 0 10
  replays_to esc "$WORK/esc/game.txt" 0
  [[ -s $WORK/esc/stdout ]] && fail "esc: wrote to standard output: $(cat "$WORK/esc/stdout")"
fi

finish
