#!/usr/bin/env bash
# Compares the database reader's export with unixODBC's isql on two tables, through the SQLite ODBC
# driver and PostgreSQL's ANSI driver:
#   N: 1,000,000 rows of 10 numeric columns;  T: 200,000 rows of 5 text columns of 20 to 200 bytes.
# Usage: bench/odbc-bench.sh <odbc_bench program> [runs]
# Needs the packages sqlite3, libsqliteodbc, unixodbc, postgresql and odbc-postgresql.
set -euo pipefail
bench=$(realpath "${1:?path of the odbc_bench program}")
runs=${2:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/duvelin-odbc-bench.XXXXXX)
pgstate=$work/pg
cleanup() {
  bash "$root/tests/core/pg-fixture.sh" stop "$pgstate" || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "Making the SQLite tables ..."
sqlite3 "$work/bench.db" <<'SQL'
create table n(i integer, a bigint, b integer, c double, d double, e real, f numeric(12,2), g numeric(12,2),
               h double, k integer);
with recursive s(x) as (select 1 union all select x + 1 from s where x < 1000000)
insert into n select x, x * 1000003, x % 1000, x / 7.0, x * 0.25, x / 3.0, round(x / 9.0, 2), round(x * 1.01, 2),
                     -x / 11.0, x % 7 from s;
create table t(a text, b text, c text, d text, e text);
with recursive s(x) as (select 1 union all select x + 1 from s where x < 200000)
insert into t select substr(hex(randomblob(100)), 1, 20 + abs(random()) % 181),
                     substr(hex(randomblob(100)), 1, 20 + abs(random()) % 181),
                     substr(hex(randomblob(100)), 1, 20 + abs(random()) % 181),
                     substr(hex(randomblob(100)), 1, 20 + abs(random()) % 181),
                     substr(hex(randomblob(100)), 1, 20 + abs(random()) % 181) from s;
SQL

echo "Starting PostgreSQL and making its tables ..."
bash "$root/tests/core/pg-fixture.sh" start "$pgstate"
port=$(cat "$pgstate/port")
psql -q -h 127.0.0.1 -p "$port" -U postgres -d postgres <<'SQL'
create table n(i integer, a bigint, b integer, c double precision, d double precision, e real,
               f numeric(12,2), g numeric(12,2), h double precision, k integer);
insert into n select x, x::bigint * 1000003, x % 1000, x / 7.0, x * 0.25, x / 3.0, round(x / 9.0, 2),
                     round(x * 1.01, 2), -x / 11.0, x % 7 from generate_series(1, 1000000) x;
create table t(a text, b text, c text, d text, e text);
insert into t select substr(repeat(md5(random()::text), 7), 1, 20 + (random() * 180)::int),
                     substr(repeat(md5(random()::text), 7), 1, 20 + (random() * 180)::int),
                     substr(repeat(md5(random()::text), 7), 1, 20 + (random() * 180)::int),
                     substr(repeat(md5(random()::text), 7), 1, 20 + (random() * 180)::int),
                     substr(repeat(md5(random()::text), 7), 1, 20 + (random() * 180)::int)
              from generate_series(1, 200000) x;
vacuum analyze;
SQL

export ODBCSYSINI=$work/odbc
mkdir -p "$ODBCSYSINI"
cp /etc/odbcinst.ini "$ODBCSYSINI/"
pg="Driver=PostgreSQL ANSI
Servername=127.0.0.1
Port=$port
Database=postgres
Username=postgres
BoolsAsChar=0"

# Each configuration defines "duvelin" anew; every measured program is a process of its own.
run() {
  local title=$1 source=$2
  printf '[duvelin]\n%s\n' "$source" >"$ODBCSYSINI/odbc.ini"
  for table in n t; do
    longest=30
    [ $table = t ] && longest=200
    echo
    echo "== $title, table ${table^^}"
    "$bench" compare duvelin "select * from $table" $longest "$runs"
  done
}
run "SQLite ODBC, StepAPI=1 (rows made as they are fetched)" "Driver=SQLite3
Database=$work/bench.db
StepAPI=1"
run "SQLite ODBC, default settings (whole result made when executed)" "Driver=SQLite3
Database=$work/bench.db"
run "PostgreSQL ANSI, UseDeclareFetch=1 Fetch=10000 (cursor)" "$pg
UseDeclareFetch=1
Fetch=10000"
run "PostgreSQL ANSI, default settings (whole result held by the driver)" "$pg"
