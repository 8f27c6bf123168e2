#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests, on a unix socket in a private temporary folder
# (no TCP port), stopped by its process id.
#   scripts/with-postgres.sh COMMAND...   runs COMMAND with the server up
#   . scripts/with-postgres.sh; pg_start; ...; pg_stop
#   scripts/with-postgres.sh --control restart|stop|start   a test's own restart of that server
# While it runs, SCANLET_TEST_PGHOST/PGPORT/PGUSER/PGDATABASE tell the tests where it is.

pg_bindir() {
  local dir
  dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [ -n "$dir" ]; then echo "$dir"; else dirname "$(command -v initdb)"; fi
}

# The server's options: a unix socket in its folder, no TCP port, no waits for the disk.
pg_options() {
  echo "-k $1 -p 5432 -c listen_addresses= -c fsync=off -c full_page_writes=off"
}

pg_start() {
  local bin as=()
  bin=$(pg_bindir)
  if [ ! -x "$bin/initdb" ]; then
    echo "PostgreSQL is not installed (scripts/install-deps.sh test installs it)." >&2
    return 1
  fi
  PG_TEST_DIR=$(mktemp -d /tmp/scanlet-pg.XXXXXX)
  if [ "$(id -u)" -eq 0 ]; then
    # The server refuses to run as root: it runs as the unprivileged postgres user.
    chown postgres: "$PG_TEST_DIR"
    as=(runuser -u postgres --)
  fi
  chmod 700 "$PG_TEST_DIR"
  "${as[@]}" "$bin/initdb" -D "$PG_TEST_DIR/data" -U postgres --auth=trust --no-sync -E UTF8 --locale=C \
    >"$PG_TEST_DIR/initdb.log" 2>&1 || { cat "$PG_TEST_DIR/initdb.log" >&2; return 1; }
  # shellcheck disable=SC2046
  "${as[@]}" "$bin/postgres" -D "$PG_TEST_DIR/data" $(pg_options "$PG_TEST_DIR") >"$PG_TEST_DIR/server.log" 2>&1 &
  local i
  for ((i = 0; i < 300; i++)); do
    "$bin/pg_isready" -q -h "$PG_TEST_DIR" -p 5432 && break
    sleep 0.1
  done
  PG_TEST_PID=$(head -n 1 "$PG_TEST_DIR/data/postmaster.pid" 2>/dev/null || true)
  if [ -z "$PG_TEST_PID" ] || ! "$bin/pg_isready" -q -h "$PG_TEST_DIR" -p 5432; then
    cat "$PG_TEST_DIR/server.log" >&2
    return 1
  fi
  "$bin/psql" -q -h "$PG_TEST_DIR" -p 5432 -U postgres -d postgres -c "CREATE DATABASE scanlet_test" >/dev/null
  export SCANLET_TEST_PGHOST=$PG_TEST_DIR SCANLET_TEST_PGPORT=5432 SCANLET_TEST_PGUSER=postgres \
    SCANLET_TEST_PGDATABASE=scanlet_test
  echo "== PostgreSQL $("$bin/postgres" --version | awk '{print $3}') for the tests: pid $PG_TEST_PID, socket in $PG_TEST_DIR"
}

# Restarts, stops or starts again the server that SCANLET_TEST_PGHOST names, waiting until done.
pg_control() {
  local dir=${SCANLET_TEST_PGHOST:?no test server runs (SCANLET_TEST_PGHOST is unset)} bin as=()
  bin=$(pg_bindir)
  [ "$(id -u)" -eq 0 ] && as=(runuser -u postgres --)
  case $1 in
    restart | stop) "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -w -m fast "$1" >/dev/null ;;
    start) "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -w -l "$dir/data/restarted.log" -o "$(pg_options "$dir")" start \
      >/dev/null ;;
    *) echo "pg_control: restart, stop or start, not ${1:-nothing}" >&2; return 2 ;;
  esac
}

pg_stop() {
  # A test may have restarted it: the server's own file names the process that runs now.
  [ -n "${PG_TEST_DIR:-}" ] && [ -f "$PG_TEST_DIR/data/postmaster.pid" ] &&
    PG_TEST_PID=$(head -n 1 "$PG_TEST_DIR/data/postmaster.pid")
  if [ -n "${PG_TEST_PID:-}" ]; then
    kill -INT "$PG_TEST_PID" 2>/dev/null || true
    local i
    for ((i = 0; i < 100; i++)); do kill -0 "$PG_TEST_PID" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$PG_TEST_PID" 2>/dev/null || true
  fi
  [ -n "${PG_TEST_DIR:-}" ] && rm -rf "$PG_TEST_DIR"
  PG_TEST_PID= PG_TEST_DIR=
  unset SCANLET_TEST_PGHOST SCANLET_TEST_PGPORT SCANLET_TEST_PGUSER SCANLET_TEST_PGDATABASE
}

if [ "${BASH_SOURCE[0]}" = "$0" ] && [ "${1:-}" = --control ]; then
  set -euo pipefail
  pg_control "${2:-}"
elif [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  pg_start
  trap pg_stop EXIT
  "$@"
fi
