#!/usr/bin/env bash
# Installs what is missing, builds the game's web page into build/web (the
# page, snake.js, snake.wasm, the icons, the manifest, the service worker and
# the README as a page) and, with --serve, serves it at
# http://127.0.0.1:8000/ with Python's http.server.
#
#   scripts/web.sh [--hall URL] [--serve [PORT]]
#
# A game that made a record offers "Send to the hall of fame", which sends
# its recording to the snake-hall server that serves the page at its /play/
# (snake-hall serve --page build/web), or, with --hall, to the one at URL
# wherever the page is served (whose --origin must then be the page's).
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

page="$repo/build/web"
bash "$repo/scripts/web_build.sh" "$page" "$repo/build/emscripten" "$repo/build/zlib-src" "$hall"
echo "the page is in $page${hall:+, sending to the hall of fame at $hall}"

if ((serve)); then
  echo "serving it at http://127.0.0.1:$port/ (Ctrl+C stops)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$page"
fi
