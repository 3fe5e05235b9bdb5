#!/usr/bin/env bash
# Ctrl+Break at the main menu's key wait: 255.
source "$(dirname "$0")/harness.sh" "$@"

if start_snake break --record game.txt; then
  await break intro && xdotool key Return && await break menu && xdotool key ctrl+Pause
  expect_exit "ctrl+break" 255 5
  replays_to break "$WORK/break/game.txt" 255
fi

finish
