#!/usr/bin/env bash
# Builds the game's web page with Debian's emscripten, downloading nothing
# (zlib's sources come from the copy inside Debian's binutils-source), and
# installs nothing: scripts/web.sh runs it once what it needs is installed,
# and the Debian package's build (debian/rules) runs it for snake-web, whose
# Build-Depends-Indep name what it needs.
#
#   scripts/web_build.sh PAGE_DIR BUILD_DIR ZLIB_DIR [HALL_URL]
#
# The page goes to PAGE_DIR, its build to BUILD_DIR (`cmake --install
# BUILD_DIR` installs the page in share/snake/web), and zlib's sources are
# unpacked into ZLIB_DIR once. With HALL_URL the page sends its games to that
# hall of fame wherever it is served; without, only to a hall that serves it.
set -euo pipefail

if (($# < 3 || $# > 4)); then
  echo "usage: $0 PAGE_DIR BUILD_DIR ZLIB_DIR [HALL_URL]" >&2
  exit 64
fi
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
page=$1
build=$2
zlib=$3
hall=${4:-}

if [[ ! -e $zlib/zlib.h ]]; then
  tarball=$(ls /usr/src/binutils/binutils-*.tar.xz | head -n1)
  rm -rf "$zlib.tmp"
  mkdir -p "$zlib.tmp"
  tar -xJf "$tarball" -C "$zlib.tmp" --strip-components=2 --wildcards --no-wildcards-match-slash '*/zlib/*.[ch]'
  mv "$zlib.tmp" "$zlib"
fi

# Debian's emcc runs its JavaScript helpers with the machine's node, which
# must find Debian's node packages (acorn and the like). The page is built
# with the project's own flags, never a native compiler's from the
# environment (a package build's, say).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS

emcmake cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSNAKE_WEB_PAGE_DIR="$page" \
  -DSNAKE_ZLIB_SOURCE_DIR="$zlib" -DSNAKE_WEB_HALL="$hall" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}"
