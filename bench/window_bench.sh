#!/usr/bin/env bash
# Figures for the window, each beside the same figure for the bare window
# (bench/bare_window.cpp: SDL and nothing of the game's), measured in the same
# run under Xvfb, printed as a table "figure | bare | snake | ratio":
#   - CPU share of the whole process, all its threads (the scheduler's
#     nanosecond counters, bench/tools/cpu_meter.cpp), the X server's CPU
#     share and wake-ups a second, in every state of the game. Each is beside
#     the bare window doing the same work: waiting, stepping a snake at the
#     game's rate, or wiping a row every 3 ms, painted and presented once a
#     display frame. The two take turns in windows of a few seconds (each
#     stands still while the other has the focus, as the game does), and each
#     figure sums all its turns;
#   - resident memory, time to the first painted frame (XDamage, interleaved
#     runs) and key to screen (XDamage, 120 presses);
#   - the longest call into the audio device on the game's thread around a
#     tone (preloaded timer, SDL's disk audio driver);
#   - instructions per present (callgrind): a game step's present beside the
#     bare window's present of the same changed areas, and of one 8x8 cell;
#     a whole frame (an expose) counted over the whole process, per frame
#     sent; and in full screen on a 1366x768 screen, a step's present with
#     the sharp scale and one with whole numbers, each beside the bare
#     window's present of the same areas at its whole number there, 1.
# It prints figures and asserts nothing.
#
#   window_bench.sh BUILD_DIR [SNAKE]
#     BUILD_DIR holds snake, snake-replay, window-probe, bare_window, cpu_meter
#     and libaudio_call_timer.so; SNAKE is the game to measure (BUILD_DIR's by
#     default), so that another build of it reads against the same bare window.
#   WINDOW_BENCH_KEEP=DIR keeps the callgrind profiles there, to look into.
set -uo pipefail

BUILD=$(realpath "${1:?usage: $0 BUILD_DIR [SNAKE]}")
SNAKE=$(realpath "${2:-$BUILD/snake}")
REPLAY=$BUILD/snake-replay
PROBE=$BUILD/window-probe
BARE=$BUILD/bare_window
METER=$BUILD/cpu_meter
TIMER=$BUILD/libaudio_call_timer.so
for program in "$SNAKE" "$REPLAY" "$PROBE" "$BARE" "$METER" "$TIMER"; do
  [[ -e $program ]] || {
    echo "missing $program" >&2
    exit 1
  }
done

bash "$(dirname "$0")/../scripts/ensure-packages.sh" xvfb xdotool valgrind x11-xserver-utils openbox ||
  exit 1

