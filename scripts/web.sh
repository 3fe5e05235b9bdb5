#!/usr/bin/env bash
# Installs what is missing, builds the game's web page into build/web (the
# page, snake.js, snake.wasm, the icons, the manifest, the service worker and
# the README as a page) and, with --serve, serves it at
# http://127.0.0.1:8000/ with Python's http.server.
#
#   scripts/web.sh [--hall URL] [--serve [PORT]]
#
# With --hall, a game that made a record offers "Send to the hall of fame",
# which sends its recording to the snake-hall server at URL (whose --origin
# must be the page's).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
serve=0
port=8000
hall=
if [[ ${1:-} == --hall && $# -ge 2 ]]; then
  hall=$2
  shift 2
fi
if [[ ${1:-} == --serve ]]; then
  serve=1
  [[ -n ${2:-} ]] && port=$2
elif (($#)); then
  echo "usage: $0 [--hall URL] [--serve [PORT]]" >&2
  exit 64
fi

bash "$repo/scripts/ensure-packages.sh" emscripten cmake make python3 binutils-source xz-utils cmark-gfm

# The address is checked by the rule the build writes it with.
if [[ -n $hall ]] && ! cmake -DHALL="$hall" -P "$repo/cmake/web_index.cmake" 2>/dev/null; then
  echo "usage: $0 [--hall URL] [--serve [PORT]]: --hall needs an http:// or https:// address" >&2
  exit 64
fi

# zlib's sources, from the copy inside Debian's binutils source.
zlib="$repo/build/zlib-src"
if [[ ! -e $zlib/zlib.h ]]; then
  tarball=$(ls /usr/src/binutils/binutils-*.tar.xz | head -n1)
  rm -rf "$zlib.tmp"
  mkdir -p "$zlib.tmp"
  tar -xJf "$tarball" -C "$zlib.tmp" --strip-components=2 --wildcards --no-wildcards-match-slash '*/zlib/*.[ch]'
  mv "$zlib.tmp" "$zlib"
fi

# Debian's emcc runs its JavaScript helpers with the machine's node, which
# must find Debian's node packages (acorn and the like).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

page="$repo/build/web"
build="$repo/build/emscripten"
emcmake cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSNAKE_WEB_PAGE_DIR="$page" \
  -DSNAKE_ZLIB_SOURCE_DIR="$zlib" -DSNAKE_WEB_HALL="$hall" >/dev/null
cmake --build "$build" -j"$(nproc)"
echo "the page is in $page${hall:+, sending to the hall of fame at $hall}"

if ((serve)); then
  echo "serving it at http://127.0.0.1:$port/ (Ctrl+C stops)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$page"
fi
