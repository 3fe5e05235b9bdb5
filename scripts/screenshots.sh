#!/usr/bin/env bash
# Makes the README's screenshots with snake-replay from the scripts in
# docs/screens. Run it after a build: scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
replay=${1:-build/test}/snake-replay
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for script in docs/screens/*.txt; do
  head -c 650 /dev/zero > "$work/records.txt"
  (cd docs/screens && "../../$replay" --dir "$work" "$(basename "$script")")
done