WORK=$(mktemp -d)
XVFB_PID=
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  [[ -n ${WINDOW_BENCH_KEEP:-} ]] && mkdir -p "$WINDOW_BENCH_KEEP" &&
    cp "$WORK"/*.callgrind* "$WINDOW_BENCH_KEEP"/ 2>/dev/null
  [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

source "$(dirname "$0")/../tests/e2e/xvfb.sh"
start_xvfb 1280x1024x24 "$WORK" || exit 1

head -c 650 /dev/zero >"$WORK/records.txt"
cd "$WORK" || exit 1
printf 'wait 400000\nshot intro.png\nkey Enter\nwait 400000\nshot menu.png\n' >screens.keys
"$REPLAY" screens.keys >/dev/null 2>&1

rss_kb() { awk '/^VmRSS/ { print $2 }' /proc/"$1"/status; }

# Each figure's sums over its turns: CPU nanoseconds of the program and of the
# X server, the program's wake-ups, and the milliseconds measured.
declare -A NS XNS WAKES MS
# measure KEY SECONDS PID: one turn of PID (and the X server) for KEY.
measure() {
  local key=$1 seconds=$2 pid=$3 line cpu x wakes
  line=$("$METER" "$seconds" "$pid" "$XVFB_PID" | tr '\n' ' ')
  read -r _ cpu wakes _ x _ <<<"$line"
  NS[$key]=$((${NS[$key]:-0} + cpu))
  XNS[$key]=$((${XNS[$key]:-0} + x))
  WAKES[$key]=$((${WAKES[$key]:-0} + wakes))
  MS[$key]=$((${MS[$key]:-0} + $(awk -v s="$seconds" 'BEGIN { printf "%d", s * 1000 }')))
}
share() { awk -v n="${1:-0}" -v ms="${2:-1}" 'BEGIN { printf "%.3f", n / (ms * 1e4) }'; }
rate() { awk -v n="${1:-0}" -v ms="${2:-1}" 'BEGIN { printf "%.1f", n * 1000 / ms }'; }

TABLE=$WORK/table
row() { # FIGURE BARE SNAKE [UNIT]
  awk -v f="$1" -v b="$2" -v s="$3" -v u="${4:-}" 'BEGIN {
    r = (b > 0) ? sprintf("%.2fx", s / b) : (s > 0 ? "-" : "1.00x")
    printf "| %s | %s%s | %s%s | %s |\n", f, b, u, s, u, r }' >>"$TABLE"
}
# The three figures of a state: the game's turns as KEY, the bare window's as
# BARE_KEY.
state_rows() { # NAME KEY BARE_KEY
  local s=$2 b=$3
  row "$1: CPU" "$(share "${NS[$b]:-0}" "${MS[$b]:-1}")" "$(share "${NS[$s]:-0}" "${MS[$s]:-1}")" "%"
  row "$1: X server CPU" "$(share "${XNS[$b]:-0}" "${MS[$b]:-1}")" \
    "$(share "${XNS[$s]:-0}" "${MS[$s]:-1}")" "%"
  row "$1: wake-ups/s" "$(rate "${WAKES[$b]:-0}" "${MS[$b]:-1}")" \
    "$(rate "${WAKES[$s]:-0}" "${MS[$s]:-1}")"
}

start() {
  "$@" >/dev/null 2>&1 &
  PID=$!
  PIDS+=("$PID")
}
# Right after a client of Xvfb dies, the next connection to it is sometimes
# reset; the probe, which tries again, takes that one.
stop() {
  kill -TERM "$PID" 2>/dev/null
  wait "$PID" 2>/dev/null
  "$PROBE" find "no such window" 0 >/dev/null
}
focus() { # WID: the focus to it, and a moment for the change to settle
  xdotool windowfocus --sync "$1"
  sleep 0.4
}

# The bare windows, one for each kind of work, all waiting unfocused until
# their turns: BARE_PID[MODE] and BARE_WID[MODE].
declare -A BARE_PID BARE_WID
bare_window() { # MODE [ARGS]
  local mode=$1
  shift
  start "$BARE" "$@"
  BARE_PID[$mode]=$PID
  BARE_WID[$mode]=$("$PROBE" find "Bare${*:+ $*}" 10)
}
bare_window idle
bare_window step33 --step 33
bare_window wipe --wipe
bare_window step300 --step 300
bare_window step99 --step 99
bare_window step36 --step 36
B_RSS=$(rss_kb "${BARE_PID[idle]}")

# Turns of the game (focused, for SECONDS) and of a bare window, ROUNDS times.
turns() { # KEY MODE ROUNDS SECONDS
  local key=$1 mode=$2 rounds=$3 seconds=$4
  for _ in $(seq "$rounds"); do
    focus "$WID"
    measure "$key" "$seconds" "$SNAKE_PID"
    focus "${BARE_WID[$mode]}"
    measure "bare-$mode" "$seconds" "${BARE_PID[$mode]}"
  done
  focus "$WID"
}

launch_snake() {
  start "$SNAKE"
  SNAKE_PID=$PID
  WID=$("$PROBE" find Snake 20)
  xdotool windowfocus --sync "$WID"
}
await() { "$PROBE" await "$WID" "$1" 2 0 0 60 >/dev/null 2>&1 || echo "($1 did not show)"; }

echo "== states (each beside the bare window doing the same kind of work)"
# The opening pause: 1.97 s of waiting before the intro is drawn.
launch_snake
sleep 0.3
measure pause 1.5 "$SNAKE_PID"
# The intro crawl: a step every 33 ms for about a second.
sleep 0.3
measure crawl 1.0 "$SNAKE_PID"
for _ in 1 2; do
  focus "${BARE_WID[step33]}"
  measure bare-step33 1.0 "${BARE_PID[step33]}"
done
focus "$WID"
await intro.png
# The prompt after the intro, waiting for a key.
turns prompt idle 3 3
xdotool key Return
await menu.png
turns menu idle 3 3
SNAKE_RSS=$(rss_kb "$SNAKE_PID")
# Wipes, a line every 3 ms for 1.44 s, shown once a display frame: into the
# options screen and back to the main menu, measured inside each wipe.
for _ in 1 2 3; do
  for keys in "Down Return" "Up Return"; do
    focus "$WID"
    # shellcheck disable=SC2086
    xdotool key $keys
    sleep 0.1
    measure wipe 1.2 "$SNAKE_PID"
    sleep 2
    focus "${BARE_WID[wipe]}"
    measure bare-wipe 1.2 "${BARE_PID[wipe]}"
  done
done
focus "$WID"
await menu.png
# The about chase: a move every 0.3 s until a key.
xdotool key Down Down Down Down Return
sleep 2
turns about step300 2 5
xdotool key Return
await menu.png
# A game at Normal: a step every 99 ms.
xdotool key Return
sleep 2.5
xdotool key Right
sleep 0.5
turns normal step99 4 5
# Unfocused: the game stands still.
focus "${BARE_WID[idle]}"
measure unfocused 5 "$SNAKE_PID"
focus "$WID"
PID=$SNAKE_PID
stop

# Very Hard: chosen in the options, a step every 36 ms.
launch_snake
await intro.png
xdotool key Return
await menu.png
xdotool key Down Return
sleep 3
xdotool key Return Up Return
sleep 3
xdotool key Return
sleep 2.5
xdotool key Right
sleep 0.5
turns veryhard step36 4 5
PID=$SNAKE_PID
stop

state_rows "opening pause (1.5 s; bare: idle)" pause bare-idle
state_rows "intro crawl (1 s; bare: a step every 33 ms)" crawl bare-step33
state_rows "intro prompt, waiting (9 s; bare: idle)" prompt bare-idle
state_rows "main menu, waiting (9 s; bare: idle)" menu bare-idle
row "resident memory at the menu" "$B_RSS" "$SNAKE_RSS" " kB"
state_rows "screen wipe (6 wipes, 7.2 s; bare: a row due every 3 ms, painted and presented once a frame)" wipe bare-wipe
state_rows "about chase (10 s; bare: a step every 300 ms)" about bare-step300
state_rows "game at Normal (20 s; bare: a step every 99 ms)" normal bare-step99
state_rows "game unfocused (5 s; bare: idle)" unfocused bare-idle
state_rows "game at Very Hard (20 s; bare: a step every 36 ms)" veryhard bare-step36
for mode in "${!BARE_PID[@]}"; do kill -TERM "${BARE_PID[$mode]}" 2>/dev/null; done
for mode in "${!BARE_PID[@]}"; do wait "${BARE_PID[$mode]}" 2>/dev/null; done
"$PROBE" find "no such window" 0 >/dev/null

echo "== first frame and key to screen"
first_frames() { # TITLE PROGRAM
  "$PROBE" first-frame "$@" 2>/dev/null
  "$PROBE" find "no such window" 0 >/dev/null
}
: >bare.frames
: >snake.frames
for _ in $(seq 15); do
  first_frames Bare "$BARE" >>bare.frames
  first_frames Snake "$SNAKE" >>snake.frames
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
row "start to first frame, median of 15 (XDamage)" "$(median bare.frames)" "$(median snake.frames)" " ms"

start "$BARE"
WID=$("$PROBE" find Bare 10)
xdotool windowfocus --sync "$WID"
sleep 1
read -r b_median b_p90 b_max < <("$PROBE" key-latency "$WID" space 120)
stop
launch_snake
await intro.png
xdotool key Return
await menu.png
sleep 0.5
# Down moves the menu's highlight every time, round and round.
read -r s_median s_p90 s_max < <("$PROBE" key-latency "$WID" Down 120)
PID=$SNAKE_PID
stop
row "key to screen, median of 120 (XDamage)" "$b_median" "$s_median" " ms"
row "key to screen, 90th percentile" "$b_p90" "$s_p90" " ms"
row "key to screen, longest" "$b_max" "$s_max" " ms"

echo "== the audio device around the intro's tone"
# The game thread's longest call into the audio device; the speaker's own
# thread's longest, for where the time went.
: >audio.times
(AUDIO_CALL_TIMES=$WORK/audio.times SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
  LD_PRELOAD=$TIMER exec "$SNAKE" >/dev/null 2>&1) &
PID=$!
PIDS+=("$PID")
"$PROBE" find Snake 20 >/dev/null
sleep 5
stop
longest() { awk -v t="$1" '$1 == t && $3 > m { m = $3; n = $2 } END { printf "%.2f ms (%s)", m, n ? n : "no call" }' audio.times; }
echo "game thread: longest call $(longest game); speaker thread: longest call $(longest other)"
GAME_STALL=$(awk '$1 == "game" && $3 > m { m = $3 } END { printf "%.2f", m }' audio.times)
row "longest wait of the game's thread on the audio device, intro tone" 0 "$GAME_STALL" " ms"

echo "== instructions per present (callgrind)"
# Inclusive instructions per call of the functions matching PATTERN, over the
# measured part.
present_cost() { # FILE FUNCTION-PATTERN
  awk -v pattern="$2" '
    /^cfn=/ { callee = substr($0, 5) }
    /^calls=/ {
      split($1, n, "=")
      getline
      if (callee ~ pattern) { calls += n[2]; ir += $2 }
    }
    END { if (calls == 0) print 0; else printf "%.0f\n", ir / calls }' "$1"
}
# All the instructions of the measured part, per frame sent to the screen.
process_cost() { # FILE
  awk '
    /^cfn=/ { callee = substr($0, 5) }
    /^calls=/ { split($1, n, "="); if (callee ~ /^SDL_UpdateWindowSurfaceRects$/) frames += n[2] }
    /^(summary|totals):/ { total = $2 }
    END { if (frames == 0) print 0; else printf "%.0f\n", total / frames }' "$1"
}
callgrind() { # NAME PROGRAM [ARGS]
  local name=$1
  shift
  start valgrind --tool=callgrind --compress-strings=no --compress-pos=no \
    --callgrind-out-file="$WORK/$name.callgrind" "$@"
}
measured_part() { # PID SECONDS: counts zeroed, then dumped (to .1, .2, ...)
  callgrind_control -z "$1" >/dev/null 2>&1
  sleep "$2"
  callgrind_control -d "$1" >/dev/null 2>&1
}
# Whole frames: every expose has the window drawn in full and sent.
exposes() { # PID
  callgrind_control -z "$1" >/dev/null 2>&1
  for _ in $(seq 20); do
    xrefresh
    sleep 0.3
  done
  callgrind_control -d "$1" >/dev/null 2>&1
}
BARE_PRESENT='Bare<[0-9]+>::Present\('
SNAKE_PRESENT='snake::Presenter::Present\('

for mode in step cell; do
  callgrind "bare-$mode" "$BARE" "--$mode" 99
  WID=$("$PROBE" find "Bare --$mode 99" 60)
  xdotool windowfocus --sync "$WID"
  sleep 2
  measured_part "$PID" 5
  "$PROBE" close "$WID"
  wait "$PID" 2>/dev/null
done
callgrind bare-idle "$BARE"
WID=$("$PROBE" find Bare 60)
xdotool windowfocus --sync "$WID"
sleep 2
exposes "$PID"
"$PROBE" close "$WID"
wait "$PID" 2>/dev/null

callgrind snake "$SNAKE"
VALGRIND_PID=$PID
WID=$("$PROBE" find Snake 120)
xdotool windowfocus --sync "$WID"
await intro.png
xdotool key Return
await menu.png
xdotool key Return
sleep 4
xdotool key Right
sleep 1
measured_part "$VALGRIND_PID" 5
xdotool key Escape
sleep 2
exposes "$VALGRIND_PID"
"$PROBE" close "$WID"
wait "$VALGRIND_PID" 2>/dev/null
GAME_PRESENT=$(present_cost snake.callgrind.1 "$SNAKE_PRESENT")
row "instructions per present: a game step / the same changed areas" \
  "$(present_cost bare-step.callgrind.1 "$BARE_PRESENT")" "$GAME_PRESENT"
row "instructions per present: a game step / one 8x8 cell" \
  "$(present_cost bare-cell.callgrind.1 "$BARE_PRESENT")" "$GAME_PRESENT"
row "instructions per whole frame (an expose), all of the process" \
  "$(process_cost bare-idle.callgrind.1)" "$(process_cost snake.callgrind.2)"

# Full screen on a laptop's 1366x768, under a window manager: F11 fills the
# screen's height (sharp), Shift+F11 keeps to whole numbers.
kill "$XVFB_PID" 2>/dev/null
wait "$XVFB_PID" 2>/dev/null
XVFB_PID=
mkdir "$WORK/laptop"
start_xvfb 1366x768x24 "$WORK/laptop" || exit 1
start openbox
sleep 1
callgrind bare-laptop "$BARE" --scale 1 --full-screen --step 99
WID=$("$PROBE" find "Bare --scale 1 --full-screen --step 99" 60)
xdotool windowfocus --sync "$WID"
sleep 2
measured_part "$PID" 5
"$PROBE" close "$WID"
wait "$PID" 2>/dev/null
callgrind laptop "$SNAKE"
VALGRIND_PID=$PID
WID=$("$PROBE" find Snake 120)
xdotool windowfocus --sync "$WID"
"$PROBE" await "$WID" intro.png 1 0 0 60 >/dev/null 2>&1
xdotool key Return
"$PROBE" await "$WID" menu.png 1 0 0 60 >/dev/null 2>&1
xdotool key F11
sleep 2
xdotool key Return
sleep 4
xdotool key Right
sleep 1
measured_part "$VALGRIND_PID" 5
xdotool key shift+F11
sleep 1
measured_part "$VALGRIND_PID" 5
"$PROBE" close "$WID"
wait "$VALGRIND_PID" 2>/dev/null
BARE_LAPTOP=$(present_cost bare-laptop.callgrind.1 "$BARE_PRESENT")
row "full screen 1366x768, a game step's present: sharp (snake) / whole numbers (bare)" \
  "$BARE_LAPTOP" "$(present_cost laptop.callgrind.1 "$SNAKE_PRESENT")"
row "full screen 1366x768, a game step's present: whole numbers (both)" \
  "$BARE_LAPTOP" "$(present_cost laptop.callgrind.2 "$SNAKE_PRESENT")"

echo
echo "| figure | bare | snake | ratio |"
echo "|---|---|---|---|"
cat "$TABLE"
