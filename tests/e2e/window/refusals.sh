#!/usr/bin/env bash
# snake answers --help and --version without a window, and refuses a
# recording at a records file before the game starts, by name and as the
# same file, with a display or without; and one at what is not a file (a
# FIFO, a device, a folder, a link to nowhere), named for what it is.
source "$(dirname "$0")/harness.sh" "$@"

mkdir -p "$WORK/refusals"
empty_records "$WORK/refusals"
ln "$WORK/refusals/records.txt" "$WORK/refusals/hard.txt"
ln -s records.txt "$WORK/refusals/link.txt"
mkfifo "$WORK/refusals/fifo.txt"
mkdir "$WORK/refusals/folder"
ln -s nowhere/game.txt "$WORK/refusals/dangling.txt"
# arguments | display | exit code | standard output starts | standard error starts
refusal_rows=(
  "--help|window|0|usage: snake [--record FILE|"
  "--version|none|0|snake |"
  "--bogus|window|64||snake: unknown option --bogus"
  "--record records.txt|window|64||snake: --record records.txt would write over records.txt"
  "--record records.txt|none|64||snake: --record records.txt would write over records.txt"
  "--record ./recordslast.txt|window|64||snake: --record ./recordslast.txt would write over recordslast.txt"
  "--record hard.txt|window|64||snake: --record hard.txt would write over records.txt"
  "--record link.txt|none|64||snake: --record link.txt would write over records.txt"
  "--record fifo.txt|window|74||snake: cannot record to fifo.txt: it is a FIFO, not a regular file"
  "--record /dev/null|window|74||snake: cannot record to /dev/null: it is a character device, not a regular file"
  "--record /dev/full|none|74||snake: cannot record to /dev/full: it is a character device, not a regular file"
  "--record folder|window|74||snake: cannot record to folder: it is a folder, not a regular file"
  "--record dangling.txt|window|74||snake: cannot record to dangling.txt: it is a link to nowhere/game.txt, which is not there"
  "--record nowhere/game.txt|window|74||snake: cannot record to nowhere/game.txt: there is no folder nowhere"
)
for refusal_row in "${refusal_rows[@]}"; do
  IFS='|' read -r arguments display code out err <<<"$refusal_row"
  read -r -a words <<<"$arguments"
  display_environment=()
  [[ $display == none ]] && display_environment=(-u DISPLAY -u WAYLAND_DISPLAY)
  (cd "$WORK/refusals" && timeout 20 env "${display_environment[@]}" "$SNAKE" "${words[@]}" \
    >stdout 2>stderr)
  status=$?
  if ((status == code)) && [[ $(cat "$WORK/refusals/stdout") == "$out"* ]] &&
    [[ $(cat "$WORK/refusals/stderr") == "$err"* ]] && [[ -n $out || ! -s $WORK/refusals/stdout ]] &&
    cmp -s "$WORK/refusals/records.txt" <(head -c 650 /dev/zero) &&
    [[ -z $(find "$WORK/refusals" -name '.*') && ! -e $WORK/refusals/recordslast.txt ]]; then
    pass "snake $arguments ($display): exit code $code, $(head -n 1 "$WORK/refusals/stdout" "$WORK/refusals/stderr" | grep -v '^==' | grep . | head -n 1)"
  else
    fail "snake $arguments ($display): exit code $status, stdout '$(head -c 200 "$WORK/refusals/stdout")', stderr '$(cat "$WORK/refusals/stderr")'"
  fi
done
settle

finish
