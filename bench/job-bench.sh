#!/usr/bin/env bash
# The whole unattended job, `duvelin -a kalmora`, as a scheduler runs it: one statement over a table of
# five columns through the SQLite ODBC driver, the export file written to the data folder and uploaded
# to a portal on port 80 (the test portal, inside a private network namespace, reading every request
# to its end and keeping none). Side by side, in one run, for exports of about 10 MiB, 36 MiB (300,000
# rows) and 1 GiB (tables generated on the fly, removed at the end):
#   - the program with the driver in streaming mode (StepAPI=1) and with its default settings;
#   - isql writing the rows to a file, plus curl sending the encoded body (encoded beforehand, untimed);
#   - the two floors of the job, which cannot overlap (the file is read whole before the upload, whose
#     Content-Length comes before the body): the fetch floor, bench/FetchFloor.c, built here, fetching
#     every row as text, block-bound, and nothing else; and the send floor, curl posting the very body
#     the program sends for its export file (encoded beforehand, untimed) to the same portal.
# Peak memory is the kernel's figure for the measured process alone (GNU time's %M); the program's
# baseline is a run that reads nothing and sends nothing (--auto=nichts). Times are medians of the runs.
#
# Usage: bench/job-bench.sh <duvelin> <duvelin-test-portal> [runs] [sizes]
#   sizes: any of 10M 36M 1G (default all three); the 1 GiB export is measured twice whatever `runs` is,
#   so that each of two compared programs goes first once (the median of two is the faster run).
#   With DUVELIN_BENCH_BEFORE=<another duvelin> that program runs too, interleaved with the first in
#   the same loop (StepAPI=1), so that a change is compared under the same load of a shared machine.
# Needs root (or unprivileged user namespaces), sqlite3, libsqliteodbc, unixodbc, curl and GNU time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
# shellcheck source=SCRIPTDIR/../tests/e2e/portal-env.sh
source "$root/tests/e2e/portal-env.sh"

duvelin_inside_namespace "--net --mount" "$0" "$@"

duvelin=$(realpath "${1:?path of the duvelin program}")
before=${DUVELIN_BENCH_BEFORE:+$(realpath "$DUVELIN_BENCH_BEFORE")}
portal=$(realpath "${2:?path of duvelin-test-portal}")
runs=${3:-3}
sizes=${4:-"10M 36M 1G"}
key=$(duvelin_build_key "$(dirname "$duvelin")/../.." 2>/dev/null || true)
key=${key:-qhwtrvmzkpldsbnxea}

domain=bench-portal.example
user="bench@$domain"
password=Messlauf-2026
work=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-job-bench.XXXXXX")
cleanup() {
  duvelin_stop_portal
  rm -rf "$work"
}
trap cleanup EXIT

duvelin_isolate_host "www.$domain" "$work/hosts"
duvelin_start_portal "$portal" "$work/record" 'OK!' --discard yes

cc -O2 -o "$work/fetch_floor" "$here/FetchFloor.c" -lodbc

statement='SELECT Nr, Name, Ort, Betrag, Notiz FROM t'
printf '%s\r\n' "$statement" >"$work/statements.sql"
data=$work/data
mkdir -p "$data" "$work/home"
duvelin_settings_file "$work/config/duvelin/HKEY_CURRENT_USER.reg" "$data/" "$user" "$password" \
  "$work/statements.sql" "$key"
export XDG_CONFIG_HOME=$work/config HOME=$work/home QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
duvelin_odbc_setup "$work/odbc" "$work/bench.db"

odbc_mode() { # step | default
  if [ "$1" = step ]; then
    printf '[duvelin]\nDriver=SQLite3\nDatabase=%s\nStepAPI=1\n' "$work/bench.db" >"$ODBCINI"
  else
    printf '[duvelin]\nDriver=SQLite3\nDatabase=%s\n' "$work/bench.db" >"$ODBCINI"
  fi
}

