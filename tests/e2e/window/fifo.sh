#!/usr/bin/env bash
# A FIFO in place of records.txt: the main menu's load refuses it at once
# with run-time error 5, on standard output as the game always wrote it and on
# standard error for the desktop's journal.
source "$(dirname "$0")/harness.sh" "$@"

mkdir -p "$WORK/fifo"
mkfifo "$WORK/fifo/records.txt"
if start_snake fifo; then
  xdotool key Return
  expect_exit "a FIFO as records.txt" 5 15
  [[ $(cat "$WORK/fifo/stdout") == "Runtime error 005 at 0001:0001." ]] &&
    grep -qx "snake: Runtime error 005 at 0001:0001." "$WORK/fifo/stderr" &&
    pass "fifo: the run-time error on standard output and standard error" ||
    fail "fifo: stdout '$(cat "$WORK/fifo/stdout")', stderr '$(cat "$WORK/fifo/stderr")'"
fi

finish
