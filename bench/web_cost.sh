#!/usr/bin/env bash
# What the page's two build options cost: C++ exceptions (the hand-overs
# unwind with them) and Asyncify (the waits yield to the browser). Builds the
# page and snake-replay under node with each combination, prints the sizes of
# snake.wasm and snake.js (raw and gzip -9), and times a long replay (a game
# at Normal running for 5 hours of game time) beside the native snake-replay.
# Only the build with both runs as a page; the others are built to be weighed.
# Run it after scripts/web.sh, which unpacks the zlib sources the page needs.
#
#   bench/web_cost.sh [NATIVE_SNAKE_REPLAY]    (default build/test/snake-replay)
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
native=${1:-$repo/build/test/snake-replay}
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'wait 1000000\nkey Space\nwait 1000000\nkey Enter\nwait 1000000\nkey Right\nwait 600000000\n' \
  >"$work/long.keys"
mkdir "$work/records"
head -c 650 /dev/zero >"$work/records/records.txt"

# The best of three runs, in CPU seconds of the whole process (user + system).
time_replay() {
  local best= seconds
  local TIMEFORMAT='%U %S'
  for _ in 1 2 3; do
    seconds=$( { time "$@" --dir "$work/records" "$work/long.keys" >/dev/null 2>/dev/null; } 2>&1 |
      awk '{ print $1 + $2 }')
    if [[ -z $best ]] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$seconds
    fi
  done
  echo "$best"
}

printf '%-28s %12s %12s %12s %12s %14s\n' build "wasm KB" "wasm gz KB" "js KB" "js gz KB" "replay CPU s"
for variant in "exceptions+asyncify ON ON" "exceptions ON OFF" "asyncify OFF ON" "neither OFF OFF"; do
  read -r name exceptions asyncify <<<"$variant"
  build="$work/build-$name"
  emcmake cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSNAKE_WEB_PAGE_DIR="$build/page" \
    -DSNAKE_ZLIB_SOURCE_DIR="$repo/build/zlib-src" -DSNAKE_WEB_EXCEPTIONS="$exceptions" \
    -DSNAKE_WEB_ASYNCIFY="$asyncify" >/dev/null 2>&1
  cmake --build "$build" -j6 --target snake-web snake-replay-node >/dev/null 2>"$work/build.log" || {
    cat "$work/build.log" >&2
    exit 1
  }
  sizes=$(for file in snake.wasm snake.js; do
    printf '%s %s ' "$(stat -c %s "$build/page/$file")" "$(gzip -9c "$build/page/$file" | wc -c)"
  done)
  read -r wasm wasmgz js jsgz <<<"$sizes"
  # Without exceptions the replay's end (an unwinding) aborts: no time for it.
  seconds="-"
  [[ $exceptions == ON ]] && seconds=$(time_replay node "$build/snake-replay-node.js")
  awk -v n="$name" -v a="$wasm" -v b="$wasmgz" -v c="$js" -v d="$jsgz" -v s="$seconds" \
    'BEGIN { printf "%-28s %12.1f %12.1f %12.1f %12.1f %14s\n", n, a/1000, b/1000, c/1000, d/1000, s }'
done
printf '%-28s %12s %12s %12s %12s %14s\n' "native snake-replay" - - - - "$(time_replay "$native")"
