#!/usr/bin/env bash
# `cmake --install` into prefixes whose paths need quoting in a desktop entry:
# the entry's Exec key, read back the way a desktop reads it, must start the
# installed game exactly, with --user, and desktop-file-validate (when there)
# must accept the entry. The install must also hold the set the package
# ships, and the metadata names the home page and its screenshots only when
# the home page is not the placeholder.
#
#   desktop_exec_test.sh BUILD_DIR
set -uo pipefail
BUILD=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0

# A desktop's reading of the Exec key's arguments, a line each: the string
# escapes of the key's value first, then the quoting, then %% for a literal
# percent sign.
read_exec() {
  python3 - "$1" <<'PY'
import sys
value = open(sys.argv[1], encoding="utf-8").read().split("\nExec=", 1)[1].split("\n", 1)[0]
unescaped, k = "", 0
while k < len(value):
    if value[k] == "\\" and k + 1 < len(value):
        unescaped += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[k + 1], "\\" + value[k + 1])
        k += 2
    else:
        unescaped += value[k]
        k += 1
args, current, quoted, k, started = [], "", False, 0, False
while k < len(unescaped):
    c = unescaped[k]
    if quoted:
        if c == "\\":
            if k + 1 >= len(unescaped) or unescaped[k + 1] not in '"`$\\':
                sys.exit(f"a lone backslash inside quotes in {value!r}")
            current += unescaped[k + 1]
            k += 1
        elif c == '"':
            quoted = False
        else:
            current += c
    elif c == '"':
        quoted, started = True, True
    elif c == " ":
        if started or current:
            args.append(current)
        current, started = "", False
    else:
        if c in "\t\n'\\><~|&;$*?#()`":
            sys.exit(f"unquoted reserved character {c!r} in {value!r}")
        current += c
    k += 1
if quoted:
    sys.exit(f"unterminated quote in {value!r}")
if started or current:
    args.append(current)
print("\n".join(arg.replace("%%", "%") for arg in args), end="")
PY
}

# shellcheck disable=SC2016 # the dollar signs are part of the folder names
prefixes=(
  "plain"
  "with space"
  'dollar$HOME'
  'percent%f'
  'quote"and`tick'
  "single'quote(paren)"
)
for name in "${prefixes[@]}"; do
  prefix="$WORK/$name"
  if ! cmake --install "$BUILD" --prefix "$prefix" >"$WORK/install.log" 2>&1; then
    cat "$WORK/install.log" >&2
    echo "FAIL: cmake --install --prefix '$prefix'" >&2
    failures=$((failures + 1))
    continue
  fi
  entry="$prefix/share/applications/snake.desktop"
  game=$prefix/bin/snake
  if ! got=$(read_exec "$entry"); then
    echo "FAIL: [$name] the entry's Exec cannot be read" >&2
    failures=$((failures + 1))
  elif [[ $got != "$game"$'\n'--user ]]; then
    echo "FAIL: [$name] Exec starts '${got//$'\n'/' '}', not '$game --user'" >&2
    failures=$((failures + 1))
  fi
  if command -v desktop-file-validate >/dev/null && ! desktop-file-validate "$entry"; then
    echo "FAIL: [$name] desktop-file-validate rejects $(grep '^Exec=' "$entry")" >&2
    failures=$((failures + 1))
  fi
  for file in bin/snake bin/snake-replay share/man/man6/snake.6 share/man/man6/snake-replay.6 \
    share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/snake.png; do
    [[ -e $prefix/$file ]] || {
      echo "FAIL: [$name] no $file" >&2
      failures=$((failures + 1))
    }
  done
  compgen -G "$prefix/share/metainfo/*.metainfo.xml" >/dev/null || {
    echo "FAIL: [$name] no metainfo" >&2
    failures=$((failures + 1))
  }
done
# With the placeholder home page the metadata names no address, so that a
# validation that follows them finds none unreachable; with a home page of
# its own, the screenshots are the README's pictures, named below it as the
# repository's raw files.
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
metainfo=$(compgen -G "$WORK/plain/share/metainfo/*.metainfo.xml" | head -n 1)
if [[ -n $metainfo ]] && grep -qE '<url|<screenshot|example\.org' "$metainfo"; then
  echo "FAIL: with the placeholder home page the metadata names $(grep -cE '<url|<image' "$metainfo") addresses" >&2
  failures=$((failures + 1))
fi
homepage=https://snake.games.test/snake
metainfo=$WORK/homepage.metainfo.xml
cmake -DHOMEPAGE="$homepage" -DID=org.example.snake -DVERSION=1.0 -DDATE=2026-12-20 \
  -DOUT="$metainfo" -P "$SOURCE/install/metainfo.cmake"
grep -q "<url type=\"homepage\">$homepage</url>" "$metainfo" || {
  echo "FAIL: the metadata does not name the home page $homepage" >&2
  failures=$((failures + 1))
}
count=0
while read -r url; do
  count=$((count + 1))
  file=${url#"$homepage"/raw/main/}
  if [[ $file == "$url" || ! -f $SOURCE/$file ]]; then
    echo "FAIL: the screenshot $url is no file of the repository" >&2
    failures=$((failures + 1))
  fi
done < <(sed -n 's|.*<image>\(.*\)</image>.*|\1|p' "$metainfo")
# Every screen the README shows is among them.
while read -r shown; do
  grep -q "/raw/main/$shown</image>" "$metainfo" || {
    echo "FAIL: the README shows $shown, the metadata does not" >&2
    failures=$((failures + 1))
  }
done < <(grep -o 'docs/screens/[A-Za-z0-9_-]*\.png' "$SOURCE/README.md" | sort -u)
((count > 0)) || {
  echo "FAIL: the metadata shows no screenshot" >&2
  failures=$((failures + 1))
}
for file in "$metainfo" "$(compgen -G "$WORK/plain/share/metainfo/*.metainfo.xml" | head -n 1)"; do
  if command -v appstreamcli >/dev/null && ! appstreamcli validate --no-net --pedantic "$file" >/dev/null; then
    appstreamcli validate --no-net --pedantic "$file" >&2
    echo "FAIL: appstreamcli rejects the metadata $file" >&2
    failures=$((failures + 1))
  fi
done

# CMake installs into no prefix with a backslash, but the entry is written
# for any path the game may have: that case goes straight to the writer.
for path in '/opt/back\slash/snake' '/opt/all "$`\%\ of them/snake'; do
  cmake -DPATH="$path" -DOUT="$WORK/direct.desktop" -P "$SOURCE/tests/package/write_exec_entry.cmake"
  if ! got=$(read_exec "$WORK/direct.desktop") || [[ $got != "$path" ]]; then
    echo "FAIL: the entry for '$path' reads back as '${got:-}'" >&2
    failures=$((failures + 1))
  fi
  if command -v desktop-file-validate >/dev/null && ! desktop-file-validate "$WORK/direct.desktop"; then
    echo "FAIL: desktop-file-validate rejects $(grep '^Exec=' "$WORK/direct.desktop")" >&2
    failures=$((failures + 1))
  fi
done

((failures == 0)) || exit 1
echo "every prefix's entry starts its game"
