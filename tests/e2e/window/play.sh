#!/usr/bin/env bash
# scripts/play.sh as a new player runs it, in an empty folder: it builds the
# game in build/play of the sources, saying only that it does (what the
# build itself says, warnings and all, stays in build/play/build.log), gives
# the folder an empty records table, and starts the game, which Esc leaves.
# The build is the sources' own, the one a player gets; it runs four
# compilers at once.
source "$(dirname "$0")/harness.sh" "$@"

repo=$(cd "$HARNESS/../../.." && pwd)
player=$WORK/player
mkdir -p "$player/home/.config"
(cd "$player" && HOME="$player/home" XDG_CONFIG_HOME="$player/home/.config" SDL_AUDIODRIVER=dummy \
  JOBS=4 exec bash "$repo/scripts/play.sh" >"$WORK/play.out" 2>"$WORK/play.err") &
SNAKE_PID=$!
if WID=$("$PROBE" find "$TITLE" 540) && xdotool windowfocus --sync "$WID" && await play intro; then
  xdotool key Return && await play menu && xdotool key Escape
  expect_exit "play.sh, Esc in the main menu" 0 10
else
  fail "play.sh: no window with the intro: $(cat "$WORK/play.err")"
fi

said=$(cat "$WORK/play.err")
if [[ $said == "play.sh: building the game in $repo/build/play" && ! -s $WORK/play.out ]]; then
  pass "play.sh: it says only '$said'"
else
  fail "play.sh: it says '$(head -c 2000 "$WORK/play.err")' and '$(head -c 500 "$WORK/play.out")'"
fi
grep -q 'warning:' "$repo/build/play/build.log" &&
  fail "play.sh: the build warns: $(grep -m 3 'warning:' "$repo/build/play/build.log")"
if cmp -s "$player/records.txt" <(head -c 650 /dev/zero) &&
  [[ $(ls -A "$player") == "home"$'\n'"records.txt" ]]; then
  pass "play.sh: the folder has an empty records table and nothing else"
else
  fail "play.sh: the folder holds $(ls -A "$player")"
fi

finish
