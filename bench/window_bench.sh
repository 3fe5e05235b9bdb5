#!/usr/bin/env bash
# Figures for the window, each beside the same figure for the bare window
# (bench/bare_window.cpp: SDL and nothing of the game's), measured in the same
# run under Xvfb, printed as a table "figure | bare | snake | ratio":
#   - CPU share of the whole process (utime + stime from /proc/PID/stat, which
#     counts the threads that came and went), the X server's CPU share and
#     wake-ups a second (voluntary switches of the threads alive at the end),
#     in every state of the game, each beside the bare window doing the same
#     kind of work (waiting, or presenting an 8x8 cell at the same pace);
#   - resident memory, time to the first painted frame (XDamage, interleaved
#     runs) and key to screen (XDamage, 100 presses);
#   - the longest call into the audio device on the game's thread around a
#     tone (preloaded timer, SDL's disk audio driver);
#   - instructions per present (callgrind): the game's presents in a game
#     beside the bare window's 8x8 cell, and whole-frame presents of both.
# It prints figures and asserts nothing.
#
#   window_bench.sh BUILD_DIR   (with snake, snake-replay, window-probe,
#                                bare_window and libaudio_call_timer.so in it)
set -uo pipefail

BUILD=$(realpath "${1:?usage: $0 BUILD_DIR}")
SNAKE=$BUILD/snake
REPLAY=$BUILD/snake-replay
PROBE=$BUILD/window-probe
BARE=$BUILD/bare_window
TIMER=$BUILD/libaudio_call_timer.so
for program in "$SNAKE" "$REPLAY" "$PROBE" "$BARE" "$TIMER"; do
  [[ -e $program ]] || {
    echo "missing $program" >&2
    exit 1
  }
done

bash "$(dirname "$0")/../scripts/ensure-packages.sh" xvfb xdotool valgrind x11-xserver-utils || exit 1

WORK=$(mktemp -d)
XVFB_PID=
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill -KILL "$pid" 2>/dev/null; done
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

HZ=$(getconf CLK_TCK)
ticks() { awk '{ print $14 + $15 }' /proc/"$1"/stat 2>/dev/null || echo 0; }
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }'
}
rss_kb() { awk '/^VmRSS/ { print $2 }' /proc/"$1"/status; }

# Over SECONDS: sets CPU and XCPU (% of a core) and WAKE (a second).
measure() {
  local pid=$1 seconds=$2 t1 x1 s1 t2 x2 s2
  t1=$(ticks "$pid")
  x1=$(ticks "$XVFB_PID")
  s1=$(switches "$pid")
  sleep "$seconds"
  t2=$(ticks "$pid")
  x2=$(ticks "$XVFB_PID")
  s2=$(switches "$pid")
  CPU=$(awk -v d=$((t2 - t1)) -v t="$seconds" -v hz="$HZ" 'BEGIN { printf "%.2f", 100 * d / hz / t }')
  XCPU=$(awk -v d=$((x2 - x1)) -v t="$seconds" -v hz="$HZ" 'BEGIN { printf "%.2f", 100 * d / hz / t }')
  WAKE=$(awk -v d=$((s2 - s1)) -v t="$seconds" 'BEGIN { printf "%.1f", d / t }')
}

