#!/usr/bin/env bash
# A PostgreSQL server of the tests' own, from Debian's postgresql package, in
# a folder of its own, listening on a free port of 127.0.0.1 only:
#
#   tests/hall/postgres.sh start DIR   # prints its URL and writes it to DIR/url
#   tests/hall/postgres.sh stop DIR    # stops it and removes DIR
#
# PostgreSQL refuses to run as root, and CI runs as root: then the server is
# run as the unprivileged user `nobody`, and DIR is given to it.
set -euo pipefail

command=${1:?start or stop}
dir=${2:?a folder}
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [[ -z $bindir || ! -x $bindir/initdb ]]; then
  echo "postgres.sh: no initdb under /usr/lib/postgresql (install the postgresql package)" >&2
  exit 1
fi

as_owner=()
if [[ $(id -u) -eq 0 ]]; then
  as_owner=(runuser -u nobody --)
fi

case $command in
  start)
    rm -rf "$dir"
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if ((${#as_owner[@]})); then chown nobody: "$dir"; fi
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    "${as_owner[@]}" "$bindir/initdb" -D "$dir/data" -U hall --auth=trust -E UTF8 \
      --no-instructions >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2
      exit 1
    }
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 120 \
      -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c max_connections=300" \
      start >/dev/null || {
      cat "$dir/server.log" >&2
      exit 1
    }
    url="postgresql://hall@127.0.0.1:$port/postgres"
    echo "$url" >"$dir/url"
    echo "$url"
    ;;
  stop)
    if [[ -d $dir/data ]]; then
      "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "postgres.sh: start or stop" >&2
    exit 64
    ;;
esac
