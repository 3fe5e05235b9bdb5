#!/usr/bin/env bash
# Full screen on a 1366x768 laptop screen, under a window manager: F11
# fills the screen's height, a 1024x768 picture in the middle with mixed
# pixels where its blocks meet; Shift+F11 gives whole numbers, the replay's
# picture pixel for pixel at 640x480 in the middle; F11 again, the window.
WINDOW_SCREEN=1366x768x24
source "$(dirname "$0")/harness.sh" "$@"

openbox >"$WORK/openbox.log" 2>&1 &
HELPER_PIDS+=($!)
sleep 1

# Waits up to 10 s for `probe VERB WID` to print WANT.
await_probe() {
  local verb=$1 want=$2 got=
  for _ in $(seq 50); do
    got=$("$PROBE" "$verb" "$WID")
    [[ $got == "$want" ]] && return 0
    sleep 0.2
  done
  echo "$got"
  return 1
}

if start_snake laptop; then
  if "$PROBE" await "$WID" "$WORK/intro.png" 1 0 0 "$PATIENCE" "$WORK/laptop-intro" &&
    xdotool key Return && "$PROBE" await "$WID" "$WORK/menu.png" 1 0 0 "$PATIENCE" "$WORK/laptop-menu"; then
    pass "laptop: the window shows the replay's menu at scale 1"
    xdotool key F11
    if got=$(await_probe size "1366 768"); then
      pass "laptop: F11 gives a full-screen window"
    else
      fail "laptop: after F11 the window is $got, not 1366 768"
    fi
    # The picture's bounds and its mixed pixels, printed once they settle.
    extent=
    for _ in $(seq 50); do
      read -r x y w h mixed < <("$PROBE" extent "$WID")
      [[ "$x $y $w $h" == "171 0 1024 768" ]] && ((mixed > 0)) && extent=ok && break
      sleep 0.2
    done
    if [[ -n $extent ]]; then
      pass "laptop: full screen fills the height: 1024x768 at (171, 0), $mixed mixed pixels"
    else
      fail "laptop: full screen shows a picture of ${w}x$h at ($x, $y) with ${mixed:-no} mixed pixels"
    fi
    xdotool key shift+F11
    if "$PROBE" await "$WID" "$WORK/menu.png" 1 363 144 10 "$WORK/laptop-whole"; then
      pass "laptop: Shift+F11 shows whole numbers, the replay's menu at (363, 144)"
    else
      fail "laptop: Shift+F11 does not show the replay's menu at scale 1 in the middle"
    fi
    xdotool key shift+F11
    if got=$(await_probe extent "171 0 1024 768 $mixed"); then
      pass "laptop: Shift+F11 again fills the height again"
    else
      fail "laptop: Shift+F11 again shows $got"
    fi
    xdotool key F11
    if got=$(await_probe size "640 480") &&
      "$PROBE" await "$WID" "$WORK/menu.png" 1 0 0 10 "$WORK/laptop-window"; then
      pass "laptop: F11 again gives the window back, at scale 1"
    else
      fail "laptop: after F11 again the window is ${got:-not the menu}"
    fi
  else
    fail "laptop: the window does not show the replay's menu at scale 1"
  fi
  xdotool key Escape
  expect_exit "laptop: esc in the main menu" 0 10
fi

finish
