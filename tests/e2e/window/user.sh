#!/usr/bin/env bash
# The desktop's start, snake --user, one row of the table at a time: the
# player's folders by the XDG rules, a new numbered game file per game, the
# newest by the order they were made kept however the game ends (Esc, SIGTERM,
# SIGINT, the window closed), whatever the older names say, nothing made,
# written, renamed or removed without a display, a clear refusal without a
# home, a folder in the way named for what it is, a FIFO refused as the game
# refuses it, a game cut by SIGKILL kept (under a numbered name when its own
# is taken), and F12 naming the folder it saved into. Each row runs in a
# folder of its own, ROW; "@" in its environment stands for ROW, whose cwd/
# the game is started in.
#
# name | environment | display | arrange | keys | exit code | checks
source "$(dirname "$0")/harness.sh" "$@"

GAMES_KEPT=${SNAKE_GAMES_KEPT:-50}
user_rows=(
  "a first game|HOME=@/home|window||esc|0|table games=1 recorded"
  "the XDG folders|HOME=@/home XDG_DATA_HOME=@/data XDG_STATE_HOME=@/state|window||esc|0|table games=1 recorded"
  "relative XDG folders count for nothing|HOME=@/home XDG_DATA_HOME=data XDG_STATE_HOME=state|window||esc|0|table games=1 cwd-empty"
  "no display, started twice|HOME=@/home|none|old-games||1|games=2 old-kept"
  "no display, a first start|HOME=@/home|none|||1|nothing-made cwd-empty"
  "no display, a game cut short before|HOME=@/home|none|cut-leftover||1|leftover-hidden"
  "no home, an absolute data home|XDG_DATA_HOME=@/data|window|||64|refused nothing-made"
  "a relative home|HOME=relhome|window|||64|refused nothing-made cwd-empty"
  "an empty home|HOME=|window|||64|refused nothing-made"
  "a records folder that cannot be made|HOME=@/home|window|blocked||74|cannot-make"
  "a games folder that is a link to nowhere|HOME=@/home|window|games-link||74|games-link-error"
  "records.txt a FIFO|HOME=@/home|window|fifo|return|5|fifo-error"
  "a game killed, then the next one|HOME=@/home|window|killed|esc|0|games=2 cut-kept"
  "a game killed whose cut name is taken|HOME=@/home|window|killed-taken|esc|0|games=3 cut-numbered"
  "the newest $GAMES_KEPT games kept|HOME=@/home|window|many-games|esc|0|games=$GAMES_KEPT newest-kept recorded"
  "$GAMES_KEPT names from Tokyo's clock, then Esc|HOME=@/home TZ=UTC|window|future-games|esc|0|games=$GAMES_KEPT newest-kept recorded"
  "numbered and Tokyo's names, then SIGTERM|HOME=@/home TZ=UTC|window|mixed-games|term|255|games=$GAMES_KEPT newest-kept recorded"
  "$GAMES_KEPT names from Tokyo's clock, then SIGINT|HOME=@/home TZ=UTC|window|future-games|int|255|games=$GAMES_KEPT newest-kept recorded"
  "numbered and Tokyo's names, then the window closed|HOME=@/home TZ=UTC|window|mixed-games|close|255|games=$GAMES_KEPT newest-kept recorded"
  "F12 without a pictures folder|HOME=@/home|window||f12|0|games=1 shot-named"
  "two games at once|HOME=@/home|window||two|255|games=2 two-files"
)
# The folders a row's environment gives, as the game finds them.
row_folder() {
  local environment=$1 variable=$2 under=$3 home=
  local value
  for assignment in $environment; do
    [[ ${assignment%%=*} == HOME ]] && home=${assignment#*=}
    [[ ${assignment%%=*} == "$variable" ]] && value=${assignment#*=}
  done
  if [[ ${value:-} == /* ]]; then echo "$value/snake${4:-}"; else echo "$home/$under/snake${4:-}"; fi
}
# The files of games in a games folder, numbered or named by their time
# alone, sorted by name.
games_in() {
  find "$1" -maxdepth 1 \( -name 'game-*.txt' -o -name '[0-9]*.txt' \) -printf '%f\n' 2>/dev/null | sort
}
# The newest game there: the highest number.
newest_game() { games_in "$1" | grep '^game-' | sort -V | tail -n 1; }
# A process id that is no process's any more.
gone_pid() { bash -c 'echo $$'; }
# Starts snake --user in ROW/cwd with the row's environment; sets SNAKE_PID.
start_user() {
  local row=$1 display=$2
  shift 2
  local environment=(env -u HOME -u XDG_DATA_HOME -u XDG_STATE_HOME)
  [[ $display == none ]] && environment+=(-u DISPLAY -u WAYLAND_DISPLAY)
  environment+=(SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$row/config")
  for assignment in "$@"; do environment+=("${assignment//@/$row}"); done
  (cd "$row/cwd" && exec "${environment[@]}" "$SNAKE" --user >>"$row/stdout" 2>>"$row/stderr") &
  SNAKE_PID=$!
}
# A window of the game that is not WID already.
other_window() {
  for _ in $(seq 150); do
    for window in $(xdotool search --name "^${TITLE//./\\.}\$" 2>/dev/null); do
      [[ $window != "${1:-}" ]] && echo "$window" && return 0
    done
    sleep 0.1
  done
  return 1
}
row_number=0
for user_row in "${user_rows[@]}"; do
  IFS='|' read -r name environment display arrange keys code checks <<<"$user_row"
  row_number=$((row_number + 1))
  row=$WORK/user-$row_number
  run="user $row_number ($name)"
  mkdir -p "$row/cwd" "$row/config"
  # shellcheck disable=SC2086 # the assignments are words on purpose
  read -r -a assignments <<<"${environment//@/$row}"
  records=$(row_folder "${environment//@/$row}" XDG_DATA_HOME .local/share)
  games=$(row_folder "${environment//@/$row}" XDG_STATE_HOME .local/state /games)
  had_root_local=0
  [[ -e /.local ]] && had_root_local=1
  case $arrange in
    old-games | many-games)
      mkdir -p "$games"
      count=2
      [[ $arrange == many-games ]] && count=$((GAMES_KEPT + 5))
      for k in $(seq "$count"); do
        printf '# an earlier game\n' >"$games/$(date -d "2020-01-01 +$k hours" +%Y-%m-%dT%H-%M-%S)-$k.txt"
      done
      echo "the player's own" >"$games/notes.txt"
      games_in "$games" >"$row/before"
      # Written in the order of their names: the newest by that order stay.
      tail -n $((GAMES_KEPT - 1)) "$row/before" >"$row/kept"
      ;;
    future-games | mixed-games)
      # Games named by a clock nine hours ahead (played in Tokyo, the game
      # now in UTC), each written the earlier the later its name; with
      # mixed-games, numbered games before them too, from a clock that ran
      # ahead to 2099, written long before. The newest by the order they
      # were made: the numbered ones by their numbers, then the others by
      # when they were written.
      mkdir -p "$games"
      now=$(date +%s)
      numbered=0
      unnumbered=$GAMES_KEPT
      if [[ $arrange == mixed-games ]]; then
        numbered=$((GAMES_KEPT * 3 / 5))
        unnumbered=$((GAMES_KEPT / 2))
      fi
      : >"$row/order"
      for k in $(seq "$numbered" -1 1); do
        name=$(printf 'game-%06d-2099-01-01T00-%02d-00-%d.txt' "$k" $((k % 60)) $((2000 + k)))
        printf '# an earlier game from a clock that ran ahead\n' >"$games/$name"
        touch -d "@$((now - 864000 - k))" "$games/$name"
        echo "$name" >>"$row/order"
      done
      for k in $(seq "$unnumbered"); do
        name="$(TZ=Asia/Tokyo date -d "+$k minutes" +%Y-%m-%dT%H-%M-%S)-$((1000 + k)).txt"
        printf '# an earlier game, named in Tokyo\n' >"$games/$name"
        touch -d "@$((now - 60 * k))" "$games/$name"
        echo "$name" >>"$row/order"
      done
      echo "the player's own" >"$games/notes.txt"
      head -n $((GAMES_KEPT - 1)) "$row/order" >"$row/kept"
      ;;
    cut-leftover)
      mkdir -p "$games"
      gone=$(gone_pid)
      printf '# a game cut short\nwait 10\n' >"$games/.game-000003-2026-12-21T10-00-00-$gone.txt.part-$gone-0"
      ls -a "$games" >"$row/before"
      ;;
    games-link)
      mkdir -p "$(dirname "$games")"
      ln -s /nowhere/games "$games"
      ;;
    blocked)
      mkdir -p "$row/home"
      echo "in the way" >"$row/home/.local"
      ;;
    fifo)
      mkdir -p "$records"
      mkfifo "$records/records.txt"
      ;;
    killed | killed-taken)
      start_user "$row" window "${assignments[@]}"
      if WID=$("$PROBE" find "$TITLE" 15) && xdotool windowfocus --sync "$WID" && await "$run" intro; then
        killed_pid=$SNAKE_PID
        kill -KILL "$SNAKE_PID"
        expect_exit "$run, the first game killed" 137 5
      else
        fail "$run: the first game did not show its intro"
      fi
      if [[ $arrange == killed-taken ]]; then
        # The name the cut game would take is taken already: a process id
        # has come round again.
        temporary=$(find "$games" -maxdepth 1 -name ".game-*.part-$killed_pid-*" -printf '%f\n' | head -n 1)
        game=${temporary#.}
        game=${game%.part-*}
        taken=$games/${game%.txt}.cut-$killed_pid.txt
        echo "# the player's" >"$taken"
      fi
      ;;
  esac

  start_user "$row" "$display" "${assignments[@]}"
  case $keys in
    esc | return | f12)
      if WID=$("$PROBE" find "$TITLE" 15) && xdotool windowfocus --sync "$WID" && await "$run" intro; then
        if [[ $keys == f12 ]]; then
          xdotool key F12
          sleep 0.5
          title=$(xdotool getwindowname "$WID")
        fi
        xdotool key Return
        [[ $keys != return ]] && await "$run" menu && xdotool key Escape
      else
        fail "$run: no window with the intro"
      fi
      ;;
    term | int | close)
      if WID=$("$PROBE" find "$TITLE" 15) && xdotool windowfocus --sync "$WID" && await "$run" intro; then
        case $keys in
          term) kill -TERM "$SNAKE_PID" ;;
          int) kill -INT "$SNAKE_PID" ;;
          close) "$PROBE" close "$WID" ;;
        esac
      else
        fail "$run: no window with the intro"
      fi
      ;;
    two)
      first_pid=$SNAKE_PID
      first_window=$("$PROBE" find "$TITLE" 15)
      start_user "$row" "$display" "${assignments[@]}"
      second_pid=$SNAKE_PID
      if other_window "$first_window" >/dev/null; then
        sleep 1
        kill -TERM "$first_pid"
        SNAKE_PID=$first_pid
        expect_exit "$run, the first" 255 5
        kill -TERM "$second_pid"
        SNAKE_PID=$second_pid
      else
        fail "$run: no second window"
        kill -KILL "$first_pid"
      fi
      ;;
  esac
  expect_exit "$run" "$code" 15
  if [[ $display == none ]]; then
    start_user "$row" "$display" "${assignments[@]}"
    expect_exit "$run, the second start" "$code" 15
  fi

  for check in $checks; do
    case $check in
      table)
        cmp -s "$records/records.txt" <(head -c 650 /dev/zero) &&
          pass "$run: an empty records table in $records" ||
          fail "$run: no empty records table in $records: $(ls -la "$records" 2>&1)"
        ;;
      games=*)
        found=$(games_in "$games" | wc -l)
        ((found == ${check#games=})) && pass "$run: $found games in $games" ||
          fail "$run: $found games in $games, expected ${check#games=}: $(ls -a "$games" 2>&1)"
        ;;
      recorded)
        game=$games/$(newest_game "$games")
        if grep -qx "records $(base64 -w0 "$records/records.txt")" "$game" &&
          [[ $(basename "$game") == game-[0-9][0-9][0-9][0-9][0-9][0-9]-20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]-[0-5][0-9]-[0-5][0-9]-*.txt ]]; then
          pass "$run: $(basename "$game") holds the table the game began from"
          replays_to "user-$row_number" "$game" 0
        else
          fail "$run: the game file $game is not the game: $(head -c 300 "$game" 2>&1)"
        fi
        ;;
      old-kept)
        [[ $(games_in "$games") == "$(cat "$row/before")" && -s $games/notes.txt ]] &&
          [[ -z $(find "$games" -name '.*') ]] &&
          pass "$run: no game written, none removed" ||
          fail "$run: the games folder changed: $(ls -a "$games")"
        [[ $(cat "$row/stdout") == "BGI Error: Graphics not initialized (use InitGraph)"$'\n'"BGI Error: Graphics not initialized (use InitGraph)" ]] ||
          fail "$run: standard output is '$(cat "$row/stdout")'"
        ;;
      newest-kept)
        # The game just played, numbered after every other, and the newest
        # before it by the order they were made.
        newest=$(newest_game "$games")
        expected=$( (cat "$row/kept"; echo "$newest") | sort)
        if [[ $(games_in "$games") == "$expected" && -s $games/notes.txt ]] &&
          ! grep -qx "$newest" "$row/kept"; then
          pass "$run: the game just played ($newest) and the $((GAMES_KEPT - 1)) made last before it are kept, the player's notes.txt left"
        else
          fail "$run: the games folder holds what it should not: $(comm -3 <(games_in "$games") <(echo "$expected") | tr '\n' ' ')"
        fi
        ;;
      leftover-hidden)
        [[ $(ls -a "$games") == "$(cat "$row/before")" ]] &&
          ! grep -q "cut short" "$row/stderr" &&
          pass "$run: the cut game's temporary is left as it was, and nothing said of it" ||
          fail "$run: the games folder holds $(ls -a "$games"), standard error '$(cat "$row/stderr")'"
        ;;
      games-link-error)
        [[ $(cat "$row/stderr") == "snake: cannot make the folder $games: it is a link to /nowhere/games, which is not there" ]] &&
          pass "$run: $(cat "$row/stderr")" || fail "$run: standard error is '$(cat "$row/stderr")'"
        ;;
      cut-numbered)
        numbered=$games/${game%.txt}.cut-$killed_pid-2.txt
        if [[ $(cat "$taken") == "# the player's" && -s $numbered ]] &&
          grep -qx "snake: a recording cut short is kept as $numbered" "$row/stderr" &&
          [[ -z $(find "$games" -name '.*') ]]; then
          pass "$run: the killed game is kept as $(basename "$numbered"), and said so"
          replays_to "user-$row_number-cut" "$numbered" 0
        else
          fail "$run: the killed game is not kept under a new name: $(ls -a "$games"); standard error '$(cat "$row/stderr")'"
        fi
        ;;
      shot-named)
        if [[ $title == "$TITLE - saved snake-0001.png in $records (there is no pictures folder)" ]] &&
          [[ -s $records/snake-0001.png ]]; then
          pass "$run: the title says where the picture went: $title"
        else
          fail "$run: the title after F12 is '$title'; the records folder holds $(ls "$records")"
        fi
        ;;
      cut-kept)
        cut=$(find "$games" -maxdepth 1 -name "*.cut-$killed_pid.txt" | head -n 1)
        if [[ -n $cut && -z $(find "$games" -name '.*') ]]; then
          pass "$run: the killed game is kept as $(basename "$cut")"
          replays_to "user-$row_number-cut" "$cut" 0
        else
          fail "$run: the killed game is not kept visibly: $(ls -a "$games")"
        fi
        ;;
      two-files)
        names=$(games_in "$games" | tr '\n' ' ')
        [[ $names == *-"$first_pid".txt* && $names == *-"$second_pid".txt* ]] &&
          pass "$run: each game has its own file: $names" ||
          fail "$run: the games are $names, not those of $first_pid and $second_pid"
        for game in $(games_in "$games"); do
          grep -q '^records ' "$games/$game" || fail "$run: $game has no records line"
        done
        ;;
      refused)
        grep -q "snake: --user: HOME is not set to an absolute folder" "$row/stderr" &&
          pass "$run: refused: $(cat "$row/stderr")" ||
          fail "$run: standard error is '$(cat "$row/stderr")'"
        ;;
      nothing-made)
        made=$(find "$row" -mindepth 1 -not -path "$row/cwd" -not -path "$row/config" \
          -not -name stdout -not -name stderr)
        [[ -z $made ]] && pass "$run: nothing made" || fail "$run: made $made"
        ((had_root_local)) || [[ ! -e /.local ]] || {
          fail "$run: made /.local at the root"
          rm -rf /.local
        }
        ;;
      cwd-empty)
        [[ -z $(ls -A "$row/cwd") ]] && pass "$run: nothing made where it was started" ||
          fail "$run: made $(ls -A "$row/cwd") where it was started"
        ;;
      cannot-make)
        grep -q "^snake: cannot make the folder $row/home/.local" "$row/stderr" &&
          pass "$run: $(cat "$row/stderr")" || fail "$run: standard error is '$(cat "$row/stderr")'"
        ;;
      fifo-error)
        [[ $(cat "$row/stdout") == "Runtime error 005 at 0001:0001." ]] &&
          pass "$run: run-time error 5, as the game refuses a FIFO" ||
          fail "$run: standard output is '$(cat "$row/stdout")'"
        ;;
    esac
  done
done

finish
