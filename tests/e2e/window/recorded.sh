#!/usr/bin/env bash
# A game played in the window replays exactly: steer to the food, eat it,
# bite the tail, enter a name; the replay of the recording shows what the
# window shows and leaves the same records.txt, byte for byte. With the hall
# of fame built, a hall of the test's own then verifies the game.
source "$(dirname "$0")/harness.sh" "$@"

# The board's cells: column c, row r (from 1) have their middle, where the
# head's eye is, at canvas (132 + 15c, 92 + 15r).
board() { "$PROBE" cells "$WID" "$SCALE" 147 107 15 15 24 12; }
# "COLUMN ROW" of the first cell of the board showing the colour (hex digit).
cell_of() { awk -v want="$2" '{ i = index($0, want); if (i) { print i, NR; exit } }' <<<"$1"; }
opposite() {
  case $1 in Right) echo Left ;; Left) echo Right ;; Up) echo Down ;; Down) echo Up ;; esac
}
# The way to go from the head to the food: along the row first, then the
# column, never straight back.
way_to() {
  local heading=$1 hc=$2 hr=$3 fc=$4 fr=$5 along
  if ((hc != fc)); then
    along=$( ((fc > hc)) && echo Right || echo Left)
    if [[ $heading == "$(opposite "$along")" ]]; then
      ((fr >= hr)) && echo Down || echo Up
    else
      echo "$along"
    fi
  else
    along=$( ((fr > hr)) && echo Down || echo Up)
    [[ $heading == "$(opposite "$along")" ]] && echo Right || echo "$along"
  fi
}
# Steers the snake until the food it went for is gone (eaten); HEADING is
# left as the way the snake goes.
HEADING=Right
eat_once() {
  local b food head fc fr hc hr want moved_from=
  b=$(board)
  food=$(cell_of "$b" 6)
  [[ -n $food ]] || return 1
  read -r fc fr <<<"$food"
  for _ in $(seq 3000); do
    b=$(board) || return 1
    head=$(cell_of "$b" 4)
    [[ -n $head ]] || continue
    [[ $(cell_of "$b" 6) == "$food" ]] || return 0
    # After a turn, decide again only once the snake has taken it.
    [[ $head == "$moved_from" ]] && continue
    read -r hc hr <<<"$head"
    want=$(way_to "$HEADING" "$hc" "$hr" "$fc" "$fr")
    if [[ $want != "$HEADING" || -z $moved_from ]]; then
      xdotool key "$want"
      HEADING=$want
      moved_from=$head
    fi
  done
  return 1
}

if start_snake recorded --record game.txt; then
  await recorded intro && xdotool key Return && await recorded menu && xdotool key Return &&
    "$PROBE" still "$WID" 10 && {
    if eat_once; then
      pass "recorded: steered the snake to its food and ate it"
    else
      fail "recorded: the snake did not get to its food"
    fi
    # A bite of its own body: aside, back, and back across.
    case $HEADING in Left | Right) aside=Up ;; *) aside=Right ;; esac
    xdotool key "$aside" "$(opposite "$HEADING")" "$(opposite "$aside")"
    sleep 1
    "$PROBE" still "$WID" 20
    xdotool type --delay 60 Tester
    xdotool key Return
    sleep 1
    "$PROBE" still "$WID" 20
    # While the game still runs its recording is the temporary, a script
    # already; its replay must show what the window shows now.
    temporary=$(find "$WORK/recorded" -maxdepth 1 -name '.game.txt.*' | head -n1)
    if [[ -z $temporary ]]; then
      fail "recorded: no temporary of the recording while the game runs: $(ls -a "$WORK/recorded")"
    else
      cp "$temporary" "$WORK/recorded/so-far.txt"
      if replays_to recorded "$WORK/recorded/so-far.txt" 0; then
        cp "$WORK/recorded/replay/final.png" "$WORK/recorded-final.png"
        await recorded recorded-final
      fi
    fi
  }
  kill -TERM "$SNAKE_PID"
  expect_exit "recorded, SIGTERM" 255 5
  if cmp -s "$WORK/recorded/game.txt" "$WORK/recorded/so-far.txt"; then
    pass "recorded: SIGTERM gave the recording its name, every line in it"
  else
    fail "recorded: game.txt is not the recording as it stood: $(diff "$WORK/recorded/game.txt" "$WORK/recorded/so-far.txt" | head -5)"
  fi
  if grep -q Tester "$WORK/recorded/records.txt" &&
    cmp "$WORK/recorded/records.txt" "$WORK/recorded/replay/records.txt"; then
    pass "recorded: the replay's records.txt is the window's, byte for byte"
  else
    fail "recorded: records.txt differs between the window and the replay"
  fi
  [[ -n $(find "$WORK/recorded" -maxdepth 1 -name '.game.txt.*') ]] &&
    fail "recorded: a temporary is left beside game.txt"
fi

# With the hall of fame built (SNAKE_HALL, its snake-hall), the game
# recorded in the window goes to a hall of the test's own: the server replays
# it, credits the name typed in the window, and makes its animation.
if [[ -n ${SNAKE_HALL:-} && -s $WORK/recorded/game.txt ]]; then
  # A sanitized snake-replay reserves more address space than a replay may.
  memory=()
  [[ ${SNAKE_SANITIZED:-0} == 1 ]] && memory=(--replay-memory 0)
  start_hall "$SNAKE_HALL" "$WORK/hall" "${memory[@]}"
  hall_url=$HALL_URL
  if [[ -n $hall_url ]] &&
    "$SNAKE_HALL" submit "$hall_url" "$WORK/recorded/game.txt" >"$WORK/hall/out" 2>&1 &&
    grep -q "rank 1: Tester, " "$WORK/hall/out"; then
    pass "recorded: the hall of fame verifies the window's game: $(sed -n 2p "$WORK/hall/out")"
  else
    fail "recorded: the hall of fame did not take the window's game: $(cat "$WORK/hall/out" "$WORK/hall/err")"
  fi
  # The hall makes the animation in the background: 202 until it is made.
  if python3 -c 'import sys, time, urllib.request
for _ in range(600):
    with urllib.request.urlopen(sys.argv[1], timeout=60) as answer:
        if answer.status == 200:
            sys.exit(answer.read(6) != b"GIF89a")
    time.sleep(0.5)
sys.exit(1)' \
    "${hall_url}games/1.gif"; then
    pass "recorded: the hall shows the window's game as an animation"
  else
    fail "recorded: the hall has no animation of the window's game"
  fi
  kill -TERM "$HALL_PID"
  wait "$HALL_PID"
fi

finish
