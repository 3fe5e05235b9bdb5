#!/usr/bin/env bash
# Watching a recording in the window: `snake --watch` paused at a time shows
# snake-replay's picture at that unit, pixel for pixel (in a game, at the
# name entry, on the menu after the record); playing, it keeps the game's
# own pace at 1x and four times it at 4x, with the game's tone at 1x only;
# at the end it holds the last picture until a key; Esc and closing the
# window leave with 0, a signal with 255. The folder it starts in keeps its
# records file, the home stays as it was, and the folder the game ran in is
# gone. `snake --user --watch` watches the newest game kept; a recording
# that cannot be read is refused before any window.
source "$(dirname "$0")/harness.sh" "$@"

# A game of Normal on an empty table: NEW GAME, the snake steered onto its
# food and down its column for 20 s, round into its own body, a record as
# "Tester", then the highlight down two items, where the recording ends.
# The step at Normal is 3 x 1100 units of 30 us.
STEP_MS=99
{
  echo "# snake 1.0"
  echo "clock 10:00:00.00"
  echo "records $(head -c 650 /dev/zero | base64 -w0)"
  printf '%s\n' "wait 400000" "key Enter" "wait 400000" "key Enter" "wait 400000" \
    "key Right" "wait 1650" "key Down" "wait 660000" "key Right" "wait 3300" "key Up" \
    "wait 3300" "key Left" "wait 400000" "text Tester" "wait 100000" "key Enter" \
    "wait 800000" "key Down" "wait 33000" "key Down"
} >"$WORK/game.txt"

# The first unit at or after SECONDS, as --from takes it; SECONDS as MM:SS.
unit_of() { echo $((($1 * 1000000 + 29) / 30)); }
mm_ss() { printf '%02d:%02d' $(($1 / 60)) $(($1 % 60)); }

# snake-replay's picture of the recording at a unit: NAME.png, from a copy
# of the recording with a `shot` at that unit.
replay_shot() {
  local name=$1 unit=$2
  mkdir -p "$WORK/shots/$name"
  awk -v at="$unit" -v png="$WORK/$name.png" '
    !done && $1 == "wait" && now + $2 >= at {
      print "wait " at - now; print "shot " png; print "wait " now + $2 - at
      now += $2; done = 1; next }
    $1 == "wait" { now += $2 }
    { print }
    END { if (!done) { print "wait " at - now; print "shot " png } }' \
    "$WORK/game.txt" >"$WORK/shots/$name.txt"
  (cd "$WORK/shots/$name" && "$REPLAY" "$WORK/shots/$name.txt" >out 2>err) ||
    fail "snake-replay of $name: $(cat "$WORK/shots/$name/err")"
}
replay_shot game "$(unit_of 46)"
replay_shot name-entry "$(unit_of 69)"
replay_shot menu-after-record "$(unit_of 90)"
mkdir -p "$WORK/shots/end"
(cd "$WORK/shots/end" && "$REPLAY" --final "$WORK/end.png" "$WORK/game.txt" >out 2>err)
LENGTH=$(awk '/script ended at unit/ { print int($NF * 30 / 1000000) }' "$WORK/shots/end/err")
[[ -n $LENGTH ]] || fail "snake-replay does not end the recording: $(cat "$WORK/shots/end/err")"

# The folder the watch starts in holds a table of its own, which must stay.
head -c 650 /dev/urandom >"$WORK/table.bin"

