#!/usr/bin/env bash
# The desktop launcher picks the player's folder for the records from
# XDG_DATA_HOME and HOME, gives it an empty table on the first run and starts
# the game there; with no usable home it refuses and starts nothing. A
# stand-in for the game beside a copy of the launcher prints where it was
# started.
#
#   launcher_test.sh LAUNCHER.sh
set -uo pipefail
LAUNCHER=$(realpath "$1")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/bin"
cp "$LAUNCHER" "$WORK/bin/snake-launcher"
printf '#!/bin/sh\npwd\n' >"$WORK/bin/snake"
chmod +x "$WORK/bin/snake-launcher" "$WORK/bin/snake"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# name | HOME (- for unset) | XDG_DATA_HOME (- for unset) | folder the game runs in (- for a refusal)
cases=(
  "home only|$WORK/home|-|$WORK/home/.local/share/snake"
  "data home wins|$WORK/home|$WORK/data|$WORK/data/snake"
  "relative data home ignored|$WORK/home|data|$WORK/home/.local/share/snake"
  "data home without a home|-|$WORK/data|$WORK/data/snake"
  "no home|-|-|-"
  "empty home|||-"
  "relative home|home|-|-"
  "relative home, relative data home|home|data|-"
)
# A launcher that takes an unset HOME for an empty one makes its folder at
# the root; if this run makes one there, it is a failure, and it is taken away.
root_folder=/.local/share/snake
had_root_folder=0
[[ -e $root_folder ]] && had_root_folder=1

for row in "${cases[@]}"; do
  IFS='|' read -r name home data expected <<<"$row"
  rm -rf "${WORK:?}/home" "${WORK:?}/data" "${WORK:?}/cwd"
  mkdir -p "$WORK/home" "$WORK/cwd"
  environment=(env -u HOME -u XDG_DATA_HOME)
  [[ $home == - ]] || environment+=("HOME=$home")
  [[ $data == - ]] || environment+=("XDG_DATA_HOME=$data")
  (cd "$WORK/cwd" && "${environment[@]}" "$WORK/bin/snake-launcher") >"$WORK/out" 2>"$WORK/err"
  status=$?
  if [[ $expected == - ]]; then
    [[ $status -ne 0 ]] || fail "[$name] the launcher went on"
    [[ -s $WORK/out ]] && fail "[$name] the game was started in $(cat "$WORK/out")"
    grep -q "HOME" "$WORK/err" || fail "[$name] no word of HOME on stderr: $(cat "$WORK/err")"
    [[ -z $(ls -A "$WORK/cwd") ]] || fail "[$name] the launcher made $(ls -A "$WORK/cwd") here"
  else
    [[ $status -eq 0 ]] || fail "[$name] the launcher exited with $status: $(cat "$WORK/err")"
    [[ $(cat "$WORK/out") == "$expected" ]] || fail "[$name] the game ran in '$(cat "$WORK/out")'"
    cmp -s "$expected/records.txt" <(head -c 650 /dev/zero) ||
      fail "[$name] no empty records table in $expected"
  fi
done

if ((!had_root_folder)) && [[ -e $root_folder ]]; then
  fail "the launcher made $root_folder"
  rm -rf "$root_folder"
  rmdir -p "$(dirname "$root_folder")" 2>/dev/null
fi

# A table that is there is the player's: the launcher leaves it alone.
rm -rf "${WORK:?}/home"
mkdir -p "$WORK/home/.local/share/snake"
printf 'kept' >"$WORK/home/.local/share/snake/records.txt"
env -u XDG_DATA_HOME HOME="$WORK/home" "$WORK/bin/snake-launcher" >/dev/null 2>&1
[[ $(cat "$WORK/home/.local/share/snake/records.txt") == kept ]] ||
  fail "the launcher replaced an existing records table"

((failures == 0)) || exit 1
echo "the launcher's cases pass"
