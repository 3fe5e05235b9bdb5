#!/usr/bin/env bash
# Installs what the game needs to build (when it is missing), builds it and
# snake-replay in build/play, and starts the game in the current directory,
# which gets an empty records table (records.txt, 650 zero bytes) when it has
# none. Options are the game's own (build/play/snake --help). JOBS, when
# set, is how many compilers the build runs at once (all the cores if not).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$repo/scripts/ensure-packages.sh" libsdl2-dev zlib1g-dev libgif-dev cmake make g++

# The build says nothing while it goes well: its output, warnings and all, is
# kept in build/play/build.log and shown only when the build fails.
build="$repo/build/play"
log="$build/build.log"
mkdir -p "$build"
echo "play.sh: building the game in $build" >&2
{
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSNAKE_TESTS=OFF -DSNAKE_BENCHMARKS=OFF &&
    cmake --build "$build" --target snake snake-replay -j"${JOBS:-$(nproc)}"
} >"$log" 2>&1 || {
  cat "$log" >&2
  echo "play.sh: the game did not build; what the build said is above and in $log" >&2
  exit 1
}

[[ -e records.txt ]] || head -c 650 /dev/zero >records.txt
exec "$build/snake" "$@"
