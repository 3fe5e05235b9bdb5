#!/usr/bin/env bash
# The screens and the sound, resizing, F12, and closing the window.
source "$(dirname "$0")/harness.sh" "$@"

mkdir -p "$WORK/screens/home/Pictures"
if start_snake screens --record game.txt; then
  size=$("$PROBE" size "$WID")
  if [[ $size == "$WINDOW_SIZE" ]]; then
    pass "screens: window of $size"
  else
    fail "screens: window of $size, expected $WINDOW_SIZE"
  fi
  await screens intro && {
    # The intro's tone: Sound(300), Delay(10000) = 0.3 s, NoSound. Its fade
    # out adds 4 ms. The length is wall-clock time on a shared machine, where
    # the speaker's thread may start or stop a little early or late, so the
    # check is of the tone's pitch and of a length near 0.3 s, not its exact
    # sample count.
    read -r _ length hz < <("$PROBE" tone "$WORK/screens/sound.raw" 48000)
    if awk -v l="${length:-0}" -v f="${hz:-0}" \
      'BEGIN { exit !(l >= 270 && l <= 400 && f > 299 && f < 301) }'; then
      pass "screens: the intro's tone sounds ${length} ms at ${hz} Hz"
    else
      fail "screens: the intro's tone sounds ${length:-no} ms at ${hz:-no} Hz, expected 304 ms at 300 Hz"
    fi
  }
  # A resized window shows the canvas at the largest scale that fits, centred.
  # (Moved to the corner first, so that all of it stays on the screen to be read.)
  xdotool windowmove --sync "$WID" 0 0
  for resize in "1280 1020 2 0 30" "1000 700 1 180 110" "1279 1000 1 319 260" "1280 960 2 0 0"; do
    read -r width height scale left top <<<"$resize"
    xdotool windowsize --sync "$WID" "$width" "$height"
    if "$PROBE" await "$WID" "$WORK/intro.png" "$scale" "$left" "$top" 10 "$WORK/resize-$width"; then
      pass "screens: resized to ${width}x$height, the canvas at scale $scale, centred"
    else
      fail "screens: resized to ${width}x$height, the canvas is not at scale $scale at ($left, $top)"
    fi
  done
  xdotool key Return && await screens menu &&
    xdotool key Down Return && await screens options &&
    {
      # F12 saves into ~/Pictures (no pictures folder is configured), never
      # over a file or a link that is there, and never through a link
      # planted where the old writer put its half-written file.
      pictures=$WORK/screens/home/Pictures
      echo "an older picture" >"$pictures/snake-0001.png"
      echo precious >"$WORK/victim.txt"
      ln -s "$WORK/victim.txt" "$pictures/snake-0002.png.part"
      ln -s "$WORK/nowhere.png" "$pictures/snake-0003.png"
      xdotool key F12
      sleep 0.5
      title=$(xdotool getwindowname "$WID")
      xdotool key F12
      sleep 1
      if cmp -s "$pictures/snake-0002.png" "$WORK/options.png" &&
        cmp -s "$pictures/snake-0004.png" "$WORK/options.png" &&
        [[ $(cat "$pictures/snake-0001.png") == "an older picture" ]] &&
        [[ $(cat "$WORK/victim.txt") == precious && -L $pictures/snake-0003.png ]]; then
        pass "screens: F12 wrote snake-0002.png and snake-0004.png in ~/Pictures, past the taken names, the canvas as the replay has it"
      else
        fail "screens: F12 screenshots missing, misplaced or written over something: $(ls -la "$pictures")"
      fi
      if [[ $title == "$TITLE - saved $pictures/snake-0002.png" ]]; then
        pass "screens: the title names the saved file"
      else
        fail "screens: the title after F12 is '$title'"
      fi
      sleep 3
      title=$(xdotool getwindowname "$WID")
      [[ $title == "$TITLE" ]] && pass "screens: the title is $TITLE again after three seconds" ||
        fail "screens: the title three seconds after F12 is '$title'"
      # The game never sees F12: the options box is unchanged.
      await screens options
    }
  "$PROBE" close "$WID"
  expect_exit "screens, window closed" 255 5
  replays_to screens "$WORK/screens/game.txt" 0
fi

finish
