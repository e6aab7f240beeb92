#!/usr/bin/env bash
# Faults end to end: the real program, started as a scheduler starts it (-a kalmora), meets one fault.
# Each case checks what is lost, which must be nothing: the failure is reported (exit status 1 and its
# message), nothing partial reaches the portal as if it were whole, the settings file stays as it was,
# and the run goes on with the files that can still be sent.
#
# Usage: fault-matrix.sh <case> <duvelin> <duvelin-test-portal> <duvelin-fault-portal> [credential key]
#   full_disk           the data folder and the settings folder on a tiny file system that fills up
#                       while an export file is written
#   settings_read_only  the settings folder is read-only, and start-up must create a missing setting
#   portal_reset        the portal resets the connection in the middle of the first file's body
#   portal_junk         the portal answers bytes that are no HTTP response, or a body of junk; the
#                       next file is answered "OK!"
#   many_files          2,000 statements give 2,000 files in one run; the program's memory and open
#                       file handles are taken at fixed requests and must stay flat
# Everything runs in a private network and mount namespace, as in run-e2e.sh. Exits 77 (skipped) where
# no namespace can be made. A run that does not end within its time limit fails the case: the program
# hangs, and a run without anyone at the screen must end by itself. Set DUVELIN_E2E_KEEP=1 to keep the
# scratch folder.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/portal-env.sh
source "$here/portal-env.sh"
# shellcheck source=SCRIPTDIR/../lib/testlib.sh
source "$here/../lib/testlib.sh"

[ $# -ge 4 ] ||
  { echo "usage: $0 <case> <duvelin> <duvelin-test-portal> <duvelin-fault-portal> [credential key]" >&2; exit 2; }

fault=$1
case "$fault" in
full_disk | settings_read_only | portal_reset | portal_junk | many_files) ;;
*)
  echo "unknown case: $fault" >&2
  exit 2
  ;;
esac
duvelin_inside_namespace "--net --mount" "$0" "$@"

duvelin=$(realpath "$2")
portal=$(realpath "$3")
faulty=$(realpath "$4")
key=${5:-qhwtrvmzkpldsbnxea}

duvelin_e2e_user

work=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-fault.XXXXXX")
mounts=()

unmount_all() {
  local mount
  for mount in "${mounts[@]}"; do
    umount "$mount" 2>/dev/null || true
  done
}
at_exit end_scratch "$work" 77
at_exit unmount_all
at_exit duvelin_stop_portal

# ---- the setting ------------------------------------------------------------------------------------

duvelin_isolate_host "www.$domain" "$work/hosts"
duvelin_test_environment "$work"

# The database behind the data source "duvelin": small tables, and Gross with $1 rows of 70 bytes.
make_database() {
  sqlite3 "$work/kalmora.db" <<SQL
CREATE TABLE Kunden (Nr INTEGER PRIMARY KEY, Name TEXT, Ort TEXT);
INSERT INTO Kunden VALUES (1, 'Müller GmbH', 'Köln'), (2, 'Schmidt & Söhne', 'C:\Kunden'), (3, 'Weber', '');
CREATE TABLE Artikel (Nr INTEGER PRIMARY KEY, Bezeichnung TEXT, Preis REAL);
INSERT INTO Artikel VALUES (10, 'Schraube M4', 12.5), (11, 'Mutter', 0.25);
CREATE TABLE Gross (Nr INTEGER PRIMARY KEY, Text TEXT);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
INSERT INTO Gross SELECT i, printf('Zeile %060d', i) FROM n;
SQL
  duvelin_odbc_setup "$work/odbc" "$work/kalmora.db"
}

small_statements=(
  'SELECT Nr, Name, Ort FROM Kunden ORDER BY Nr'
  'SELECT Nr, Bezeichnung, Preis FROM Artikel ORDER BY Nr'
  'SELECT Nr, Name FROM Kunden WHERE Nr = 2'
)

write_statements() { # <statement>...: the statement file, CR LF line ends as an installer leaves them
  printf '%s\r\n' "$@" >"$work/statements.sql"
}

