#!/usr/bin/env bash
# A signal while the records are saved: the clearing's two saves (the
# backup, then the table) are typed ahead, and the signal is sent as soon as
# the first one shows. The game finishes the save in progress, starts no
# other, and stops with 255: each file holds a whole table, and no temporary
# is left.
source "$(dirname "$0")/harness.sh" "$@"

head -c 650 /dev/urandom >"$WORK/old-records.txt"
mkdir -p "$WORK/replay-clear"
cp "$WORK/old-records.txt" "$WORK/replay-clear/records.txt"
printf 'key Enter\nkey Down\nkey Down\nkey Down\nkey Enter\nkey y\n' >"$WORK/clear.keys"
(cd "$WORK/replay-clear" && "$REPLAY" "$WORK/clear.keys" >/dev/null 2>&1)
for round in TERM-1 INT-1 TERM-2 INT-2 TERM-3 INT-3; do
  signal=${round%-*}
  run=save$round
  mkdir -p "$WORK/$run"
  cp "$WORK/old-records.txt" "$WORK/$run/records.txt"
  if start_snake "$run"; then
    xdotool key Return Down Down Down Return y
    moment=none
    for _ in $(seq 2000000); do
      if compgen -G "$WORK/$run/.records*.txt.*" >/dev/null; then
        moment="a temporary was there"
        break
      fi
      if [[ -e $WORK/$run/recordslast.txt ]]; then
        moment="the backup was there"
        break
      fi
    done
    kill -"$signal" "$SNAKE_PID"
    expect_exit "SIG$signal during a save ($moment)" 255 5
    records=$WORK/$run/records.txt
    if cmp -s "$records" "$WORK/old-records.txt" || cmp -s "$records" "$WORK/replay-clear/records.txt"; then
      pass "$run: records.txt holds the old table or the cleared one"
    else
      fail "$run: records.txt is torn: $(wc -c <"$records") bytes"
    fi
    if [[ -e $WORK/$run/recordslast.txt ]] && ! cmp -s "$WORK/$run/recordslast.txt" "$WORK/old-records.txt"; then
      fail "$run: recordslast.txt is torn"
    fi
    left=$(compgen -G "$WORK/$run/.records*" || true)
    [[ -z $left ]] && pass "$run: no temporary left" || fail "$run: temporaries left: $left"
  fi
done

finish
