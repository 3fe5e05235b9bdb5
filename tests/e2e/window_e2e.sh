#!/usr/bin/env bash
# The window end to end: the real `snake` under Xvfb, typed at with xdotool,
# its window read back and compared pixel for pixel with what `snake-replay`
# draws for the same keys; F12's pictures; then its ways out: Esc (0), closing
# the window, Ctrl+Break, SIGTERM and SIGINT (255, also in the middle of a
# save), each recorded with --record and the recording replayed; a game
# recorded and replayed exactly; a recording cut by SIGKILL; the desktop's
# start, snake --user, row by row; --help, --version and the recordings
# refused at a records file; and no display at all (the BGI error, 1, also
# with an empty SDL_VIDEODRIVER, and no recording left); the one line it says
# without a sound device; and full screen on a laptop's screen under a window
# manager.
#
#   window_e2e.sh SNAKE SNAKE-REPLAY [WINDOW-PROBE]
#
# Installs Xvfb, xdotool and openbox (the window manager that full screen
# needs) with apt-get when they are missing. The probe is
# built with the game (tests/e2e/window_probe.cpp); by default it is looked
# for beside SNAKE.
set -uo pipefail

if (($# < 2)); then
  echo "usage: $0 SNAKE SNAKE-REPLAY [WINDOW-PROBE]" >&2
  exit 64
fi
SNAKE=$(realpath "$1")
REPLAY=$(realpath "$2")
PROBE=$(realpath "${3:-$(dirname "$SNAKE")/window-probe}")
# The window's title carries the game's version; the build passes it in.
TITLE=${SNAKE_WINDOW_TITLE:-Snake}

# The screen is fixed, so the window's place is known without the game's help:
# 640x480 at scale 2 fills 1280x960, which fits 1280x1024; no window manager
# means no decorations and the window is exactly that.
SCREEN=1280x1024x24
WINDOW_SIZE="1280 960"
SCALE=2
# Seconds to wait for a screen: start-up pause, crawl and wipes take about 6.
PATIENCE=40

bash "$(dirname "$0")/../../scripts/ensure-packages.sh" xvfb xdotool openbox || {
  echo "FAIL: cannot install Xvfb, xdotool and openbox" >&2
  exit 1
}

WORK=$(mktemp -d)
failures=0
XVFB_PID=
SNAKE_PID=
LAPTOP_PIDS=()

cleanup() {
  [[ -n $SNAKE_PID ]] && kill -KILL "$SNAKE_PID" 2>/dev/null
  for pid in "${LAPTOP_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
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
source "$(dirname "$0")/../hall/start_hall.sh"
start_xvfb "$SCREEN" "$WORK" || {
  fail "no X server for the window"
  exit 1
}

empty_records() { head -c 650 /dev/zero >"$1/records.txt"; }

# Right after a client of Xvfb dies, the next connection to it is sometimes
# reset. The probe, which tries again, takes that one, so that the next game
# started does not.
settle() { "$PROBE" find "no such window" 0 >/dev/null; }

# What snake-replay shows at the end of a script: NAME.png from NAME.keys.
mkdir -p "$WORK/replay"
empty_records "$WORK/replay"
expect_screen() {
  local name=$1
  shift
  printf '%s\n' "$@" >"$WORK/$name.keys"
  if ! (cd "$WORK/replay" && "$REPLAY" --final "$WORK/$name.png" "$WORK/$name.keys" \
    >"$WORK/$name.replay.out" 2>&1); then
    fail "snake-replay of $name: $(cat "$WORK/$name.replay.out")"
  fi
}

# The replay's keys come after generous waits, so that each one reaches the
# program where the window run's does: when it stands waiting for a key.
GAP="wait 400000"
expect_screen intro "$GAP" "shot $WORK/intro-shot.png"
expect_screen menu "$GAP" "key Enter"
expect_screen options "$GAP" "key Enter" "$GAP" "key Down" "$GAP" "key Enter"

# Starts the game in a fresh folder RUN with an empty records.txt (unless it
# has one already) and a home folder of its own, RUN/home, with the ARGS given;
# sets SNAKE_PID and WID. Its sound goes to RUN/sound.raw through SDL's disk
# audio driver (48000 16-bit samples a second, mono as the game asks for it).
start_snake() {
  local run=$1
  shift
  mkdir -p "$WORK/$run/home/.config"
  [[ -e $WORK/$run/records.txt ]] || empty_records "$WORK/$run"
  (cd "$WORK/$run" &&
    HOME="$WORK/$run/home" XDG_CONFIG_HOME="$WORK/$run/home/.config" \
      SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/$run/sound.raw" exec "$SNAKE" "$@" \
      >stdout 2>stderr) &
  SNAKE_PID=$!
  WID=$("$PROBE" find "$TITLE" 15) || {
    fail "$run: no window titled $TITLE"
    return 1
  }
  xdotool windowfocus --sync "$WID"
}

await() {
  local run=$1 screen=$2
  if "$PROBE" await "$WID" "$WORK/$screen.png" "$SCALE" 0 0 "$PATIENCE" "$WORK/$run-$screen"; then
    pass "$run: the window shows the replay's $screen screen"
  else
    fail "$run: the window does not show the replay's $screen screen (see $WORK/$run-$screen-*.png)"
    return 1
  fi
}

# Waits up to SECONDS for the game to end and checks its exit code.
expect_exit() {
  local run=$1 code=$2 seconds=$3
  for _ in $(seq $((seconds * 10))); do
    kill -0 "$SNAKE_PID" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$SNAKE_PID" 2>/dev/null; then
    fail "$run: still running after ${seconds} s"
    kill -KILL "$SNAKE_PID"
    wait "$SNAKE_PID" 2>/dev/null
    SNAKE_PID=
    settle
    return 1
  fi
  wait "$SNAKE_PID" 2>/dev/null
  local status=$?
  SNAKE_PID=
  settle
  if ((status == code)); then
    pass "$run: exit code $code"
  else
    fail "$run: exit code $status, expected $code"
  fi
}

# A run's recording replays in a fresh folder to the exit code CODE; the
# replay's last picture goes to RUN/replay/final.png.
replays_to() {
  local run=$1 recording=$2 code=$3
  mkdir -p "$WORK/$run/replay"
  empty_records "$WORK/$run/replay"
  if [[ ! -s $recording ]]; then
    fail "$run: no recording at $recording: $(ls -a "$WORK/$run")"
    return 1
  fi
  (cd "$WORK/$run/replay" && "$REPLAY" --final final.png "$recording" >out 2>err)
  local status=$?
  if ((status == code)); then
    pass "$run: its recording replays to exit code $code"
  else
    fail "$run: its recording replays to exit code $status, expected $code: $(cat "$WORK/$run/replay/err")"
    return 1
  fi
}

# 1. The screens and the sound, resizing, F12, and closing the window.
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

# 2. Esc in the main menu: the exit wipe, then 0.
if start_snake esc --record game.txt; then
  await esc intro && xdotool key Return && await esc menu && xdotool key Escape
  expect_exit "esc in the main menu" 0 10
  replays_to esc "$WORK/esc/game.txt" 0
  [[ -s $WORK/esc/stdout ]] && fail "esc: wrote to standard output: $(cat "$WORK/esc/stdout")"
fi

# 3. Ctrl+Break at the main menu's key wait: 255.
if start_snake break --record game.txt; then
  await break intro && xdotool key Return && await break menu && xdotool key ctrl+Pause
  expect_exit "ctrl+break" 255 5
  replays_to break "$WORK/break/game.txt" 255
fi

# 4. Signals stop the game at once, whatever it is doing (here: the start-up
# pause and the intro).
for signal in TERM INT; do
  if start_snake "sig$signal" --record game.txt; then
    sleep 0.5
    kill -"$signal" "$SNAKE_PID"
    expect_exit "SIG$signal" 255 3
    replays_to "sig$signal" "$WORK/sig$signal/game.txt" 0
  fi
done

# 5. A signal while the records are saved: the clearing's two saves (the
# backup, then the table) are typed ahead, and the signal is sent as soon as
# the first one shows. The game finishes the save in progress, starts no
# other, and stops with 255: each file holds a whole table, and no temporary
# is left.
head -c 650 /dev/urandom >"$WORK/old-records.txt"
mkdir -p "$WORK/replay-clear"
cp "$WORK/old-records.txt" "$WORK/replay-clear/records.txt"
printf 'key Enter\nkey Down\nkey Down\nkey Down\nkey Enter\nkey y\n' >"$WORK/clear.keys"
(cd "$WORK/replay-clear" && "$REPLAY" "$WORK/clear.keys" >/dev/null 2>&1)
for round in TERM-1 INT-1 TERM-2 INT-2 TERM-3 INT-3; do
  signal=${round%-*}
  run=save$round
  mkdir -p "$WORK/$run"
  cp "$WORK/old-records.txt" "$WORK/$run/records.txt"
  if start_snake "$run"; then
    xdotool key Return Down Down Down Return y
    moment=none
    for _ in $(seq 2000000); do
      if compgen -G "$WORK/$run/.records*.txt.*" >/dev/null; then
        moment="a temporary was there"
        break
      fi
      if [[ -e $WORK/$run/recordslast.txt ]]; then
        moment="the backup was there"
        break
      fi
    done
    kill -"$signal" "$SNAKE_PID"
    expect_exit "SIG$signal during a save ($moment)" 255 5
    records=$WORK/$run/records.txt
    if cmp -s "$records" "$WORK/old-records.txt" || cmp -s "$records" "$WORK/replay-clear/records.txt"; then
      pass "$run: records.txt holds the old table or the cleared one"
    else
      fail "$run: records.txt is torn: $(wc -c <"$records") bytes"
    fi
    if [[ -e $WORK/$run/recordslast.txt ]] && ! cmp -s "$WORK/$run/recordslast.txt" "$WORK/old-records.txt"; then
      fail "$run: recordslast.txt is torn"
    fi
    left=$(compgen -G "$WORK/$run/.records*" || true)
    [[ -z $left ]] && pass "$run: no temporary left" || fail "$run: temporaries left: $left"
  fi
done

# 6. A FIFO in place of records.txt: the main menu's load refuses it at once
# with run-time error 5, on standard output as the game always wrote it and on
# standard error for the desktop's journal.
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

# 7. A game played in the window replays exactly: steer to the food, eat it,
# bite the tail, enter a name; the replay of the recording shows what the
# window shows and leaves the same records.txt, byte for byte.
#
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

# 7b. With the hall of fame built (SNAKE_HALL, its snake-hall), the game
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
  if python3 -c 'import sys, urllib.request
sys.exit(urllib.request.urlopen(sys.argv[1], timeout=300).read(6) != b"GIF89a")' \
    "${hall_url}games/1.gif"; then
    pass "recorded: the hall shows the window's game as an animation"
  else
    fail "recorded: the hall has no animation of the window's game"
  fi
  kill -TERM "$HALL_PID"
  wait "$HALL_PID"
fi

# 8. A recording cut by SIGKILL leaves its temporary, a script that replays
# without error up to the cut.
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

# 9. The desktop's start, snake --user, one row of the table at a time: the
# player's folders by the XDG rules, a new game file per game, the newest
# kept, nothing written or removed without a display, a clear refusal without
# a home, a FIFO refused as the game refuses it, and a game cut by SIGKILL
# kept. Each row runs in a folder of its own, ROW; "@" in its environment
# stands for ROW, whose cwd/ the game is started in.
#
# name | environment | display | arrange | keys | exit code | checks
GAMES_KEPT=${SNAKE_GAMES_KEPT:-50}
user_rows=(
  "a first game|HOME=@/home|window||esc|0|table games=1 recorded"
  "the XDG folders|HOME=@/home XDG_DATA_HOME=@/data XDG_STATE_HOME=@/state|window||esc|0|table games=1 recorded"
  "relative XDG folders count for nothing|HOME=@/home XDG_DATA_HOME=data XDG_STATE_HOME=state|window||esc|0|table games=1 cwd-empty"
  "no display, started twice|HOME=@/home|none|old-games||1|games=2 old-kept"
  "no home, an absolute data home|XDG_DATA_HOME=@/data|window|||64|refused nothing-made"
  "a relative home|HOME=relhome|window|||64|refused nothing-made cwd-empty"
  "an empty home|HOME=|window|||64|refused nothing-made"
  "a records folder that cannot be made|HOME=@/home|window|blocked||74|cannot-make"
  "records.txt a FIFO|HOME=@/home|window|fifo|return|5|fifo-error"
  "a game killed, then the next one|HOME=@/home|window|killed|esc|0|games=2 cut-kept"
  "the newest $GAMES_KEPT games kept|HOME=@/home|window|many-games|esc|0|games=$GAMES_KEPT newest-kept"
  "two games at once|HOME=@/home|window||two|255|games=2 two-files"
)
# The folders a row's environment gives, as the game finds them.
row_folder() {
  local environment=$1 variable=$2 under=$3 home=
  local value
  for assignment in $environment; do
    [[ ${assignment%%=*} == HOME ]] && home=${assignment#*=}
    [[ ${assignment%%=*} == "$variable" ]] && value=${assignment#*=}
  done
  if [[ ${value:-} == /* ]]; then echo "$value/snake${4:-}"; else echo "$home/$under/snake${4:-}"; fi
}
# The files of games in a games folder, the newest last.
games_in() { find "$1" -maxdepth 1 -name '[0-9]*.txt' -printf '%f\n' 2>/dev/null | sort; }
# Starts snake --user in ROW/cwd with the row's environment; sets SNAKE_PID.
start_user() {
  local row=$1 display=$2
  shift 2
  local environment=(env -u HOME -u XDG_DATA_HOME -u XDG_STATE_HOME)
  [[ $display == none ]] && environment+=(-u DISPLAY -u WAYLAND_DISPLAY)
  environment+=(SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$row/config")
  for assignment in "$@"; do environment+=("${assignment//@/$row}"); done
  (cd "$row/cwd" && exec "${environment[@]}" "$SNAKE" --user >>"$row/stdout" 2>>"$row/stderr") &
  SNAKE_PID=$!
}
# A window of the game that is not WID already.
other_window() {
  for _ in $(seq 150); do
    for window in $(xdotool search --name "^${TITLE//./\\.}\$" 2>/dev/null); do
      [[ $window != "${1:-}" ]] && echo "$window" && return 0
    done
    sleep 0.1
  done
  return 1
}
row_number=0
for user_row in "${user_rows[@]}"; do
  IFS='|' read -r name environment display arrange keys code checks <<<"$user_row"
  row_number=$((row_number + 1))
  row=$WORK/user-$row_number
  run="user $row_number ($name)"
  mkdir -p "$row/cwd" "$row/config"
  # shellcheck disable=SC2086 # the assignments are words on purpose
  read -r -a assignments <<<"${environment//@/$row}"
  records=$(row_folder "${environment//@/$row}" XDG_DATA_HOME .local/share)
  games=$(row_folder "${environment//@/$row}" XDG_STATE_HOME .local/state /games)
  had_root_local=0
  [[ -e /.local ]] && had_root_local=1
  case $arrange in
    old-games | many-games)
      mkdir -p "$games"
      count=2
      [[ $arrange == many-games ]] && count=$((GAMES_KEPT + 5))
      for k in $(seq "$count"); do
        printf '# an earlier game\n' >"$games/$(date -d "2020-01-01 +$k hours" +%Y-%m-%dT%H-%M-%S)-$k.txt"
      done
      echo "the player's own" >"$games/notes.txt"
      games_in "$games" >"$row/before"
      ;;
    blocked)
      mkdir -p "$row/home"
      echo "in the way" >"$row/home/.local"
      ;;
    fifo)
      mkdir -p "$records"
      mkfifo "$records/records.txt"
      ;;
    killed)
      start_user "$row" window "${assignments[@]}"
      if WID=$("$PROBE" find "$TITLE" 15) && xdotool windowfocus --sync "$WID" && await "$run" intro; then
        killed_pid=$SNAKE_PID
        kill -KILL "$SNAKE_PID"
        expect_exit "$run, the first game killed" 137 5
      else
        fail "$run: the first game did not show its intro"
      fi
      ;;
  esac

  start_user "$row" "$display" "${assignments[@]}"
  case $keys in
    esc | return)
      if WID=$("$PROBE" find "$TITLE" 15) && xdotool windowfocus --sync "$WID" && await "$run" intro; then
        xdotool key Return
        [[ $keys == esc ]] && await "$run" menu && xdotool key Escape
      else
        fail "$run: no window with the intro"
      fi
      ;;
    two)
      first_pid=$SNAKE_PID
      first_window=$("$PROBE" find "$TITLE" 15)
      start_user "$row" "$display" "${assignments[@]}"
      second_pid=$SNAKE_PID
      if other_window "$first_window" >/dev/null; then
        sleep 1
        kill -TERM "$first_pid"
        SNAKE_PID=$first_pid
        expect_exit "$run, the first" 255 5
        kill -TERM "$second_pid"
        SNAKE_PID=$second_pid
      else
        fail "$run: no second window"
        kill -KILL "$first_pid"
      fi
      ;;
  esac
  expect_exit "$run" "$code" 15
  if [[ $display == none ]]; then
    start_user "$row" "$display" "${assignments[@]}"
    expect_exit "$run, the second start" "$code" 15
  fi

  for check in $checks; do
    case $check in
      table)
        cmp -s "$records/records.txt" <(head -c 650 /dev/zero) &&
          pass "$run: an empty records table in $records" ||
          fail "$run: no empty records table in $records: $(ls -la "$records" 2>&1)"
        ;;
      games=*)
        found=$(games_in "$games" | wc -l)
        ((found == ${check#games=})) && pass "$run: $found games in $games" ||
          fail "$run: $found games in $games, expected ${check#games=}: $(ls -a "$games" 2>&1)"
        ;;
      recorded)
        game=$games/$(games_in "$games" | tail -n 1)
        if grep -qx "records $(base64 -w0 "$records/records.txt")" "$game" &&
          [[ $(basename "$game") == 20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]-[0-5][0-9]-[0-5][0-9]-*.txt ]]; then
          pass "$run: $(basename "$game") holds the table the game began from"
          replays_to "user-$row_number" "$game" 0
        else
          fail "$run: the game file $game is not the game: $(head -c 300 "$game" 2>&1)"
        fi
        ;;
      old-kept)
        [[ $(games_in "$games") == "$(cat "$row/before")" && -s $games/notes.txt ]] &&
          [[ -z $(find "$games" -name '.*') ]] &&
          pass "$run: no game written, none removed" ||
          fail "$run: the games folder changed: $(ls -a "$games")"
        [[ $(cat "$row/stdout") == "BGI Error: Graphics not initialized (use InitGraph)"$'\n'"BGI Error: Graphics not initialized (use InitGraph)" ]] ||
          fail "$run: standard output is '$(cat "$row/stdout")'"
        ;;
      newest-kept)
        expected=$( (tail -n $((GAMES_KEPT - 1)) "$row/before"; games_in "$games" | tail -n 1) | sort)
        [[ $(games_in "$games") == "$expected" && -s $games/notes.txt ]] &&
          pass "$run: the newest $GAMES_KEPT games are kept, the oldest removed, the player's notes.txt left" ||
          fail "$run: the games folder holds $(games_in "$games" | head -n 3) ..."
        ;;
      cut-kept)
        cut=$(find "$games" -maxdepth 1 -name "*.cut-$killed_pid.txt" | head -n 1)
        if [[ -n $cut && -z $(find "$games" -name '.*') ]]; then
          pass "$run: the killed game is kept as $(basename "$cut")"
          replays_to "user-$row_number-cut" "$cut" 0
        else
          fail "$run: the killed game is not kept visibly: $(ls -a "$games")"
        fi
        ;;
      two-files)
        names=$(games_in "$games" | tr '\n' ' ')
        [[ $names == *-"$first_pid".txt* && $names == *-"$second_pid".txt* ]] &&
          pass "$run: each game has its own file: $names" ||
          fail "$run: the games are $names, not those of $first_pid and $second_pid"
        for game in $(games_in "$games"); do
          grep -q '^records ' "$games/$game" || fail "$run: $game has no records line"
        done
        ;;
      refused)
        grep -q "snake: --user: HOME is not set to an absolute folder" "$row/stderr" &&
          pass "$run: refused: $(cat "$row/stderr")" ||
          fail "$run: standard error is '$(cat "$row/stderr")'"
        ;;
      nothing-made)
        [[ -z $(find "$row" -mindepth 1 -not -path "$row/cwd" -not -path "$row/config" \
          -not -name stdout -not -name stderr) ]] || fail "$run: made $(find "$row" -mindepth 1)"
        ((had_root_local)) || [[ ! -e /.local ]] || {
          fail "$run: made /.local at the root"
          rm -rf /.local
        }
        ;;
      cwd-empty)
        [[ -z $(ls -A "$row/cwd") ]] && pass "$run: nothing made where it was started" ||
          fail "$run: made $(ls -A "$row/cwd") where it was started"
        ;;
      cannot-make)
        grep -q "^snake: cannot make the folder $row/home/.local" "$row/stderr" &&
          pass "$run: $(cat "$row/stderr")" || fail "$run: standard error is '$(cat "$row/stderr")'"
        ;;
      fifo-error)
        [[ $(cat "$row/stdout") == "Runtime error 005 at 0001:0001." ]] &&
          pass "$run: run-time error 5, as the game refuses a FIFO" ||
          fail "$run: standard output is '$(cat "$row/stdout")'"
        ;;
    esac
  done
done

# 9b. snake answers --help and --version without a window, and refuses a
# recording at a records file before the game starts, by name and as the
# same file, with a display or without.
mkdir -p "$WORK/refusals"
empty_records "$WORK/refusals"
ln "$WORK/refusals/records.txt" "$WORK/refusals/hard.txt"
ln -s records.txt "$WORK/refusals/link.txt"
# arguments | display | exit code | standard output starts | standard error starts
refusal_rows=(
  "--help|window|0|usage: snake [--record FILE|"
  "--version|none|0|snake |"
  "--bogus|window|64||snake: unknown option --bogus"
  "--record records.txt|window|64||snake: --record records.txt would write over records.txt"
  "--record records.txt|none|64||snake: --record records.txt would write over records.txt"
  "--record ./recordslast.txt|window|64||snake: --record ./recordslast.txt would write over recordslast.txt"
  "--record hard.txt|window|64||snake: --record hard.txt would write over records.txt"
  "--record link.txt|none|64||snake: --record link.txt would write over records.txt"
)
for refusal_row in "${refusal_rows[@]}"; do
  IFS='|' read -r arguments display code out err <<<"$refusal_row"
  read -r -a words <<<"$arguments"
  display_environment=()
  [[ $display == none ]] && display_environment=(-u DISPLAY -u WAYLAND_DISPLAY)
  (cd "$WORK/refusals" && timeout 20 env "${display_environment[@]}" "$SNAKE" "${words[@]}" \
    >stdout 2>stderr)
  status=$?
  if ((status == code)) && [[ $(cat "$WORK/refusals/stdout") == "$out"* ]] &&
    [[ $(cat "$WORK/refusals/stderr") == "$err"* ]] && [[ -n $out || ! -s $WORK/refusals/stdout ]] &&
    cmp -s "$WORK/refusals/records.txt" <(head -c 650 /dev/zero) &&
    [[ -z $(find "$WORK/refusals" -name '.*') && ! -e $WORK/refusals/recordslast.txt ]]; then
    pass "snake $arguments ($display): exit code $code, $(head -n 1 "$WORK/refusals/stdout" "$WORK/refusals/stderr" | grep -v '^==' | grep . | head -n 1)"
  else
    fail "snake $arguments ($display): exit code $status, stdout '$(head -c 200 "$WORK/refusals/stdout")', stderr '$(cat "$WORK/refusals/stderr")'"
  fi
done
settle

# 10. No display: the canvas does not open and the first drawing stops the game
# with the BGI error on standard output; standard error has one line, which
# names the drivers tried, and nothing from the libraries underneath (without
# a runtime folder Wayland's would complain about it).
# An empty SDL_VIDEODRIVER counts as unset: the same error, at once.
for runtime in none "$WORK" "none, SDL_VIDEODRIVER="; do
  mkdir -p "$WORK/nodisplay"
  empty_records "$WORK/nodisplay"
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
  [[ -z $(find "$WORK/nodisplay" -name '*game*') ]] ||
    fail "no display (runtime folder: $runtime): a recording was left: $(ls -a "$WORK/nodisplay")"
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

# 11. No sound device: the first tone finds none, the game says so once and
# plays on silently with SDL's audio closed (none of its threads runs).
# An empty ALSA configuration has no device on any machine; PulseAudio without
# a server fails before a device is looked for.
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

# 12. Full screen on a 1366x768 laptop screen, under a window manager: F11
# fills the screen's height, a 1024x768 picture in the middle with mixed
# pixels where its blocks meet; Shift+F11 gives whole numbers, the replay's
# picture pixel for pixel at 640x480 in the middle; F11 again, the window.
MAIN_DISPLAY=$DISPLAY
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$WORK/laptop-display" \
  2>"$WORK/laptop-xvfb.log" &
LAPTOP_PIDS+=($!)
for _ in $(seq 100); do
  [[ -s $WORK/laptop-display ]] && break
  sleep 0.1
done
DISPLAY=":$(head -n1 "$WORK/laptop-display")"
openbox >"$WORK/openbox.log" 2>&1 &
LAPTOP_PIDS+=($!)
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
DISPLAY=$MAIN_DISPLAY

if ((failures)); then
  echo "window e2e: $failures checks failed"
  exit 1
fi
echo "window e2e: all checks passed"
