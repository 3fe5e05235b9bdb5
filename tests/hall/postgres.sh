#!/usr/bin/env bash
# A PostgreSQL server of the tests' own, from Debian's postgresql package,
# listening on a free port of 127.0.0.1 only:
#
#   tests/hall/postgres.sh start DIR   # prints its URL and writes it to DIR/url
#   tests/hall/postgres.sh restart DIR # stops it and starts it again, as a crash's
#                                      # restart would, on the same port and data
#   tests/hall/postgres.sh stop DIR    # stops it and removes it and DIR
#
# PostgreSQL refuses to run as root, and CI runs as root: then the server is
# run as the unprivileged user `nobody`. Its data, socket and log are in a
# folder of their own made with mktemp and given to the server's user, not
# in DIR: DIR is in the build folder, which may be where nobody cannot go (a
# checkout in root's home, or in a folder of mode 0700). DIR/home names
# that folder.
set -euo pipefail

command=${1:?start or stop}
dir=$(realpath -m "${2:?a folder}")
# The server's user may not enter the folder this was started in.
cd /
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [[ -z $bindir || ! -x $bindir/initdb ]]; then
  echo "postgres.sh: no initdb under /usr/lib/postgresql (install the postgresql package)" >&2
  exit 1
fi

as_owner=()
if [[ $(id -u) -eq 0 ]]; then
  as_owner=(runuser -u nobody --)
fi

# Stops the server whose folder DIR/home names, and removes both folders.
stop() {
  local home=
  [[ -s $dir/home ]] && home=$(cat "$dir/home")
  if [[ -n $home && -d $home/data ]]; then
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$home/data" -m fast -w stop >/dev/null || true
  fi
  [[ -n $home ]] && rm -rf "$home"
  rm -rf "$dir"
}

case $command in
  start)
    stop
    mkdir -p "$dir"
    home=$(mktemp -d -t snake-hall-postgres.XXXXXX)
    echo "$home" >"$dir/home"
    if ((${#as_owner[@]})); then
      chown nobody: "$home"
      if ! "${as_owner[@]}" test -w "$home"; then
        echo "postgres.sh: the user nobody cannot write in $home, made by mktemp in" \
          "${TMPDIR:-/tmp}; point TMPDIR at a folder that every user can enter" >&2
        exit 1
      fi
    fi
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    "${as_owner[@]}" "$bindir/initdb" -D "$home/data" -U hall --auth=trust -E UTF8 \
      --no-instructions >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2
      exit 1
    }
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$home/data" -l "$home/server.log" -w -t 120 \
      -o "-p $port -k $home -c listen_addresses=127.0.0.1 -c max_connections=300" \
      start >/dev/null || {
      cat "$home/server.log" >&2
      exit 1
    }
    url="postgresql://hall@127.0.0.1:$port/postgres"
    echo "$url" >"$dir/url"
    echo "$url"
    ;;
  restart)
    home=$(cat "$dir/home")
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$home/data" -m immediate -w -t 120 restart >/dev/null
    ;;
  stop)
    stop
    ;;
  *)
    echo "postgres.sh: start or stop" >&2
    exit 64
    ;;
esac
