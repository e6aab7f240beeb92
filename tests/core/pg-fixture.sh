#!/usr/bin/env bash
# A throw-away PostgreSQL server on loopback for the ODBC tests, run as a CTest fixture:
#   pg-fixture.sh start <state folder>  makes a cluster in a new temporary folder, starts it on a free
#                                       port of 127.0.0.1 and writes that port to <state folder>/port;
#   pg-fixture.sh stop <state folder>   stops the server and removes its folder.
# PostgreSQL refuses to run as root, so under root (as the tests run) the server runs as "postgres".
set -euo pipefail
action=${1:?start or stop}
state=${2:?state folder}

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "pg-fixture: PostgreSQL's server programs are missing (Debian package postgresql)" >&2
  exit 1
fi

as_server() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop_server() {
  [ -f "$state/cluster" ] || return 0
  local cluster
  cluster=$(cat "$state/cluster")
  as_server "$bindir/pg_ctl" -D "$cluster/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$cluster" "$state"
}

case $action in
start)
  stop_server
  mkdir -p "$state"
  # Outside the build folder, which the server's user may not be able to reach.
  cluster=$(mktemp -d /tmp/duvelin-pg.XXXXXX)
  echo "$cluster" >"$state/cluster"
  [ "$(id -u)" -ne 0 ] || chown postgres: "$cluster"
  if ! as_server "$bindir/initdb" -D "$cluster/data" -A trust -U postgres -E UTF8 --locale=C --no-sync \
      >"$cluster/initdb.log" 2>&1; then
    cat "$cluster/initdb.log" >&2
    exit 1
  fi
  # A port another program holds makes the start fail; then another port is tried.
  for _ in $(seq 1 20); do
    port=$((20000 + RANDOM % 30000))
    if as_server "$bindir/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 60 \
        -o "-p $port -k $cluster -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null 2>&1; then
      # pg_isready waits up to 60 seconds for the server to accept connections.
      "$bindir/pg_isready" -q -h 127.0.0.1 -p "$port" -t 60
      echo "$port" >"$state/port"
      exit 0
    fi
  done
  echo "pg-fixture: the server did not start" >&2
  cat "$cluster/server.log" >&2 || true
  exit 1
  ;;
stop)
  stop_server
  ;;
*)
  echo "pg-fixture: unknown action $action" >&2
  exit 2
  ;;
esac