# measure <name> <command>...: appends "seconds peak-KiB user-seconds system-seconds" of one run to
# $work/<name>.runs
measure() {
  local name=$1
  shift
  # What the run before left to write back would otherwise be written back during this one: at 1 GiB
  # the second of two runs took half again as long, all of it system time.
  sync
  if ! /usr/bin/time -f '%e %M %U %S' -o "$work/time.out" "$@" >"$work/$name.log" 2>&1; then
    echo "FAILED: $* (see below)" >&2
    tail -n 20 "$work/$name.log" >&2
    exit 1
  fi
  cat "$work/time.out" >>"$work/$name.runs"
}
median_seconds() { sort -n "$work/$1.runs" | awk '{ s[NR] = $1 } END { print s[int((NR + 1) / 2)] }'; }
median_cpu() { awk '{ print $3 + $4 }' "$work/$1.runs" | sort -n | awk '{ s[NR] = $1 } END { print s[int((NR + 1) / 2)] }'; }
peak_mib() { sort -k2 -n "$work/$1.runs" | awk 'END { printf "%.1f", $2 / 1024 }'; }

make_table() { # <rows>
  rm -f "$work/bench.db"
  sqlite3 "$work/bench.db" "create table t(Nr integer, Name text, Ort text, Betrag real, Notiz text);
with recursive s(x) as (select 1 union all select x + 1 from s where x < $1)
insert into t select x, 'Kunde ' || x,
  substr('Berlin    Hamburg   München   Köln      Frankfurt Stuttgart Düsseldorf', 1 + (x % 7) * 10, 10),
  round((x * 7919 % 1000000) / 100.0, 2), substr(hex(randomblob(64)), 1, 50 + x % 61) from s;"
}

# body_of <file>: the request body of the upload of that file: the portal's fields, then the file's lines
# each followed by LF CR, encoded.
body_of() {
  printf 'AUTH_USER=%s&AUTH_PW=%s&filename=+%s&content=' "$(printf '%s' "$user" | "$portal" encode)" \
    "$(printf '%s' "$password" | "$portal" encode)" "$(printf '%s' "$1" | "$portal" encode)"
  "$portal" content "$1" | "$portal" encode
}

# post_body <name>: measures curl posting $work/body.txt to the portal, then removes the file.
# --upload-file streams the file (--data-binary @file holds it in memory, and fails on 1 GiB).
post_body() {
  measure "$1" curl -sS -o /dev/null -X POST -H 'Expect:' -H 'Content-Type: application/x-www-form-urlencoded' \
    --upload-file "$work/body.txt" "http://www.$domain/tivra/duvelin/index.php"
  rm -f "$work/body.txt"
}

rows_of() {
  case $1 in
  10M) echo 84000 ;;
  36M) echo 300000 ;;
  1G) echo 8600000 ;;
  *) echo "unknown size $1" >&2; exit 2 ;;
  esac
}

echo "Machine load before: $(uptime)"
: >"$work/baseline.runs"
# The baseline run reads nothing and sends nothing, so it ends with status 1.
for _ in $(seq "$runs"); do
  /usr/bin/time -f '%e %M' -o "$work/time.out" "$duvelin" --auto=nichts >"$work/baseline.log" 2>&1 || true
  cat "$work/time.out" >>"$work/baseline.runs"
done

