#!/usr/bin/env bash
# Installs what the game needs to build (when it is missing), builds it and
# snake-replay in build/play, and starts the game in the current directory,
# which gets an empty records table (records.txt, 650 zero bytes) when it has
# none. Options are the game's own (build/play/snake --help).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$repo/scripts/ensure-packages.sh" libsdl2-dev zlib1g-dev libgif-dev cmake make g++

build="$repo/build/play"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSNAKE_TESTS=OFF -DSNAKE_BENCHMARKS=OFF \
  >/dev/null
cmake --build "$build" --target snake snake-replay -j"$(nproc)"

[[ -e records.txt ]] || head -c 650 /dev/zero >records.txt
exec "$build/snake" "$@"