# setup <data folder> <settings home>: the settings file of the user, as an installation leaves it:
# "Name" is not there, so start-up creates it.
setup() {
  data=$1
  config=$2
  settings=$config/duvelin/HKEY_CURRENT_USER.reg
  mkdir -p "$data"
  duvelin_settings_file "$settings" "$data/" "$user" "$password" "$work/statements.sql" "$key"
  export XDG_CONFIG_HOME=$config
}

start_portal() { # <case name> [fault portal options]...: records into $work/<case name>
  local name=$1 ready=$work/portal-ready
  shift
  duvelin_stop_portal
  requests=$work/$name
  mkdir -p "$requests"
  if [ $# -eq 0 ]; then
    duvelin_start_portal "$portal" "$requests" 'OK!' || exit 1
  else
    duvelin_start_server "$ready" "$faulty" --record "$requests" --ready "$ready" "$@" || exit 1
  fi
}

# run_program <name> <time limit in s>: runs "duvelin -a kalmora" to its end and sets `status`; the
# process id is in $work/<name>.pid for the portal's measurements, the output in $work/<name>.out and
# .err. A run that outlives the limit is stopped (status 124 or more).
run_program() {
  local name=$1 limit=$2
  status=0
  # shellcheck disable=SC2016 # $$ is the inner shell's, which exec hands to the program
  timeout --kill-after=5 "$limit" bash -c 'echo $$ >"$1"; shift; exec "$@"' run "$work/$name.pid" \
    "$duvelin" -a kalmora >"$work/$name.out" 2>"$work/$name.err" || status=$?
  if [ "$status" -ge 124 ]; then
    echo "duvelin -a kalmora did not end within $limit s; its output:"
    cat "$work/$name.out" "$work/$name.err"
  fi
}

# run_to_end <label> <name> <time limit in s> <expected status> <expected requests>: runs the program
# as run_program does and fails (returns 1) when it does not end; otherwise checks its exit status and
# how many requests the portal saw, and leaves those requests in `sent`, in the order they came.
run_to_end() {
  local label=$1 name=$2 limit=$3 expected_status=$4 expected_requests=$5
  run_program "$name" "$limit"
  [ "$status" -lt 124 ] || { fail "$label: the run did not end"; return 1; }
  [ "$status" -eq "$expected_status" ] || fail "$label: the run ended with status $status, expected $expected_status"
  mapfile -t sent < <(request_files)
  [ "${#sent[@]}" -eq "$expected_requests" ] ||
    fail "$label: the portal saw ${#sent[@]} requests for $expected_requests files"
}

# A run that does not end (status 124 or more from run_program) hangs, for instance on a message box
# or on writes retried for ever; it fails the case, whose other checks then say nothing.
failed_if_hanging() { # <label> <what the run meets>
  if [ "$status" -ge 124 ]; then
    fail "$1: the automatic run did not end within its time limit after $2 (a run without anyone at the screen must neither wait for a click nor retry for ever)"
    return 0
  fi
  return 1
}

request_files() {
  duvelin_request_files "$requests"
}

request_path() { # <request file>: the export file it names, decoded
  local raw
  raw=$("$portal" field filename "$1" 2>/dev/null) || return 1
  [ "${raw:0:1}" = + ] || return 1
  printf '%s' "${raw:1}" | "$portal" decode 2>/dev/null
}

export_files() { # the export files in the data folder, sorted
  find "$data" -mindepth 1 -maxdepth 1 -type f -name 'Export-*.txt' | sort
}

# Every request named a different export file of the data folder and carries exactly the bytes the
# upload of that file must have; `complete` lists the files sent whole.
check_requests_whole() { # <case name> <request file>...
  local name=$1 request path
  shift
  local -A seen=()
  complete=()
  for request in "$@"; do
    if ! path=$(request_path "$request"); then
      fail "$name: $(basename "$request") names no file"
      continue
    fi
    [ -z "${seen[$path]:-}" ] || fail "$name: $path was sent twice"
    seen[$path]=1
    duvelin_expected_request "$portal" "$user" "$password" "$path" "$work/expected.http"
    if cmp -s "$work/expected.http" "$request"; then
      complete+=("$path")
    else
      fail "$name: the request for $(basename "$path") is not the whole file ($(wc -c <"$request") bytes of $(wc -c <"$work/expected.http"))"
    fi
  done
}

# ---- the cases --------------------------------------------------------------------------------------

# The data folder and the settings folder share a file system of 128 KiB. The second statement's file
# (1.4 MB) cannot be written whole. Lost: nothing; the first and third files are sent whole, the second
# is reported ("ERROR!" and exit status 1) and no part of it reaches the portal as if it were the
# file, and the settings file keeps its bytes. A reference run on a roomy disk gives the bytes each
# request must have.
case_full_disk() {
  make_database 20000
  write_statements "${small_statements[0]}" 'SELECT Nr, Text FROM Gross ORDER BY Nr' "${small_statements[1]}"
  local volume=$work/volume
  setup "$volume/data" "$volume/config"

  start_portal reference
  run_program reference 120
  if [ "$status" -ne 0 ]; then
    fail "full_disk: the reference run on a roomy disk ended with status $status"
    cat "$work/reference.err"
    return
  fi
  local -A reference=()
  local request path
  while read -r request; do
    path=$(request_path "$request") && reference[$path]=$request
  done < <(request_files)
  [ "${#reference[@]}" -eq 3 ] || fail "full_disk: the reference run sent ${#reference[@]} files, not 3"

  # The same paths, now on the small file system, with the settings file as the reference run left it.
  cp -a "$volume/config" "$work/config-saved"
  mount -t tmpfs -o size=128k duvelin-full "$volume"
  mounts+=("$volume")
  cp -a "$work/config-saved" "$volume/config"
  mkdir -p "$data"
  cp "$settings" "$work/settings-before.reg"

  start_portal full
  run_program full 60
  failed_if_hanging full_disk "the full disk" && return

  [ "$status" -eq 1 ] || fail "full_disk: the run ended with status $status, expected 1"
  # The path joins the setting's text (with its trailing separator) and "/Export-1.txt".
  grep -qF "ERROR! ($data//Export-1.txt) IORESULT:" "$work/full.err" ||
    fail "full_disk: the failed write of Export-1.txt was not reported"
  for request in $(request_files); do
    path=$(request_path "$request") || { fail "full_disk: $(basename "$request") names no file"; continue; }
    if [ -z "${reference[$path]:-}" ]; then
      fail "full_disk: $path was sent, which the reference run did not send"
    elif ! cmp -s "${reference[$path]}" "$request"; then
      fail "full_disk: $(basename "$path") was sent, but not as the whole file ($(wc -c <"$request") bytes of $(wc -c <"${reference[$path]}"))"
    fi
  done
  grep -qsF "filename=+$(printf '%s' "$data/Export-0.txt" | "$portal" encode)&" "$requests"/request-*.http ||
    fail "full_disk: Export-0.txt, written before the disk was full, was not sent"
  cmp -s "$work/settings-before.reg" "$settings" || fail "full_disk: the settings file changed"
}

# The settings folder is mounted read-only (which holds for root too) and the settings file lacks
# "Name", which start-up creates. Lost: nothing; the failure names the settings file, the database is
# read and all three files are sent whole, the settings file keeps its bytes, and the run ends with 1.
case_settings_read_only() {
  make_database 1
  write_statements "${small_statements[@]}"
  setup "$work/data" "$work/config"
  cp "$settings" "$work/settings-before.reg"
  mount --bind "$config/duvelin" "$config/duvelin"
  mounts+=("$config/duvelin")
  mount -o remount,bind,ro "$config/duvelin"

  start_portal read-only
  run_program read-only 60
  failed_if_hanging settings_read_only "the unwritable settings file" && return

  [ "$status" -eq 1 ] || fail "settings_read_only: the run ended with status $status, expected 1"
  grep -qF "$settings" "$work/read-only.err" || fail "settings_read_only: no message names $settings"
  local -a sent
  mapfile -t sent < <(request_files)
  check_requests_whole settings_read_only "${sent[@]}"
  [ "${#complete[@]}" -eq 3 ] || fail "settings_read_only: ${#complete[@]} of 3 files were sent whole"
  cmp -s "$work/settings-before.reg" "$settings" || fail "settings_read_only: the settings file changed"
}

# The portal resets the first connection when half of its body (of about 0.6 MB) has arrived, and
# answers the others. Lost: nothing; the run goes on and sends the other two files whole, and ends
# with 1 because one file was not accepted.
case_portal_reset() {
  make_database 20000
  write_statements 'SELECT Nr, Text FROM Gross WHERE Nr <= 7000 ORDER BY Nr' \
    'SELECT Nr, Text FROM Gross WHERE Nr > 7000 AND Nr <= 14000 ORDER BY Nr' \
    'SELECT Nr, Text FROM Gross WHERE Nr > 14000 ORDER BY Nr'
  setup "$work/data" "$work/config"
  start_portal reset --faults reset
  local -a sent
  run_to_end portal_reset reset 120 1 3 || return
  local reset_path
  if reset_path=$(request_path "${sent[0]}"); then
    duvelin_expected_request "$portal" "$user" "$password" "$reset_path" "$work/expected.http"
    [ "$(wc -c <"${sent[0]}")" -lt "$(wc -c <"$work/expected.http")" ] ||
      fail "portal_reset: the reset came after the whole body; the case shows nothing"
  else
    fail "portal_reset: the first request names no file"
  fi
  check_requests_whole portal_reset "${sent[@]:1}"
  [ "${#complete[@]}" -eq 2 ] || fail "portal_reset: ${#complete[@]} of the 2 files after the reset were sent whole"
  [ "$(export_files | wc -l)" -eq 3 ] || fail "portal_reset: the data folder does not hold the 3 export files"
}

# Answers that are no acceptance, each in a run of its own: bytes that are no HTTP response at all, and
# a body of binary junk with NUL bytes; the second file of each run is answered "OK!". Lost: nothing;
# both files reach the portal whole, the run goes on after the junk, and it ends with 1, so the junk
# was not taken for an acceptance.
case_portal_junk() {
  make_database 1
  write_statements "${small_statements[0]}" "${small_statements[1]}"
  setup "$work/data" "$work/config"
  local answer
  local -a sent
  for answer in junk junk-body; do
    start_portal "$answer" --faults "$answer,ok"
    run_to_end "portal_junk ($answer)" "$answer" 60 1 2 || continue
    check_requests_whole "portal_junk ($answer)" "${sent[@]}"
    [ "${#complete[@]}" -eq 2 ] || fail "portal_junk: after the answer $answer ${#complete[@]} of 2 files were sent whole"
  done
}

# statement_lines <count>: that many small statements, one file each.
statement_lines() {
  local i
  for ((i = 0; i < $1; ++i)); do
    printf 'SELECT %d AS Nr, %s AS Text\r\n' "$i" "'Wert $i'"
  done
}

# sample <samples file> <request number> <field>: resident KiB (2), open handles other than eventfds (3)
# or eventfds (4) at that request
sample() {
  awk -v n="$2" -v f="$3" '$1 == n { print $f }' "$1"
}

# range <samples file> <field>: the smallest and the largest value of that field over all requests
range() {
  awk -v f="$2" 'NR == 1 || $f < lo { lo = $f } NR == 1 || $f > hi { hi = $f } END { print lo, hi }' "$1"
}

# 2,000 statements, so 2,000 export files read in one run and sent in one run. The portal takes the
# program's resident memory and open handles at the first and every 100th request. Against a run of
# 100 statements, the 1,900 more statements read before the first request must leave no handle open;
# over the uploads the handles stay the same. The eventfds are counted apart: each worker thread of
# Qt's pool has one, and the pool grows to at most one thread a core (more under load, as painting
# the upload window hands out image work), so they may grow by the number of cores. Memory may grow
# by what is kept on purpose (the upload log keeps its lines, a few hundred bytes each; the SQLite
# ODBC driver keeps a little per connection) but by no more than 8 KiB per file: a buffer, a body or a
# file's content kept per file would exceed that many times over. Lost: nothing; all 2,000 files arrive whole.
case_many_files() {
  make_database 1
  setup "$work/data" "$work/config"
  # Freed memory goes back at once instead of into AddressSanitizer's quarantine, which would grow
  # the resident size without any leak (no effect on a build without the sanitizer).
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0:thread_local_quarantine_size_kb=0

  statement_lines 100 >"$work/statements.sql"
  start_portal baseline --watch "$work/baseline.pid" --every 100
  run_program baseline 300
  [ "$status" -eq 0 ] || { fail "many_files: the run of 100 files ended with status $status"; return; }
  mv "$work/samples" "$work/baseline-samples"

  statement_lines 2000 >"$work/statements.sql"
  start_portal many --watch "$work/many.pid" --every 100
  local -a sent
  run_to_end many_files many 900 0 2000 || return
  [ "$(export_files | wc -l)" -eq 2000 ] || fail "many_files: the data folder holds $(export_files | wc -l) export files"
  local -A names=()
  local request path
  for request in "${sent[@]}"; do
    path=$(sed -n 's/.*&filename=+\([^&]*\)&.*/\1/p' "$request")
    names[$path]=1
  done
  [ "${#names[@]}" -eq 2000 ] || fail "many_files: the requests name ${#names[@]} different files, not 2000"
  # The bytes of every 100th request in full.
  local -a probes=()
  for ((i = 0; i < ${#sent[@]}; i += 100)); do
    probes+=("${sent[i]}")
  done
  check_requests_whole many_files "${probes[@]}"

  local samples=$work/samples
  echo "many_files: request, resident KiB, open handles, eventfds (100 files: $(sample "$work/baseline-samples" 1 2) KiB, $(sample "$work/baseline-samples" 1 3) handles at the first request)"
  sed 's/^/  /' "$samples"
  local base_rss base_fds first_rss first_fds early_rss last_rss min_fds max_fds min_events max_events cores
  base_rss=$(sample "$work/baseline-samples" 1 2)
  base_fds=$(sample "$work/baseline-samples" 1 3)
  first_rss=$(sample "$samples" 1 2)
  first_fds=$(sample "$samples" 1 3)
  early_rss=$(sample "$samples" 200 2)
  last_rss=$(sample "$samples" 2000 2)
  if [ -z "$base_rss" ] || [ -z "$first_rss" ] || [ -z "$early_rss" ] || [ -z "$last_rss" ]; then
    fail "many_files: the portal could not take the program's measurements"
    return
  fi
  read -r min_fds max_fds < <(range "$samples" 3)
  [ "$first_fds" -le $((base_fds + 2)) ] ||
    fail "many_files: reading 1,900 more statements left $((first_fds - base_fds)) more handles open"
  [ $((max_fds - min_fds)) -le 2 ] || fail "many_files: open handles went from $min_fds to $max_fds during the uploads"
  read -r min_events max_events < <(range "$samples" 4)
  cores=$(getconf _NPROCESSORS_ONLN)
  [ $((max_events - min_events)) -le "$cores" ] ||
    fail "many_files: eventfds went from $min_events to $max_events during the uploads, more than one a core ($cores)"
  echo "many_files: $(((first_rss - base_rss) / 1900)) KiB more resident per statement read," \
    "$(((last_rss - early_rss) / 1800)) KiB per file sent"
  [ $((first_rss - base_rss)) -le $((1900 * 8)) ] ||
    fail "many_files: reading 1,900 more statements left $(((first_rss - base_rss) / 1024)) MiB more resident"
  [ $((last_rss - early_rss)) -le $((1800 * 8)) ] ||
    fail "many_files: resident memory grew by $(((last_rss - early_rss) / 1024)) MiB over 1,800 uploads"
}

"case_$fault"

if [ "$failures" -ne 0 ]; then
  echo "FAIL $fault: $failures check(s) failed."
  exit 1
fi
echo "ok   $fault: nothing lost."