summary=$work/summary.txt
: >"$summary"
for size in $sizes; do
  rows=$(rows_of "$size")
  n=$runs
  [ "$size" = 1G ] && n=2
  echo
  echo "== $size: $rows rows, $n run(s) each; load $(uptime | sed 's/.*load average: //')"
  make_table "$rows"
  for name in step default floor send isql curl before; do : >"$work/$name.runs"; done
  for run in $(seq "$n"); do
    odbc_mode step
    # The program measured first after the table was made or the peers ran is some 10 % slower (seen
    # with the same program in both places), so the two programs take turns at going first.
    if [ -n "$before" ] && [ $((run % 2)) = 0 ]; then
      measure before "$before" -a kalmora
      cp "$data/Export-0.txt" "$work/theirs.txt"
      measure step "$duvelin" -a kalmora
    else
      measure step "$duvelin" -a kalmora
      if [ -n "$before" ]; then
        cp "$data/Export-0.txt" "$work/theirs.txt"
        measure before "$before" -a kalmora
      fi
    fi
    export_bytes=$(stat -c %s "$data/Export-0.txt")
    if [ -n "$before" ]; then
      cmp -s "$work/theirs.txt" "$data/Export-0.txt" || echo "NOTE: the two programs wrote different export files"
      rm -f "$work/theirs.txt"
    fi
    measure floor "$work/fetch_floor" duvelin "$statement"
    # The send floor: the program's own request body for the file it wrote, as the upload lists it.
    body_of "$data/Export-0.txt" >"$work/body.txt"
    post_body send
    printf '%s\n' "$statement" >"$work/isql.sql"
    measure isql sh -c "isql duvelin -b -x0x09 -L300 <'$work/isql.sql' >'$work/isql.txt'"
    body_of "$work/isql.txt" >"$work/body.txt"
    rm -f "$work/isql.txt"
    post_body curl
    odbc_mode default
    measure default "$duvelin" -a kalmora
  done
  export_mib=$(awk -v b="$export_bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$size" "$export_mib" "$(median_seconds step)" \
    "$(median_seconds default)" "$(median_seconds isql)" "$(median_seconds curl)" "$(median_seconds floor)" \
    "$(peak_mib step)" "$(peak_mib default)" "$(peak_mib baseline)" "$(median_cpu step)" "$(median_cpu floor)" \
    "$(median_seconds send)" |
    tee -a "$summary"
  if [ -n "$before" ]; then
    printf '%s\t%s\t%s\t%s\t%s\n' "$size" "$(median_seconds before)" "$(median_cpu before)" "$(peak_mib before)" \
      "$(median_seconds step)" >>"$work/before.txt"
  fi
  rm -f "$work/bench.db" "$data"/Export-*.txt
done

echo
echo "Machine load after: $(uptime)"
echo "== Summary (median wall seconds, and processor seconds (user + system) of ours and the fetch floor,"
echo "   which say more on a shared machine; peak MiB of the process alone; goals: ours at most half of"
echo "   isql+curl and 1.05 x the two floors (fetch + send), peak at most the baseline + 32 MiB, with the"
echo "   driver's defaults 1.5 x export + 96 MiB)"
awk -F '\t' '
  BEGIN {
    printf "%-5s %8s %8s %8s %8s %10s %8s %6s %7s %8s %8s %9s %9s %9s %9s\n", "size", "export", "ours s", "fetch s",
           "send s", "isql+curl", "default", "/peer", "/floors", "ours cpu", "flr cpu", "peak MiB", "dflt MiB",
           "base MiB", "goals"
  }
  {
    peer = $5 + $6; floors = $7 + $13; rp = $3 / peer; rf = $3 / floors
    mem = ($8 <= $10 + 32); dmem = ($9 <= 1.5 * $2 + 96)
    if (NR == 1) first = $8
    grow = (NR == 1) ? "" : sprintf(" growth %+.1f", $8 - first)
    goals = (rp <= 0.5 ? "t/peer ok" : "t/peer MISSED") ", " (rf <= 1.05 ? "t/floors ok" : "t/floors MISSED") ", " \
            (mem ? "mem ok" : "mem MISSED") ", " (dmem ? "dflt mem ok" : "dflt mem MISSED") grow
    printf "%-5s %6.1fMi %8.2f %8.2f %8.2f %10.2f %8.2f %6.2f %7.2f %8.2f %8.2f %9.1f %9.1f %9.1f  %s\n", $1, $2, $3,
           $7, $13, peer, $4, rp, rf, $11, $12, $8, $9, $10, goals
  }' "$summary"
if [ -n "$before" ]; then
  echo "== The same runs of $before (StepAPI=1), interleaved with the program above"
  awk -F '\t' 'BEGIN { printf "%-5s %10s %10s %10s %14s\n", "size", "before s", "before cpu", "before MiB", "ours/before" }
    { printf "%-5s %10.2f %10.2f %10.1f %14.2f\n", $1, $2, $3, $4, $5 / $2 }' "$work/before.txt"
fi
