# shellcheck shell=bash
# The window end to end: the real `snake` under Xvfb, typed at with xdotool,
# its window read back and compared pixel for pixel with what `snake-replay`
# draws for the same keys. Each file beside this one is a section of it, and
# a test of its own (tests/CMakeLists.txt), so that the sections run side by
# side and a failure names its section:
#
#   screens     the screens and the sound, resizing, F12, closing the window
#   esc         Esc in the main menu: 0
#   break       Ctrl+Break: 255
#   signals     SIGTERM and SIGINT: 255, at once
#   save        a signal in the middle of a save: no torn file
#   fifo        a FIFO as records.txt: run-time error 5
#   recorded    a game recorded and replayed exactly, and verified by a hall
#   killed      a recording cut by SIGKILL
#   user        the desktop's start, snake --user, row by row
#   refusals    --help, --version and the recordings refused at a records file
#   no_display  no display at all: the BGI error, 1, and no recording left
#   silent      the one line it says without a sound device
#   laptop      full screen on a laptop's screen under a window manager
#   play        scripts/play.sh as a new player runs it: a quiet build, a game
#   watch       snake --watch: the replay's pictures paused, the pace, the end
#
# A section sources this harness first and calls `finish` last:
#
#   SECTION.sh SNAKE SNAKE-REPLAY [WINDOW-PROBE]
#
# It gets a scratch folder of its own ($WORK, kept when a check fails), a
# home in it, and an Xvfb display of its own, whose screen is WINDOW_SCREEN
# when the section sets that before sourcing. The probe is built with the
# game (tests/e2e/window_probe.cpp); by default it is looked for beside
# SNAKE. Installs Xvfb, xdotool and openbox (the window manager that full
# screen needs) with apt-get when they are missing.
set -uo pipefail

SECTION=$(basename "$0" .sh)
if (($# < 2)); then
  echo "usage: $0 SNAKE SNAKE-REPLAY [WINDOW-PROBE]" >&2
  exit 64
fi
SNAKE=$(realpath "$1")
REPLAY=$(realpath "$2")
PROBE=$(realpath "${3:-$(dirname "$SNAKE")/window-probe}")
HARNESS=$(dirname "${BASH_SOURCE[0]}")
# The window's title carries the game's version; the build passes it in.
TITLE=${SNAKE_WINDOW_TITLE:-Snake}

# The screen is fixed, so the window's place is known without the game's help:
# 640x480 at scale 2 fills 1280x960, which fits 1280x1024; no window manager
# means no decorations and the window is exactly that.
SCREEN=${WINDOW_SCREEN:-1280x1024x24}
WINDOW_SIZE="1280 960"
SCALE=2
# Seconds to wait for a screen: start-up pause, crawl and wipes take about 6.
PATIENCE=40

bash "$HARNESS/../../../scripts/ensure-packages.sh" xvfb xdotool openbox || {
  echo "FAIL: cannot install Xvfb, xdotool and openbox" >&2
  exit 1
}

WORK=$(mktemp -d)
# What the tools around the game (xdotool, openbox) keep, they keep here.
export HOME=$WORK/home
mkdir -p "$HOME"
failures=0
XVFB_PID=
SNAKE_PID=
# Other programs that the section started and that must not outlive it.
HELPER_PIDS=()

cleanup() {
  [[ -n $SNAKE_PID ]] && kill -KILL "$SNAKE_PID" 2>/dev/null
  for pid in "${HELPER_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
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

# The section's verdict, its exit code.
finish() {
  if ((failures)); then
    echo "window $SECTION: $failures checks failed"
    exit 1
  fi
  echo "window $SECTION: all checks passed"
  exit 0
}

source "$HARNESS/../xvfb.sh"
source "$HARNESS/../../hall/start_hall.sh"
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
