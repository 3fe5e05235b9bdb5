#!/usr/bin/env bash
# The game pad end to end: the game on the window device under Xvfb, with a
# virtual pad (SDL's virtual joystick) plugged in while it runs, played
# through menus, the options, the records' clearing prompt and a game that
# ends at a wall; at each step the window must show what `snake-replay` draws
# for the same keys. Then Back (Esc) at the main menu ends the game with 0.
#
#   pad_e2e.sh PAD-PLAYER SNAKE-REPLAY WINDOW-PROBE
set -uo pipefail

if (($# < 3)); then
  echo "usage: $0 PAD-PLAYER SNAKE-REPLAY WINDOW-PROBE" >&2
  exit 64
fi
PLAYER=$(realpath "$1")
REPLAY=$(realpath "$2")
PROBE=$(realpath "$3")

SCALE=2
PATIENCE=40
GAP="wait 400000"

command -v Xvfb >/dev/null || {
  echo "FAIL: Xvfb is missing (scripts/test.sh installs it)"
  exit 1
}

WORK=$(mktemp -d)
failures=0
XVFB_PID=
PLAYER_PID=

cleanup() {
  exec 7>&- 2>/dev/null
  [[ -n $PLAYER_PID ]] && kill -KILL "$PLAYER_PID" 2>/dev/null
  [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  if ((failures)); then
    echo "what the failed checks saw is kept in $WORK"
  else
    rm -rf "$WORK"
  fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

source "$(dirname "$0")/xvfb.sh"
start_xvfb 1280x1024x24 "$WORK" || {
  fail "no X server for the window"
  exit 1
}

mkdir -p "$WORK/replay" "$WORK/game"
head -c 650 /dev/zero >"$WORK/replay/records.txt"
head -c 650 /dev/zero >"$WORK/game/records.txt"

# The keys the pad stood for so far, as a replay script.
KEYS=()
# Makes NAME.png: what snake-replay shows after the keys so far.
expect_screen() {
  local name=$1
  printf '%s\n' "$GAP" "${KEYS[@]}" "$GAP" >"$WORK/$name.keys"
  rm -f "$WORK/replay/records.txt" "$WORK/replay/recordslast.txt"
  head -c 650 /dev/zero >"$WORK/replay/records.txt"
  (cd "$WORK/replay" && "$REPLAY" --final "$WORK/$name.png" "$WORK/$name.keys" \
    >"$WORK/$name.replay.out" 2>&1) ||
    fail "snake-replay of $name: $(cat "$WORK/$name.replay.out")"
}

# A pad action and the key it stands for.
pad() {
  local action=$1 key=$2
  echo "$action" >&7
  [[ -n $key ]] && KEYS+=("$GAP" "key $key")
}

await() {
  local screen=$1
  expect_screen "$screen"
  if "$PROBE" await "$WID" "$WORK/$screen.png" "$SCALE" 0 0 "$PATIENCE" "$WORK/game-$screen"; then
    pass "the window shows the replay's $screen screen"
  else
    fail "the window does not show the replay's $screen screen (see $WORK/game-$screen-*.png)"
  fi
}

mkfifo "$WORK/pad"
(cd "$WORK/game" && SDL_AUDIODRIVER=dummy exec "$PLAYER" <"$WORK/pad" >"$WORK/game/stdout" \
  2>"$WORK/game/stderr") &
PLAYER_PID=$!
exec 7>"$WORK/pad"
WID=$("$PROBE" find Snake 15) || {
  fail "no window titled Snake"
  exit 1
}

# Plugged in during the intro: it must work at once.
pad plug ""
await intro
pad "press a" Enter
await menu

# Down by the stick (pushed and let go), Enter by A: the options box.
pad "stick 0 32767" Down
pad "stick 0 0" ""
pad "press a" Enter
await options

# Down to the walls by d-pad and stick, switched on, then Ok: the menu afresh.
pad "press down" Down
pad "stick 0 30000" Down
pad "stick 0 -2000" ""
pad "press down" Down
pad "stick 0 32767" Down
pad "stick 0 0" ""
pad "press down" Down
pad "press a" Enter
pad "press down" Down
pad "press a" Enter
await walls-on

# CLEAN RECORDS: X says no, Y says yes.
pad "press down" Down
pad "press down" Down
pad "press down" Down
pad "press a" Enter
await clean-prompt
pad "press x" N
await clean-declined
pad "press a" Enter
pad "press y" Y
await cleaned

# A game: Start stands in for Space, then the snake is steered into the wall
# above or below, whichever way has no food on it, and the game ends with no
# points. The food and the burst come from the time of day; the main menu
# that follows, after any key, does not.
pad "press up" Up
pad "stick 0 32767" Down
pad "stick -32768 0" Left
pad "stick 0 0" ""
pad "press a" Enter
"$PROBE" still "$WID" 20 >/dev/null
echo food >&7
for _ in $(seq 100); do
  [[ -s $WORK/game/stdout ]] && break
  sleep 0.1
done
read -r column row <"$WORK/game/stdout"
pass "a game with the food at column ${column:-?}, row ${row:-?}"
pad "press start" Space
if [[ $column == 5 && $row -lt 5 ]]; then
  pad "stick 0 32767" Down
else
  pad "press up" Up
fi
"$PROBE" still "$WID" 20 >/dev/null
pad "press a" Enter
await game-over

pad "press back" Esc
for _ in $(seq 100); do
  kill -0 "$PLAYER_PID" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$PLAYER_PID" 2>/dev/null; then
  fail "still running after Back at the main menu"
else
  wait "$PLAYER_PID"
  status=$?
  PLAYER_PID=
  if ((status == 0)); then
    pass "Back at the main menu: exit code 0"
  else
    fail "Back at the main menu: exit code $status, expected 0"
  fi
fi
[[ -s $WORK/game/stderr ]] && fail "the game wrote to standard error: $(cat "$WORK/game/stderr")"

if ((failures)); then
  echo "pad e2e: $failures checks failed"
  exit 1
fi
echo "pad e2e: all checks passed"
