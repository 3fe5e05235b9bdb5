#!/usr/bin/env bash
# Builds the Debian package: installs what the build needs when it is
# missing, builds from a copy of the sources in build/package (so that the
# tree stays clean and dpkg-buildpackage's results land there) and prints the
# path of the game's .deb, beside which snake-hall's and snake-web's are.
#
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/ensure-packages.sh dpkg-dev debhelper fakeroot cmake g++ make libsdl2-dev zlib1g-dev libgif-dev \
  libboost-dev libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libpqxx-dev libssl-dev pkg-config \
  emscripten binutils-source xz-utils cmark-gfm python3

version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
out=build/package
source="$out/snake-$version"
rm -rf "$out"
mkdir -p "$source"
tar -c --exclude=./build --exclude=./.git . | tar -x -C "$source"
(cd "$source" && dpkg-buildpackage -us -uc -b -j"${JOBS:-$(nproc)}") >"$out/build.log" 2>&1 || {
  tail -n 40 "$out/build.log" >&2
  echo "package.sh: the package did not build; the whole log is $out/build.log" >&2
  exit 1
}
rm -rf "$source"
echo "$PWD/$out/snake_${version}_${arch}.deb"
