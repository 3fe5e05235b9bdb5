#!/usr/bin/env bash
# The desktop's start, snake --user, one row of the table at a time: the
# player's folders by the XDG rules, a new game file per game, the newest
# kept, nothing written or removed without a display, a clear refusal without
# a home, a FIFO refused as the game refuses it, and a game cut by SIGKILL
# kept. Each row runs in a folder of its own, ROW; "@" in its environment
# stands for ROW, whose cwd/ the game is started in.
#
# name | environment | display | arrange | keys | exit code | checks
source "$(dirname "$0")/harness.sh" "$@"

GAMES_KEPT=${SNAKE_GAMES_KEPT:-50}
user_rows=(
  "a first game|HOME=@/home|window||esc|0|table games=1 recorded"
  "the XDG folders|HOME=@/home XDG_DATA_HOME=@/data XDG_STATE_HOME=@/state|window||esc|0|table games=1 recorded"
  "relative XDG folders count for nothing|HOME=@/home XDG_DATA_HOME=data XDG_STATE_HOME=state|window||esc|0|table games=1 cwd-empty"
  "no display, started twice|HOME=@/home|none|old-games||1|games=2 old-kept"
  "no home, an absolute data home|XDG_DATA_HOME=@/data|window|||64|refused nothing-made"
  "a relative home|HOME=relhome|window|||64|refused nothing-made cwd-empty"
  "an empty home|HOME=|window|||64|refused nothing-made"
  "a records folder that cannot be made|HOME=@/home|window|blocked||74|cannot-make"
  "records.txt a FIFO|HOME=@/home|window|fifo|return|5|fifo-error"
  "a game killed, then the next one|HOME=@/home|window|killed|esc|0|games=2 cut-kept"
  "the newest $GAMES_KEPT games kept|HOME=@/home|window|many-games|esc|0|games=$GAMES_KEPT newest-kept"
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
# The files of games in a games folder, the newest last.
games_in() { find "$1" -maxdepth 1 -name '[0-9]*.txt' -printf '%f\n' 2>/dev/null | sort; }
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
      ;;
    blocked)
      mkdir -p "$row/home"
      echo "in the way" >"$row/home/.local"
      ;;
    fifo)
      mkdir -p "$records"
      mkfifo "$records/records.txt"
      ;;
    killed)
      start_user "$row" window "${assignments[@]}"
      if WID=$("$PROBE" find "$TITLE" 15) && xdotool windowfocus --sync "$WID" && await "$run" intro; then
        killed_pid=$SNAKE_PID
        kill -KILL "$SNAKE_PID"
        expect_exit "$run, the first game killed" 137 5
      else
        fail "$run: the first game did not show its intro"
      fi
      ;;
  esac

  start_user "$row" "$display" "${assignments[@]}"
  case $keys in
    esc | return)
      if WID=$("$PROBE" find "$TITLE" 15) && xdotool windowfocus --sync "$WID" && await "$run" intro; then
        xdotool key Return
        [[ $keys == esc ]] && await "$run" menu && xdotool key Escape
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
        game=$games/$(games_in "$games" | tail -n 1)
        if grep -qx "records $(base64 -w0 "$records/records.txt")" "$game" &&
          [[ $(basename "$game") == 20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]-[0-5][0-9]-[0-5][0-9]-*.txt ]]; then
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
        expected=$( (tail -n $((GAMES_KEPT - 1)) "$row/before"; games_in "$games" | tail -n 1) | sort)
        [[ $(games_in "$games") == "$expected" && -s $games/notes.txt ]] &&
          pass "$run: the newest $GAMES_KEPT games are kept, the oldest removed, the player's notes.txt left" ||
          fail "$run: the games folder holds $(games_in "$games" | head -n 3) ..."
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
        [[ -z $(find "$row" -mindepth 1 -not -path "$row/cwd" -not -path "$row/config" \
          -not -name stdout -not -name stderr) ]] || fail "$run: made $(find "$row" -mindepth 1)"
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
