#!/usr/bin/env bash
# No sound device: the first tone finds none, the game says so once and
# plays on silently with SDL's audio closed (none of its threads runs).
# An empty ALSA configuration has no device on any machine; PulseAudio without
# a server fails before a device is looked for.
source "$(dirname "$0")/harness.sh" "$@"

: >"$WORK/empty-alsa.conf"
for silence in "SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=$WORK/empty-alsa.conf" \
  "SDL_AUDIODRIVER=pulseaudio PULSE_SERVER=unix:$WORK/no-such-server"; do
  run=silent-${silence%% *}
  run=${run#silent-SDL_AUDIODRIVER=}
  mkdir -p "$WORK/$run"
  empty_records "$WORK/$run"
  # shellcheck disable=SC2086 # the variables are words on purpose
  (cd "$WORK/$run" && exec env $silence "$SNAKE" >stdout 2>stderr) &
  SNAKE_PID=$!
  WID=$("$PROBE" find Snake 15) || {
    fail "$run: no window titled Snake"
    continue
  }
  xdotool windowfocus --sync "$WID"
  # The intro sounds its tone as it starts; the menu after it has wiped.
  await "$run" intro && xdotool key Return && await "$run" menu &&
    if grep -qs '^SDL' /proc/"$SNAKE_PID"/task/*/comm; then
      fail "$run: an SDL thread (audio or its device watch) runs while the game is silent"
    else
      pass "$run: no SDL audio thread while silent"
    fi
  xdotool key Escape
  expect_exit "$run: esc in the main menu" 0 10
  if [[ $(cat "$WORK/$run/stderr") == "snake: no sound device; playing silently" ]]; then
    pass "$run: one line on standard error: $(cat "$WORK/$run/stderr")"
  else
    fail "$run: standard error is '$(cat "$WORK/$run/stderr")'"
  fi
done

finish