# Starts `snake ARGS` in the folder RUN (with the table above, a home and a
# folder for temporary files of its own) and finds its window by the name
# it watches; sets SNAKE_PID and WID.
start_watch() {
  local run=$1 name=$2
  shift 2
  mkdir -p "$WORK/$run/home/.config" "$WORK/$run/tmp"
  cp "$WORK/table.bin" "$WORK/$run/records.txt"
  (cd "$WORK/$run" && find home | sort >home.before)
  (cd "$WORK/$run" &&
    HOME="$WORK/$run/home" XDG_CONFIG_HOME="$WORK/$run/home/.config" TMPDIR="$WORK/$run/tmp" \
      SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/$run/sound.raw" exec "$SNAKE" "$@" \
      >stdout 2>stderr) &
  SNAKE_PID=$!
  WID=$("$PROBE" find "$name" 15) || {
    fail "$run: no window watching $name: $(cat "$WORK/$run/stderr")"
    return 1
  }
  xdotool windowfocus --sync "$WID"
}

title_says() {
  local run=$1 want=$2 title
  title=$(xdotool getwindowname "$WID")
  if [[ $title == *"$want"* ]]; then
    pass "$run: the title says $want: $title"
  else
    fail "$run: the title does not say $want: $title"
  fi
}

# After the watch: the table where it started, the home and TMPDIR as they were.
left_alone() {
  local run=$1
  if cmp -s "$WORK/table.bin" "$WORK/$run/records.txt" &&
    [[ ! -e $WORK/$run/recordslast.txt ]]; then
    pass "$run: the folder's records file is unchanged"
  else
    fail "$run: the folder's records file changed: $(ls -a "$WORK/$run")"
  fi
  if (cd "$WORK/$run" && find home | sort | cmp -s - home.before); then
    pass "$run: nothing was written under HOME"
  else
    fail "$run: HOME changed: $(cd "$WORK/$run" && find home | sort | diff home.before -)"
  fi
  if [[ -z $(ls -A "$WORK/$run/tmp") ]]; then
    pass "$run: the folder the game ran in is gone"
  else
    fail "$run: left in TMPDIR: $(ls -A "$WORK/$run/tmp")"
  fi
}

# Paused at a time, the window shows the replay's picture of that unit.
for position in game:46 name-entry:69 menu-after-record:90; do
  name=${position%%:*} seconds=${position#*:}
  if start_watch "paused-$name" game.txt --watch "$WORK/game.txt" --from "$seconds" --paused; then
    await "paused-$name" "$name"
    title_says "paused-$name" "$(mm_ss "$seconds") / $(mm_ss "$LENGTH") 1x paused"
    xdotool key Escape
    expect_exit "paused-$name, Esc" 0 5
    left_alone "paused-$name"
  fi
done

# Playing from 40 s, the snake runs straight down its column: one present a
# step, a step every 99 ms at 1x and every 24.75 ms at 4x.
for speed in 1 4; do
  if start_watch "pace-${speed}x" game.txt --watch "$WORK/game.txt" --from 40 --speed "$speed"; then
    read -r presents period < <("$PROBE" pace "$WID" 0.5 $((speed == 1 ? 6 : 3)))
    ratio=$(awk -v p="$period" -v s="$speed" -v step="$STEP_MS" 'BEGIN { printf "%.3f", p * s / step }')
    if awk -v r="$ratio" 'BEGIN { exit !(r >= 0.995 && r <= 1.005) }'; then
      pass "pace ${speed}x: $presents steps $period ms apart, $ratio of the game's own step / $speed"
    else
      fail "pace ${speed}x: $presents steps $period ms apart, $ratio of the game's own step / $speed"
    fi
    "$PROBE" close "$WID"
    expect_exit "pace-${speed}x, closing the window" 0 5
    left_alone "pace-${speed}x"
  fi
done

# The game's end sounds its tone, Sound(300) for 10000 units (0.3 s), at
# 1x; at 2x the watch is silent. (The length is wall-clock time on a shared
# machine: near 0.3 s, as the screens section takes the intro's.)
for speed in 1 2; do
  if start_watch "tone-${speed}x" game.txt --watch "$WORK/game.txt" --from 55 --speed "$speed"; then
    sleep 2.5
    xdotool key Escape
    expect_exit "tone-${speed}x, Esc" 0 5
    read -r _ length hz < <("$PROBE" tone "$WORK/tone-${speed}x/sound.raw" 48000)
    if ((speed == 1)); then
      if awk -v l="${length:-0}" -v f="${hz:-0}" \
        'BEGIN { exit !(l >= 270 && l <= 400 && f > 299 && f < 301) }'; then
        pass "tone 1x: the game's end sounds ${length} ms at ${hz} Hz"
      else
        fail "tone 1x: the game's end sounds ${length:-no} ms at ${hz:-no} Hz, expected 304 ms at 300 Hz"
      fi
    elif [[ -z $hz ]]; then
      pass "tone ${speed}x: silent"
    else
      fail "tone ${speed}x: a tone of ${length} ms at ${hz} Hz"
    fi
  fi
done

# A second before the end: it plays there, then holds the last picture,
# ended, until a key; Esc leaves.
if start_watch end game.txt --watch "$WORK/game.txt" --from $((LENGTH - 1)); then
  await end end
  sleep 1
  if kill -0 "$SNAKE_PID" 2>/dev/null && "$PROBE" compare "$WID" "$WORK/end.png" "$SCALE" 0 0 >/dev/null; then
    pass "end: the last picture stands"
  else
    fail "end: the last picture does not stand"
  fi
  title_says end ended
  xdotool key Escape
  expect_exit "end, Esc" 0 5
  left_alone end
fi

# A stop signal ends the watch as it ends a game, with 255, and the folder
# the game ran in goes with it.
if start_watch signal game.txt --watch "$WORK/game.txt" --from 30; then
  [[ -n $(ls -A "$WORK/signal/tmp") ]] || fail "signal: no folder of the game's own in TMPDIR"
  kill -TERM "$SNAKE_PID"
  expect_exit "signal, SIGTERM" 255 5
  left_alone signal
fi

# --user --watch: the newest game of the player's games folder.
games=$WORK/user/home/.local/state/snake/games
mkdir -p "$games"
cp "$WORK/game.txt" "$games/2026-01-01T10-00-00-1.txt"
cp "$WORK/game.txt" "$games/2026-02-02T10-00-00-2.txt"
(cd "$games" && ls -l --time-style=full-iso >"$WORK/games.before")
if start_watch user 2026-02-02T10-00-00-2.txt --user --watch --from 69 --paused; then
  await user name-entry
  xdotool key Escape
  expect_exit "user, Esc" 0 5
  (cd "$games" && ls -l --time-style=full-iso) | cmp -s - "$WORK/games.before" ||
    fail "user: the games folder changed"
  left_alone user
fi

# A recording it cannot read: refused, naming the line, before any window.
printf 'wait 100\nkey Hyper\n' >"$WORK/bad.txt"
(cd "$WORK" && "$SNAKE" --watch bad.txt >bad.out 2>bad.err)
status=$?
if ((status == 64)) && grep -q "^snake: bad.txt:2: " "$WORK/bad.err"; then
  pass "a recording that cannot be read is refused: $(head -n1 "$WORK/bad.err")"
else
  fail "a bad recording: exit $status, $(cat "$WORK/bad.err")"
fi

finish
