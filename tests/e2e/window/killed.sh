#!/usr/bin/env bash
# A recording cut by SIGKILL leaves its temporary, a script that replays
# without error up to the cut.
source "$(dirname "$0")/harness.sh" "$@"

if start_snake killed --record game.txt; then
  await killed intro && xdotool key Return && await killed menu && xdotool key Down Down &&
    sleep 3
  kill -KILL "$SNAKE_PID"
  expect_exit "killed, SIGKILL" 137 3
  temporary=$(find "$WORK/killed" -maxdepth 1 -name '.game.txt.*' | head -n1)
  [[ -e $WORK/killed/game.txt ]] && fail "killed: a cut recording took the name"
  if [[ -n $temporary ]] && replays_to killed "$temporary" 0; then
    # The menu's highlight two items down, as the window showed it.
    printf '%s\n' "$GAP" "key Enter" "$GAP" "key Down" "key Down" >"$WORK/down2.keys"
    (cd "$WORK/replay" && "$REPLAY" --final "$WORK/down2.png" "$WORK/down2.keys" >/dev/null 2>&1)
    if cmp -s "$WORK/killed/replay/final.png" "$WORK/down2.png"; then
      pass "killed: the cut recording replays to the screen the window showed"
    else
      fail "killed: the cut recording replays to another screen (see $WORK/killed/replay/final.png)"
    fi
  elif [[ -z $temporary ]]; then
    fail "killed: no temporary left: $(ls -a "$WORK/killed")"
  fi
fi

finish
