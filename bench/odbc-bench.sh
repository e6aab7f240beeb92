#!/usr/bin/env bash
# Compares the database reader's export with unixODBC's isql on two tables, through the SQLite ODBC
# driver and PostgreSQL's ANSI driver, each with two settings:
#   N: 1,000,000 rows of 10 numeric columns;  T: 200,000 rows of 5 text columns of 20 to 200 bytes.
# With the sqlite_bench program as third argument it also compares the address-book read with the
# sqlite3 tool. Ends with one summary table: our time and peak against the peer's, and the goals.
# Usage: bench/odbc-bench.sh <odbc_bench program> [runs] [sqlite_bench program]
# Needs the packages sqlite3, libsqliteodbc, unixodbc, postgresql and odbc-postgresql.
set -euo pipefail
bench=$(realpath "${1:?path of the odbc_bench program}")
runs=${2:-3}
sqlite_bench=${3:+$(realpath "$3")}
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

# Each configuration defines "duvelin" anew; every measured program is a process of its own. The
# summary lines ("ROW" + TAB + fields) are gathered for the table at the end.
rows=$work/rows.txt
: >"$rows"
run() {
  local title=$1 label=$2 source=$3
  printf '[duvelin]\n%s\n' "$source" >"$ODBCSYSINI/odbc.ini"
  for table in n t; do
    longest=30
    [ $table = t ] && longest=200
    echo
    echo "== $title, table ${table^^}"
    "$bench" compare duvelin "select * from $table" $longest "$runs" "$label, ${table^^}" | tee -a "$rows" |
      grep -v '^ROW'
  done
}
run "SQLite ODBC, StepAPI=1 (rows made as they are fetched)" "SQLite ODBC StepAPI=1" "Driver=SQLite3
Database=$work/bench.db
StepAPI=1"
run "SQLite ODBC, default settings (whole result made when executed)" "SQLite ODBC default" "Driver=SQLite3
Database=$work/bench.db"
run "PostgreSQL ANSI, UseDeclareFetch=1 Fetch=10000 (cursor)" "PostgreSQL UseDeclareFetch=1" "$pg
UseDeclareFetch=1
Fetch=10000"
run "PostgreSQL ANSI, default settings (whole result held by the driver)" "PostgreSQL default" "$pg"

if [ -n "$sqlite_bench" ]; then
  echo
  echo "== IncrediMail address book (CONTACTS: 200,000 rows of 5 text columns, like T) against sqlite3 -tabs"
  "$sqlite_bench" 200000 "$runs" | tee -a "$rows" | grep -v '^ROW'
fi

echo
echo "== Summary: median wall time of $runs run(s), largest peak; target time is a share of the peer's"
echo "   (isql, or sqlite3 for the address book), memory limit is 1.5 x export file + 32 MiB"
awk -F '\t' '
  BEGIN {
    printf "%-36s %8s %8s %6s %7s %9s %9s %9s  %s\n", "source, setting, table", "ours s", "peer s", "ratio",
           "target", "ours MiB", "limit", "peer MiB", "goals"
  }
  $1 == "ROW" {
    verdict = ($5 <= $6 ? "time met" : "time MISSED") ", " ($7 <= $8 ? "memory met" : "memory MISSED")
    printf "%-36s %8.3f %8.3f %6.2f %7s %9.1f %9.1f %9.1f  %s\n", $2, $3, $4, $5, "<= " $6, $7, $8, $9, verdict
  }' "$rows"
