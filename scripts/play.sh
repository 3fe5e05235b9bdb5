#!/usr/bin/env bash
# Installs what the game needs to build (when it is missing), builds it and
# starts it in the current directory, which gets an empty records table
# (records.txt, 650 zero bytes) when it has none.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

missing=()
dpkg -s libsdl2-dev >/dev/null 2>&1 || missing+=(libsdl2-dev)
dpkg -s zlib1g-dev >/dev/null 2>&1 || missing+=(zlib1g-dev)
command -v cmake >/dev/null || missing+=(cmake)
command -v make >/dev/null || missing+=(make)
command -v g++ >/dev/null || missing+=(g++)
if ((${#missing[@]})); then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  echo "Installing ${missing[*]}"
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

build="$repo/build/play"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSNAKE_TESTS=OFF -DSNAKE_BENCHMARKS=OFF \
  >/dev/null
cmake --build "$build" --target snake -j"$(nproc)"

[[ -e records.txt ]] || head -c 650 /dev/zero >records.txt
exec "$build/snake"
