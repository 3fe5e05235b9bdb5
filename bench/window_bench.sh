#!/usr/bin/env bash
# Figures for the window, each beside the same figure for the least window of
# ours (bench/sdl_minimal_window.cpp), measured in the same run under Xvfb:
#   - CPU share and wake-ups a second while the main menu waits for a key;
#   - CPU share while a game runs at "Normal" (the minimal window moves a cell
#     ten times a second instead);
#   - resident memory;
#   - time from start to the first painted frame;
#   - time from a key sent through XTest to the change on screen;
#   - instructions per presented frame (callgrind; repeatable).
# It prints figures and asserts nothing.
#
#   window_bench.sh BUILD_DIR      (with snake, snake-replay, window-probe and
#                                   sdl_minimal_window built in it)
set -uo pipefail

BUILD=$(realpath "${1:?usage: $0 BUILD_DIR}")
SNAKE=$BUILD/snake
REPLAY=$BUILD/snake-replay
PROBE=$BUILD/window-probe
MINIMAL=$BUILD/sdl_minimal_window
for program in "$SNAKE" "$REPLAY" "$PROBE" "$MINIMAL"; do
  [[ -x $program ]] || {
    echo "missing $program" >&2
    exit 1
  }
done

bash "$(dirname "$0")/../scripts/ensure-packages.sh" xvfb xdotool valgrind || exit 1

WORK=$(mktemp -d)
XVFB_PID=
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
XVFB_PID=$!
for _ in $(seq 100); do
  [[ -s $WORK/display ]] && break
  sleep 0.1
done
DISPLAY=":$(head -n1 "$WORK/display")"
export DISPLAY
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

head -c 650 /dev/zero >"$WORK/records.txt"
cd "$WORK" || exit 1
printf 'wait 400000\nshot intro-shot.png\n' >intro.keys
printf 'wait 400000\nkey Enter\n' >menu.keys
"$REPLAY" --final intro.png intro.keys 2>/dev/null
"$REPLAY" --final menu.png menu.keys 2>/dev/null