TABLE=$WORK/table
row() { # FIGURE BARE SNAKE [UNIT]
  awk -v f="$1" -v b="$2" -v s="$3" -v u="${4:-}" 'BEGIN {
    r = (b > 0) ? sprintf("%.2fx", s / b) : (s > 0 ? "-" : "1.00x")
    printf "| %s | %s%s | %s%s | %s |\n", f, b, u, s, u, r }' >>"$TABLE"
}
# The three figures of a state, the game's just measured beside the bare
# window's measured as KEY.
state_rows() { # NAME KEY
  row "$1: CPU" "${B_CPU[$2]}" "$CPU" "%"
  row "$1: X server CPU" "${B_XCPU[$2]}" "$XCPU" "%"
  row "$1: wake-ups/s" "${B_WAKE[$2]}" "$WAKE"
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

# The bare window in a mode, measured over SECONDS as KEY. All of these run
# before the game starts: a second window would take the game's focus.
declare -A B_CPU B_XCPU B_WAKE
bare() { # KEY SECONDS [ARGS]
  local key=$1 seconds=$2
  shift 2
  start "$BARE" "$@"
  WID=$("$PROBE" find Bare 10)
  xdotool windowfocus --sync "$WID"
  sleep 1
  measure "$PID" "$seconds"
  B_CPU[$key]=$CPU B_XCPU[$key]=$XCPU B_WAKE[$key]=$WAKE
  B_RSS=$(rss_kb "$PID")
  stop
}

launch_snake() {
  start "$SNAKE"
  SNAKE_PID=$PID
  WID=$("$PROBE" find Snake 20)
  xdotool windowfocus --sync "$WID"
}
await() { "$PROBE" await "$WID" "$1" 2 0 0 60 >/dev/null 2>&1 || echo "($1 did not show)"; }

echo "== states (each beside the bare window doing the same kind of work)"
bare idle-short 1.5
bare step33 1.0 --step 33
bare step17 1.2 --step 17
bare step300 10 --step 300
bare step99 10 --step 99
bare step36 10 --step 36
bare idle 10
# The opening pause: 1.97 s of waiting before the intro is drawn.
launch_snake
sleep 0.3
measure "$SNAKE_PID" 1.5
state_rows "opening pause (1.5 s; bare: idle)" idle-short
# The intro crawl: a step every 33 ms for about a second.
sleep 0.3
measure "$SNAKE_PID" 1.0
state_rows "intro crawl (1 s; bare: a cell every 33 ms)" step33
# The prompt after the intro, waiting for a key.
await intro.png
sleep 1
measure "$SNAKE_PID" 10
state_rows "intro prompt, waiting (10 s; bare: idle)" idle
xdotool key Return
await menu.png
sleep 1
measure "$SNAKE_PID" 10
state_rows "main menu, waiting (10 s; bare: idle)" idle
SNAKE_RSS=$(rss_kb "$SNAKE_PID")
row "resident memory at the menu" "$B_RSS" "$SNAKE_RSS" " kB"
# A wipe: a line every 3 ms for 1.44 s, shown once a display frame.
xdotool key Down Down Return
sleep 0.1
measure "$SNAKE_PID" 1.2
state_rows "screen wipe (1.2 s; bare: a cell every 17 ms)" step17
sleep 3
xdotool key Return
await menu.png
# The about chase: a move every 0.3 s until a key.
xdotool key Down Down Down Down Return
sleep 2
measure "$SNAKE_PID" 10
state_rows "about chase (10 s; bare: a cell every 300 ms)" step300
xdotool key Return
await menu.png
# A game at Normal: a step every 99 ms.
xdotool key Return
sleep 2.5
xdotool key Right
sleep 0.5
measure "$SNAKE_PID" 10
state_rows "game at Normal (10 s; bare: a cell every 99 ms)" step99
# Unfocused: the game stands still.
start "$BARE"
OTHER=$PID
OTHER_WID=$("$PROBE" find Bare 10)
xdotool windowfocus --sync "$OTHER_WID"
sleep 1
measure "$SNAKE_PID" 10
state_rows "game unfocused (10 s; bare: idle)" idle
kill -TERM "$OTHER"
wait "$OTHER" 2>/dev/null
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
measure "$SNAKE_PID" 10
state_rows "game at Very Hard (10 s; bare: a cell every 36 ms)" step36
stop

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
# Inclusive instructions in the present function per call, over the measured part.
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
callgrind() { # NAME PROGRAM [ARGS]
  local name=$1
  shift
  start valgrind --tool=callgrind --compress-strings=no --compress-pos=no \
    --callgrind-out-file="$WORK/$name.callgrind" "$@"
}
measured_part() { # PID SECONDS: counts zeroed, then dumped (to .1)
  callgrind_control -z "$1" >/dev/null 2>&1
  sleep "$2"
  callgrind_control -d "$1" >/dev/null 2>&1
}
BARE_PRESENT='Bare::Show\('
SNAKE_PRESENT='snake::Presenter::Present\('

callgrind bare-cell "$BARE" --step 99
WID=$("$PROBE" find Bare 60)
sleep 2
measured_part "$PID" 5
"$PROBE" close "$WID"
wait "$PID" 2>/dev/null
callgrind bare-whole "$BARE" --whole 99
WID=$("$PROBE" find Bare 60)
sleep 2
measured_part "$PID" 5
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
mv "$WORK/snake.callgrind.1" "$WORK/snake-game.callgrind"
# Whole frames: every Expose has the window drawn in full.
callgrind_control -z "$VALGRIND_PID" >/dev/null 2>&1
xdotool key Escape
sleep 2
for _ in $(seq 20); do
  xrefresh
  sleep 0.3
done
callgrind_control -d "$VALGRIND_PID" >/dev/null 2>&1
"$PROBE" close "$WID"
wait "$VALGRIND_PID" 2>/dev/null
row "instructions per present: game / an 8x8 cell" \
  "$(present_cost bare-cell.callgrind.1 "$BARE_PRESENT")" \
  "$(present_cost snake-game.callgrind "$SNAKE_PRESENT")"
row "instructions per present: whole frame" \
  "$(present_cost bare-whole.callgrind.1 "$BARE_PRESENT")" \
  "$(present_cost snake.callgrind.2 "$SNAKE_PRESENT")"

echo
echo "| figure | bare | snake | ratio |"
echo "|---|---|---|---|"
cat "$TABLE"
