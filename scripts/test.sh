#!/usr/bin/env bash
# Installs what is missing, builds the game with warnings as errors in every
# build type, and runs every test twice: in a plain build and under
# AddressSanitizer with UndefinedBehaviorSanitizer; then builds the Debian
# package, installs it, tries it and removes it again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake
  g++
  make
  libgtest-dev
  libbenchmark-dev
  libsdl2-dev
  zlib1g-dev
  libpng-dev
  libxtst-dev
  libgif-dev
  libxdamage-dev
  xvfb
  xdotool
  x11-xserver-utils
  openbox
  valgrind
  clang-tidy
  clang-format
  xdg-user-dirs
  emscripten
  chromium
  python3
  python3-websocket
  x11-utils
  dpkg-dev
  debhelper
  fakeroot
  lintian
  appstream
  desktop-file-utils
  man-db
  cmark-gfm
  firefox-esr
  libcpp-httplib-dev
  nlohmann-json3-dev
  libsqlite3-dev
  libpqxx-dev
  libssl-dev
  pkg-config
  postgresql
  libboost-dev
  curl
  binutils-source
  xz-utils
)
bash scripts/ensure-packages.sh "${packages[@]}"

jobs=$(nproc)

echo "== formatting and static checks =="
# The folders of src/ are the layers: every include points down.
python3 tools/check_layers.py src
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
cmake -S . -B build/tidy -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DSNAKE_TESTS=OFF -DSNAKE_BENCHMARKS=OFF >/dev/null
# (The browser page's own files are compiled by Emscripten only.)
git ls-files 'src/*.cpp' ':!src/page/web_device.cpp' ':!src/app/web_main.cpp' | xargs -P "$jobs" -n 4 clang-tidy -p build/tidy --quiet 2>/dev/null

run_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSNAKE_WERROR=ON "$@"
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
}

echo "== warnings as errors in every build type =="
# The documented option builds whatever the build type; the two builds below
# run the tests.
for type in Debug Release MinSizeRel; do
  cmake -S . -B "build/type-$type" -DCMAKE_BUILD_TYPE="$type" -DSNAKE_WERROR=ON >/dev/null
  cmake --build "build/type-$type" -j"$jobs" >"build/type-$type.log" 2>&1 || {
    grep -E "error" "build/type-$type.log" | head -n 20
    echo "the $type build with -DSNAKE_WERROR=ON failed; its log is build/type-$type.log" >&2
    exit 1
  }
done

echo "== the web page =="
bash scripts/web.sh

echo "== plain build =="
run_build build/test -DSNAKE_WEB_PAGE="$PWD/build/web"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer =="
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
run_build build/sanitize -DSNAKE_SANITIZE=ON -DSNAKE_BENCHMARKS=OFF

echo "== Debian package =="
bash tests/package/package_test.sh