# CPU time in nanoseconds and voluntary context switches (each one a wake-up
# after a wait), summed over all threads of the process.
cpu_ns() {
  local total=0 run rest f
  for f in /proc/"$1"/task/*/schedstat; do
    read -r run rest <"$f" 2>/dev/null && total=$((total + run))
  done
  echo "$total"
}
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { s += $2 } END { print s }'
}
rss_kb() { awk '/^VmRSS/ { print $2 }' /proc/"$1"/status; }

# utime + stime in clock ticks, the coarse figure that ps and top show.
cpu_ticks() { awk '{ print $14 + $15 }' /proc/"$1"/stat; }

# "CPU% (ticks) wakeups/s" over SECONDS.
measure() {
  local pid=$1 seconds=$2
  local c1 s1 t1 c2 s2 t2
  c1=$(cpu_ns "$pid")
  s1=$(switches "$pid")
  t1=$(cpu_ticks "$pid")
  sleep "$seconds"
  c2=$(cpu_ns "$pid")
  s2=$(switches "$pid")
  t2=$(cpu_ticks "$pid")
  awk -v c=$((c2 - c1)) -v s=$((s2 - s1)) -v k=$((t2 - t1)) -v t="$seconds" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.2f%% of a core (%d ticks of 1/%d s), %.1f wake-ups/s", c / (t * 1e7), k, hz, s / t }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

start() {
  "$@" >/dev/null 2>&1 &
  PIDS+=($!)
  PID=$!
}

# The game at its main menu, waiting for a key; sets PID and WID.
snake_at_menu() {
  start "$@"
  WID=$("$PROBE" find Snake 60)
  xdotool windowfocus --sync "$WID"
  "$PROBE" await "$WID" intro.png 2 0 0 120 || echo "(the intro did not show)"
  xdotool key Return
  "$PROBE" await "$WID" menu.png 2 0 0 120 || echo "(the main menu did not show)"
}

# Right after a client of Xvfb dies, the next connection to it is sometimes
# reset; the probe, which tries again, takes that one.
stop() {
  kill -TERM "$PID" 2>/dev/null
  wait "$PID" 2>/dev/null
  "$PROBE" find "no such window" 0 >/dev/null
}

echo "== idle: waiting for a key (5 s)"
snake_at_menu "$SNAKE"
sleep 1
echo "snake (main menu):  $(measure "$PID" 5), VmRSS $(rss_kb "$PID") kB"
# Polled in the part of the window that changes, so that a read is quick.
echo "snake key to screen (main menu Down): $("$PROBE" key-latency "$WID" Down 24 536 78 226 120)"
stop
start "$MINIMAL"
WID=$("$PROBE" find Minimal 10)
sleep 1
echo "minimal window:     $(measure "$PID" 5), VmRSS $(rss_kb "$PID") kB"
echo "minimal key to screen: $("$PROBE" key-latency "$WID" space 24 600 400 80 80)"
stop

echo "== running: a game at Normal, a cell moved ten times a second (10 s)"
snake_at_menu "$SNAKE"
xdotool key Return
sleep 2.5
xdotool key Right
sleep 1
echo "snake (game):       $(measure "$PID" 10), VmRSS $(rss_kb "$PID") kB"
stop
start "$MINIMAL" --animate
"$PROBE" find Minimal 10 >/dev/null
sleep 1
echo "minimal --animate:  $(measure "$PID" 10), VmRSS $(rss_kb "$PID") kB"
stop

echo "== start to the first painted frame (median of 7)"
first_frames() {
  for _ in $(seq 7); do
    "$PROBE" first-frame "$@"
    "$PROBE" find "no such window" 0 >/dev/null
  done | median
}
echo "snake:   $(first_frames Snake "$SNAKE") ms"
echo "minimal: $(first_frames Minimal "$MINIMAL") ms"

# Instructions of the presents (inclusive of SDL and Xlib) and of the whole
# process, over the game's running time only.
frame_cost() {
  awk '
    /^cfn=/ { callee = substr($0, 5) }
    /^calls=/ {
      split($1, n, "=")
      getline
      if (callee ~ /snake::Presenter::Present\(/) { calls += n[2]; ir += $2 }
    }
    /^summary:/ { total = $2 }
    END {
      if (calls == 0) { print "no presents"; exit }
      printf "%d presents, %.0f instructions each in Present, %.0f in all per present", calls, ir / calls, total / calls
    }' "$1"
}

echo "== instructions per presented frame (callgrind, 5 s of running)"
callgrind() {
  start valgrind --tool=callgrind --compress-strings=no --compress-pos=no \
    --callgrind-out-file="$WORK/$1.callgrind" "${@:2}"
}
# The counts are zeroed when the measured part begins and dumped (to .1) when it ends.
measured_part() {
  callgrind_control -z "$1" >/dev/null
  sleep 5
  callgrind_control -d "$1" >/dev/null
}
callgrind snake "$SNAKE"
VALGRIND_PID=$PID
WID=$("$PROBE" find Snake 120)
xdotool windowfocus --sync "$WID"
"$PROBE" await "$WID" intro.png 2 0 0 120 >/dev/null
xdotool key Return
"$PROBE" await "$WID" menu.png 2 0 0 120 >/dev/null
xdotool key Return
sleep 4
xdotool key Right
sleep 1
measured_part "$VALGRIND_PID"
"$PROBE" close "$WID"
wait "$VALGRIND_PID" 2>/dev/null
echo "snake (game):      $(frame_cost "$WORK/snake.callgrind.1")"

callgrind minimal "$MINIMAL" --animate
VALGRIND_PID=$PID
WID=$("$PROBE" find Minimal 120)
sleep 2
measured_part "$VALGRIND_PID"
"$PROBE" close "$WID"
wait "$VALGRIND_PID" 2>/dev/null
echo "minimal --animate: $(frame_cost "$WORK/minimal.callgrind.1")"
