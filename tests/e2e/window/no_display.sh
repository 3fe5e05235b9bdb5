#!/usr/bin/env bash
# No display: the canvas does not open and the first drawing stops the game
# with the BGI error on standard output; standard error has one line, which
# names the drivers tried, and nothing from the libraries underneath (without
# a runtime folder Wayland's would complain about it). Nothing is recorded,
# and a recording that a crash cut short stays as it is, unnamed.
# An empty SDL_VIDEODRIVER counts as unset: the same error, at once.
source "$(dirname "$0")/harness.sh" "$@"

for runtime in none "$WORK" "none, SDL_VIDEODRIVER="; do
  mkdir -p "$WORK/nodisplay"
  empty_records "$WORK/nodisplay"
  gone=$(bash -c 'echo $$')
  leftover=.game.txt.part-$gone-0
  printf '# a game cut short\n' >"$WORK/nodisplay/$leftover"
  if [[ $runtime == none* ]]; then
    video=(-u SDL_VIDEODRIVER)
    [[ $runtime == *SDL_VIDEODRIVER= ]] && video=(SDL_VIDEODRIVER=)
    (cd "$WORK/nodisplay" && timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR \
      "${video[@]}" "$SNAKE" --record game.txt >stdout 2>stderr)
  else
    (cd "$WORK/nodisplay" && timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$runtime" \
      "$SNAKE" --record game.txt >stdout 2>stderr)
  fi
  status=$?
  [[ $(find "$WORK/nodisplay" -name '*game*' -printf '%f\n') == "$leftover" ]] ||
    fail "no display (runtime folder: $runtime): a recording was left or renamed: $(ls -a "$WORK/nodisplay")"
  rm -f "$WORK/nodisplay/$leftover"
  if ((status == 1)) &&
    [[ $(cat "$WORK/nodisplay/stdout") == "BGI Error: Graphics not initialized (use InitGraph)" ]]; then
    pass "no display (runtime folder: $runtime): the BGI error and exit code 1"
  else
    fail "no display (runtime folder: $runtime): exit code $status, output '$(cat "$WORK/nodisplay/stdout")'"
  fi
  if [[ $(wc -l <"$WORK/nodisplay/stderr") == 1 ]] &&
    grep -q "^snake: no display: tried the video drivers .*x11" "$WORK/nodisplay/stderr"; then
    pass "no display (runtime folder: $runtime): one line on standard error: $(cat "$WORK/nodisplay/stderr")"
  else
    fail "no display (runtime folder: $runtime): standard error is '$(cat "$WORK/nodisplay/stderr")'"
  fi
done

finish
