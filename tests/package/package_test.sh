#!/usr/bin/env bash
# The Debian package end to end, as a player's machine sees it: builds it
# with scripts/package.sh, lints it, installs it with dpkg, checks what it
# put on the system, replays a screen with the installed snake-replay against
# its golden picture, starts the installed game as the desktop entry does
# (snake --user) under Xvfb, with a home and without one, serves the
# installed page with the installed hall of fame, and removes the packages
# again.
#
#   tests/package/package_test.sh
#
# It installs system-wide, so it runs as root or through sudo, and it stops
# at once when a package named snake is already installed rather than
# replace it.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
ROOT=$PWD

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

for package in snake snake-hall snake-web; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    echo "FAIL: a package named $package is installed already; remove it (dpkg -r $package) first" >&2
    exit 1
  fi
done

source "$(dirname "$0")/../hall/start_hall.sh"

WORK=$(mktemp -d)
INSTALLED=0
HALL_INSTALLED=0
WEB_INSTALLED=0
HALL_PID=
XVFB_PID=
GAME_PID=
cleanup() {
  [[ -n $GAME_PID ]] && kill -KILL "$GAME_PID" 2>/dev/null
  [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  [[ -n $HALL_PID ]] && kill -KILL "$HALL_PID" 2>/dev/null
  if ((WEB_INSTALLED)); then
    "${sudo[@]}" dpkg -r snake-web >/dev/null 2>&1 || echo "could not remove the package snake-web" >&2
  fi
  if ((HALL_INSTALLED)); then
    "${sudo[@]}" dpkg -r snake-hall >/dev/null 2>&1 || echo "could not remove the package snake-hall" >&2
  fi
  if ((INSTALLED)); then
    "${sudo[@]}" dpkg -r snake >/dev/null 2>&1 || echo "could not remove the package snake" >&2
  fi
  if ((failures)); then
    echo "what the failed checks saw is kept in $WORK"
  else
    rm -rf "$WORK"
  fi
}
trap cleanup EXIT

# --- Build and lint --------------------------------------------------------

DEB=$(bash scripts/package.sh) || {
  fail "scripts/package.sh did not build the package"
  exit 1
}
VERSION=$(dpkg-deb -f "$DEB" Version)
if [[ $(basename "$DEB") == "snake_${VERSION}_$(dpkg --print-architecture).deb" ]]; then
  pass "built $(basename "$DEB")"
else
  fail "unexpected package name $DEB"
fi

HALL_DEB="$(dirname "$DEB")/snake-hall_${VERSION}_$(dpkg --print-architecture).deb"
[[ -f $HALL_DEB ]] && pass "built $(basename "$HALL_DEB")" || fail "no $HALL_DEB"
WEB_DEB="$(dirname "$DEB")/snake-web_${VERSION}_all.deb"
[[ -f $WEB_DEB ]] && pass "built $(basename "$WEB_DEB")" || fail "no $WEB_DEB"

if lintian --fail-on error,warning --info "$DEB" "$HALL_DEB" "$WEB_DEB" >"$WORK/lintian.txt" 2>&1; then
  pass "lintian: no error, no warning"
else
  cat "$WORK/lintian.txt" >&2
  fail "lintian reports errors or warnings"
fi

# --- Install and look at what is there -------------------------------------

if "${sudo[@]}" dpkg -i "$DEB" >"$WORK/dpkg-i.txt" 2>&1; then
  INSTALLED=1
  pass "dpkg -i"
else
  cat "$WORK/dpkg-i.txt" >&2
  fail "dpkg -i"
  exit 1
fi

expected_files=(
  /usr/games/snake /usr/games/snake-replay
  /usr/share/applications/snake.desktop
  /usr/share/man/man6/snake.6.gz /usr/share/man/man6/snake-replay.6.gz
)
for side in 16 32 48 64 128 256; do
  expected_files+=("/usr/share/icons/hicolor/${side}x${side}/apps/snake.png")
done
for file in "${expected_files[@]}"; do
  [[ -e $file ]] || fail "the package did not install $file"
done
for program in snake snake-replay; do
  [[ -x /usr/games/$program ]] || fail "/usr/games/$program is not executable"
  [[ $(/usr/games/$program --version) == "$program $VERSION" ]] ||
    fail "/usr/games/$program --version says '$(/usr/games/$program --version 2>&1)'"
done

for side in 16 32 48 64 128 256; do
  size=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' \
    "/usr/share/icons/hicolor/${side}x${side}/apps/snake.png")
  [[ $size == "${side}x${side}" ]] || fail "the ${side}x${side} icon is $size"
done

if desktop-file-validate /usr/share/applications/snake.desktop >"$WORK/desktop.txt" 2>&1 &&
  ! [[ -s $WORK/desktop.txt ]]; then
  pass "desktop-file-validate"
else
  cat "$WORK/desktop.txt" >&2
  fail "desktop-file-validate"
fi
exec_line=$(grep '^Exec=' /usr/share/applications/snake.desktop)
[[ $exec_line == "Exec=/usr/games/snake --user" ]] || fail "the desktop entry starts $exec_line"

metainfo=(/usr/share/metainfo/*.metainfo.xml)
if [[ -e ${metainfo[0]} ]] && appstreamcli validate --no-net --pedantic "${metainfo[@]}" \
  >"$WORK/appstream.txt" 2>&1; then
  pass "appstreamcli validate"
else
  cat "$WORK/appstream.txt" >&2
  fail "appstreamcli validate"
fi
grep -q "<release version=\"$VERSION\"" "${metainfo[@]}" || fail "the metadata names no release $VERSION"

for page in snake snake-replay; do
  if ! MANWIDTH=80 man --warnings -l "/usr/share/man/man6/$page.6.gz" >"$WORK/$page.man" \
    2>"$WORK/$page.man-warnings" || [[ -s $WORK/$page.man-warnings ]]; then
    cat "$WORK/$page.man-warnings" >&2
    fail "man -l $page.6 warns"
  fi
  grep -q "snake $VERSION" "$WORK/$page.man" || fail "the page $page(6) does not carry version $VERSION"
done
grep -q "^EXIT STATUS" "$WORK/snake-replay.man" || fail "snake-replay(6) has no exit status"

# --- The installed snake-replay draws the golden screen --------------------

mkdir -p "$WORK/replay/game"
head -c 650 /dev/zero >"$WORK/replay/game/records.txt"
(cd "$WORK/replay" && /usr/games/snake-replay --dir game "$ROOT/docs/screens/game.txt") \
  >"$WORK/replay/stdout" 2>"$WORK/replay/stderr"
if [[ -s $WORK/replay/game.png ]] &&
  python3 tests/package/pixels.py same "$WORK/replay/game.png" docs/screens/game.png; then
  pass "the installed snake-replay draws docs/screens/game.png"
else
  fail "the installed snake-replay does not draw docs/screens/game.png (see $WORK/replay)"
fi

# --- The game, as the desktop entry starts it ------------------------------

if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null || ! command -v xprop >/dev/null; then
  fail "Xvfb, xdotool and xprop are needed to start the game"
else
  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  read -r -t 10 number <&"$display_fd" || number=
  exec {display_fd}>&-
  if [[ -z $number ]]; then
    fail "Xvfb did not start"
  else
    export DISPLAY=:$number
    mkdir -p "$WORK/home"
    env -u XDG_DATA_HOME -u XDG_STATE_HOME HOME="$WORK/home" SDL_AUDIODRIVER=dummy \
      /usr/games/snake --user >"$WORK/user.out" 2>"$WORK/user.err" &
    GAME_PID=$!
    title="Snake $VERSION"
    window=$(timeout 15 xdotool search --sync --name "^${title//./\\.}\$" 2>/dev/null | head -n 1)
    if [[ -n $window ]]; then
      pass "snake --user opened a window titled '$title'"
      if xprop -id "$window" -notype 32c _NET_WM_ICON |
        python3 tests/package/pixels.py window-icon /usr/share/icons/hicolor/64x64/apps/snake.png; then
        pass "the window's icon is the 64x64 icon"
      else
        fail "the window's icon is not the 64x64 icon"
      fi
    else
      fail "no window titled '$title' within 15 s"
    fi
    records="$WORK/home/.local/share/snake/records.txt"
    if [[ -f $records ]] && cmp -s "$records" <(head -c 650 /dev/zero); then
      pass "snake --user gave the player an empty records table"
    else
      fail "no empty records table at $records"
    fi
    kill -TERM "$GAME_PID" 2>/dev/null
    wait "$GAME_PID"
    status=$?
    GAME_PID=
    [[ $status -eq 255 ]] || fail "the game ended with $status on SIGTERM, not 255"
    games=("$WORK"/home/.local/state/snake/games/*.txt)
    if [[ ${#games[@]} -eq 1 && -s ${games[0]} ]] &&
      grep -qx "records $(base64 -w0 "$records")" "${games[0]}"; then
      pass "snake --user recorded the game as $(basename "${games[0]}")"
    else
      fail "snake --user left the games folder with: $(ls -a "$WORK/home/.local/state/snake/games" 2>&1)"
    fi

    # The README's line that shows the last game again, as a player runs it
    # (Debian's PATH for users has /usr/games) and as root (whose PATH has
    # not: the README says to give the whole path there).
    last_game=$(grep -m 1 '^snake-replay --dir "$(mktemp -d)" "$(ls ' README.md)
    user_path=$(sed -n 's/^ENV_PATH[[:space:]]*PATH=//p' /etc/login.defs)
    root_path=$(sed -n 's/^ENV_SUPATH[[:space:]]*PATH=//p' /etc/login.defs)
    for who in player root; do
      line=$last_game path=$user_path
      if [[ $who == root ]]; then
        grep -q '`/usr/games/snake-replay`' README.md || fail "the README does not say where snake-replay is"
        line=/usr/games/$last_game path=$root_path
      fi
      env -i HOME="$WORK/home" PATH="$path" bash -c "$line" >"$WORK/last-$who.out" 2>"$WORK/last-$who.err"
      status=$?
      if [[ -n $last_game && $status -eq 0 ]] && grep -q '^replay: script ended' "$WORK/last-$who.err"; then
        pass "the README's last-game line replays the game for the $who: $line"
      else
        fail "the README's last-game line '$line' exits $status for the $who: $(cat "$WORK/last-$who.err")"
      fi
    done
    env -i HOME="$WORK/home" PATH="$root_path" bash -c "$last_game" >/dev/null 2>&1
    (($? == 127)) || fail "snake-replay is on root's PATH after all; the README says it is not"

    # Without a home there is no folder of the player's own: a clear refusal,
    # and nothing made at the root.
    had_root_folder=0
    [[ -e /.local ]] && had_root_folder=1
    env -u HOME -u XDG_DATA_HOME -u XDG_STATE_HOME /usr/games/snake --user \
      >"$WORK/nohome.out" 2>"$WORK/nohome.err"
    status=$?
    if [[ $status -eq 64 ]] && grep -q "HOME" "$WORK/nohome.err"; then
      pass "without HOME snake --user refuses: $(cat "$WORK/nohome.err")"
    else
      fail "without HOME snake --user exited with $status and said: $(cat "$WORK/nohome.err")"
    fi
    ((had_root_folder)) || [[ ! -e /.local ]] || fail "without HOME snake --user made /.local"
  fi
fi

# --- The hall of fame's package -------------------------------------------

if "${sudo[@]}" dpkg -i "$HALL_DEB" >"$WORK/dpkg-i-hall.txt" 2>&1; then
  HALL_INSTALLED=1
  pass "dpkg -i snake-hall"
else
  cat "$WORK/dpkg-i-hall.txt" >&2
  fail "dpkg -i snake-hall"
fi
hall_files=(/usr/sbin/snake-hall /lib/systemd/system/snake-hall.service
  /usr/share/man/man8/snake-hall.8.gz)
for file in "${hall_files[@]}"; do
  [[ -e $file ]] || fail "the package snake-hall did not install $file"
done
grep -q '^DynamicUser=yes$' /lib/systemd/system/snake-hall.service &&
  grep -q '^StateDirectory=snake-hall$' /lib/systemd/system/snake-hall.service ||
  fail "the unit does not run with DynamicUser=yes and StateDirectory=snake-hall"
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify /lib/systemd/system/snake-hall.service >"$WORK/unit.txt" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$WORK/unit.txt")"
fi
if ! MANWIDTH=80 man --warnings -l /usr/share/man/man8/snake-hall.8.gz >"$WORK/snake-hall.man" \
  2>"$WORK/snake-hall.man-warnings" || [[ -s $WORK/snake-hall.man-warnings ]]; then
  cat "$WORK/snake-hall.man-warnings" >&2
  fail "man -l snake-hall.8 warns"
fi
grep -q "snake $VERSION" "$WORK/snake-hall.man" || fail "snake-hall(8) does not carry version $VERSION"
[[ $(/usr/sbin/snake-hall --version) == "snake-hall $VERSION" ]] || fail "snake-hall --version"

# The installed server takes the recorded game with the installed snake-replay.
start_hall /usr/sbin/snake-hall "$WORK/hall"
url=$HALL_URL
if [[ -n $url ]] && /usr/sbin/snake-hall submit "$url" tests/hall/record-game.txt >"$WORK/hall/out" 2>&1 &&
  grep -q "rank 1: Ann, 8 points" "$WORK/hall/out"; then
  pass "the installed snake-hall verifies the recorded game: $(head -n 2 "$WORK/hall/out" | tail -n 1)"
else
  fail "the installed snake-hall did not take the recorded game: $(cat "$WORK/hall/out" "$WORK/hall/err")"
fi
kill -TERM "$HALL_PID" 2>/dev/null
wait "$HALL_PID"
status=$?
HALL_PID=
[[ $status -eq 0 ]] || fail "snake-hall ended with $status on SIGTERM, not 0"
[[ -s $WORK/hall/hall.db ]] || fail "snake-hall made no hall.db in its working folder"

# --- The page's package, served by the installed hall ----------------------

[[ $(dpkg-deb -f "$HALL_DEB" Recommends) == "snake-web (= $VERSION)" ]] ||
  fail "snake-hall recommends '$(dpkg-deb -f "$HALL_DEB" Recommends)', not snake-web (= $VERSION)"
if "${sudo[@]}" dpkg -i "$WEB_DEB" >"$WORK/dpkg-i-web.txt" 2>&1; then
  WEB_INSTALLED=1
  pass "dpkg -i snake-web"
else
  cat "$WORK/dpkg-i-web.txt" >&2
  fail "dpkg -i snake-web"
fi
PAGE=/usr/share/snake/web
for file in index.html snake.js snake.wasm sw.js manifest.webmanifest snake-512.png README.html; do
  [[ -f $PAGE/$file ]] || fail "the package snake-web did not install $PAGE/$file"
done
# Without --page the hall serves the installed page.
echo "the operator's own" >"$WORK/secret.txt"
start_hall /usr/sbin/snake-hall "$WORK/hall-web"
url=$HALL_URL
grep -q "the page at /play/ from $PAGE; serving on" "$WORK/hall-web/err" ||
  fail "the installed snake-hall does not say it serves $PAGE: $(cat "$WORK/hall-web/err")"
if [[ -n $url ]] && curl -sf -D "$WORK/hall-web/index.head" "${url}play/" -o "$WORK/hall-web/index.html" &&
  cmp -s "$WORK/hall-web/index.html" "$PAGE/index.html" &&
  grep -qi "^content-type: text/html; charset=utf-8" "$WORK/hall-web/index.head"; then
  pass "the installed snake-hall serves the installed page at /play/"
else
  fail "GET /play/ of the installed snake-hall: $(cat "$WORK/hall-web/index.head" 2>&1)"
fi
if curl -sf -D "$WORK/hall-web/wasm.head" "${url}play/snake.wasm" -o "$WORK/hall-web/snake.wasm" &&
  cmp -s "$WORK/hall-web/snake.wasm" "$PAGE/snake.wasm" &&
  grep -qi "^content-type: application/wasm" "$WORK/hall-web/wasm.head"; then
  pass "the page's snake.wasm comes as application/wasm"
else
  fail "GET /play/snake.wasm: $(cat "$WORK/hall-web/wasm.head" 2>&1)"
fi
# A file outside the page, up from it to the root and down to the file,
# with the steps up as they are and encoded.
up=${PAGE//[^\/]/}
up=${up//\//../}
for way in "${up}${WORK#/}/secret.txt" "${up//../%2e%2e}${WORK#/}/secret.txt"; do
  status=$(curl -s --path-as-is -o "$WORK/hall-web/outside" -w '%{http_code}' "${url}play/$way")
  if [[ $status == 404 ]] && ! grep -q "operator's own" "$WORK/hall-web/outside"; then
    pass "a file outside the page is refused: /play/$way"
  else
    fail "/play/$way answered $status: $(cat "$WORK/hall-web/outside")"
  fi
done
kill -TERM "$HALL_PID" 2>/dev/null
wait "$HALL_PID"
HALL_PID=
if "${sudo[@]}" dpkg -r snake-web >"$WORK/dpkg-r-web.txt" 2>&1; then
  WEB_INSTALLED=0
  pass "dpkg -r snake-web"
else
  cat "$WORK/dpkg-r-web.txt" >&2
  fail "dpkg -r snake-web"
fi
[[ -e $PAGE ]] && fail "dpkg -r snake-web left $PAGE"

if "${sudo[@]}" dpkg -r snake-hall >"$WORK/dpkg-r-hall.txt" 2>&1; then
  HALL_INSTALLED=0
  pass "dpkg -r snake-hall"
else
  cat "$WORK/dpkg-r-hall.txt" >&2
  fail "dpkg -r snake-hall"
fi

# --- Remove ----------------------------------------------------------------

if "${sudo[@]}" dpkg -r snake >"$WORK/dpkg-r.txt" 2>&1; then
  INSTALLED=0
  pass "dpkg -r"
else
  cat "$WORK/dpkg-r.txt" >&2
  fail "dpkg -r"
fi
for file in "${expected_files[@]}"; do
  [[ -e $file ]] && fail "dpkg -r left $file"
done

if ((failures)); then
  echo "$failures package checks failed" >&2
  exit 1
fi
echo "the package checks passed"
