#!/usr/bin/env bash
# Makes the README's screenshots with snake-replay from the scripts in
# docs/screens. Run it after a build: scripts/screenshots.sh [BUILD_DIR]
# A script writes its pictures with shot lines; one without any gives the
# picture at the end of its run, named after the script.
set -euo pipefail
cd "$(dirname "$0")/.."
replay=${1:-build/test}/snake-replay
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for script in docs/screens/*.txt; do
  head -c 650 /dev/zero > "$work/records.txt"
  name=$(basename "$script" .txt)
  final=()
  grep -Eq '^[[:space:]]*shot[[:space:]]' "$script" || final=(--final "$name.png")
  (cd docs/screens && "../../$replay" --dir "$work" "${final[@]}" "$name.txt")
done
