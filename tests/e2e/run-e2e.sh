#!/usr/bin/env bash
# End-to-end test of the duvelin program as a user's scheduler starts it: its own settings file, the
# ODBC data source "duvelin" over a SQLite database, and the user's portal on port 80, answered by the
# test portal inside a private network namespace in which www.<domain of the user name> is 127.0.0.1.
# Nothing outside that namespace is reached.
#
# Usage: run-e2e.sh <duvelin binary> <duvelin-test-portal binary> [credential key of the build]
#                   [duvelin-testhooks binary]
# The last is the same program built with a test-only hook that shortens the time an unattended
# exchange may stall; without it the stalling-portal case is skipped.
# Exits 77 (skipped) where no network namespace can be made. Set DUVELIN_E2E_KEEP=1 to keep the
# scratch folder; it is also kept, and named, when a check fails. DUVELIN_TEST_CASE=<case> runs that
# case alone (one of the case_<case> functions below), as CTest does.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/portal-env.sh
source "$here/portal-env.sh"
# shellcheck source=SCRIPTDIR/../lib/testlib.sh
source "$here/../lib/testlib.sh"

[ $# -ge 2 ] ||
  { echo "usage: $0 <duvelin binary> <duvelin-test-portal binary> [credential key] [duvelin-testhooks binary]" >&2; exit 2; }

duvelin_inside_namespace "--net --mount" "$0" "$@"

duvelin=$(realpath "$1")
portal=$(realpath "$2")
key=${3:-qhwtrvmzkpldsbnxea}
testhooks=${4:+$(realpath "$4")}

duvelin_e2e_user

work=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-e2e.XXXXXX")
data=$work/data
program_pid=

stop_program() { [ -z "$program_pid" ] || { kill "$program_pid" 2>/dev/null; wait "$program_pid" 2>/dev/null; }; }
at_exit end_scratch "$work"
at_exit stop_program
at_exit duvelin_stop_portal

# Shows where two files part, with some bytes of each around that place.
show_difference() {
  local at
  at=$({ cmp "$1" "$2" 2>&1 || true; } | sed -n 's/.* byte \([0-9]*\).*/\1/p')
  at=$(( ${at:-1} > 49 ? ${at:-1} - 49 : 0 ))
  cmp "$1" "$2" || true
  echo "--- expected, from byte $((at + 1)) ($1)"
  od -A d -c -j "$at" -N 128 "$1"
  echo "--- actual, from byte $((at + 1)) ($2)"
  od -A d -c -j "$at" -N 128 "$2"
}

same_bytes() { # <expected file> <actual file> <what>
  if ! cmp -s "$1" "$2"; then
    fail "$3 differs"
    show_difference "$1" "$2"
  fi
}

# ---- the setting ------------------------------------------------------------------------------------

duvelin_isolate_host "www.$domain" "$work/hosts"

duvelin_e2e_database "$work/kalmora.db" "$work/statements.sql"
statement0=${duvelin_e2e_statements[0]}
statement1=${duvelin_e2e_statements[1]}
statement2=${duvelin_e2e_statements[2]}

mkdir -p "$work/expected"
printf '%s' $'#SQL: '"$statement0"$'\r\n#Lines: 3\r\n#Fieldnames: \tNr\tName\tOrt\tNotiz\t\n\r' \
  $'1\tMüller GmbH\tKöln\tTor 3\\tRampe\t\r\n' \
  $'2\tSchmidt & Söhne\tC:\\Kunden\\Schmidt\t\t\r\n' \
  $'3\tWeber\t\tZeile 1\\r\\nZeile 2\t\r\n' \
  $'\r\n' >"$work/expected/Export-0.txt"
printf '%s' $'#SQL: '"$statement1"$'\r\n#Lines: 2\r\n#Fieldnames: \tNr\tBezeichnung\tPreis\tBestand\t\n\r' \
  $'10\tSchraube M4\t12.5\t-3\t\r\n' \
  $'11\tMutter 50% Rabatt\t0.25\t1200\t\r\n' \
  $'\r\n' >"$work/expected/Export-1.txt"
printf '%s' $'#SQL: '"$statement2"$'\r\n#Lines: 0\r\n#Fieldnames: \tNr\tName\t\n\r\r\n' >"$work/expected/Export-2.txt"
exports=(Export-0.txt Export-1.txt Export-2.txt)

duvelin_odbc_setup "$work/odbc" "$work/kalmora.db"
duvelin_settings_file "$work/config/duvelin/HKEY_CURRENT_USER.reg" "$data/" "$user" "$password" \
  "$work/statements.sql" "$key"
mkdir -p "$data"
duvelin_test_environment "$work"
export XDG_CONFIG_HOME=$work/config
autolog=$work/state/duvelin/automatik.log

# ---- helpers for the cases --------------------------------------------------------------------------

# Leaves what a previous run of the user might have left: the program must delete the file at start
# and neither delete nor send the folder.
litter_data_folder() {
  printf 'vom letzten Lauf\r\n' >"$data/alt.txt"
  mkdir -p "$data/Archiv"
  printf 'bleibt\r\n' >"$data/Archiv/2011.txt"
  # A body temporary as a run stopped by a machine crash leaves it: hidden, and whole-looking inside.
  printf '#Fieldnames: \tNr\t\n\r1\t\r\n' >"$data/.dv5eed1e55.tmp"
}

portal_for() { # <case name> <reply> [serve options]...: a fresh test portal recording into $work/<case name>
  duvelin_stop_portal
  requests=$work/$1
  duvelin_start_portal "$portal" "$requests" "$2" "${@:3}"
}

settings_for() { # <statement file> [user name]: the settings file of the cases, with these values
  duvelin_settings_file "$work/config/duvelin/HKEY_CURRENT_USER.reg" "$data/" "${2:-$user}" "$password" \
    "$1" "$key"
}

# Runs the program to its end; a box waiting for a click would hang it, so a time limit turns that
# into a failure. Sets `status`.
run_program() { # <case name> <arguments>...
  local name=$1
  shift
  status=0
  timeout --kill-after=5 30 "${program:-$duvelin}" "$@" >"$work/$name.log" 2>"$work/$name.err" || status=$?
  cat "$work/$name.err" >>"$work/$name.log"
  if [ "$status" -ge 124 ]; then
    echo "duvelin $* did not end by itself (status $status); its output:"
    cat "$work/$name.log"
  fi
}

request_files() {
  duvelin_request_files "$requests"
}

data_files() { # the names of the ordinary files in the data folder, hidden ones included, sorted
  # (but for the lock file by which a run holds the folder)
  find "$data" -mindepth 1 -maxdepth 1 -type f ! -name .duvelin.lock -printf '%f\n' | sort | tr '\n' ' '
}

# Every export file was written as expected, the folder holds nothing else, and each file reached the
# portal in exactly one request with exactly the expected bytes.
check_exports_and_requests() { # <case name>
  local name=$1 file request raw path
  [ "$(data_files)" = "${exports[*]} " ] || fail "$name: the data folder holds: $(data_files)"
  [ -f "$data/Archiv/2011.txt" ] || fail "$name: the sub-folder of the data folder was touched"
  for file in "${exports[@]}"; do
    if [ -f "$data/$file" ]; then
      same_bytes "$work/expected/$file" "$data/$file" "$name: $file"
    fi
  done

  local -A sent=()
  local -a files
  mapfile -t files < <(request_files)
  [ "${#files[@]}" -eq "${#exports[@]}" ] ||
    fail "$name: the portal got ${#files[@]} requests for ${#exports[@]} export files"
  for request in "${files[@]}"; do
    raw=$("$portal" field filename "$request") || { fail "$name: $(basename "$request") has no filename"; continue; }
    if [ "${raw:0:1}" != + ]; then
      fail "$name: the filename value does not begin with \"+\": $raw"
      continue
    fi
    path=$(printf '%s' "${raw:1}" | "$portal" decode) || { fail "$name: filename not encoded as expected"; continue; }
    if [ "$(dirname "$path")" != "$data" ] || [ ! -f "$path" ]; then
      fail "$name: a request names a file that is not an export file: $path"
      continue
    fi
    [ -z "${sent[$path]:-}" ] || fail "$name: $path was sent twice"
    sent[$path]=1

    "$portal" field content "$request" | "$portal" decode >"$work/content.tmp" ||
      fail "$name: the content of $path is not encoded as expected"
    "$portal" content "$path" >"$work/content-expected.tmp"
    same_bytes "$work/content-expected.tmp" "$work/content.tmp" "$name: the decoded content sent for $(basename "$path")"

    duvelin_expected_request "$portal" "$user" "$password" "$path" "$work/request-expected.tmp"
    same_bytes "$work/request-expected.tmp" "$request" "$name: the request for $(basename "$path")"
  done
}

# Descriptors of process $1 open on a body temporary in the data folder (it has no name there once
# open; the descriptor shows where it was).
open_temporaries() {
  find "/proc/$1/fd" -maxdepth 1 -lname "$data/*.dv*" 2>/dev/null | wc -l
}

# ---- the cases --------------------------------------------------------------------------------------

case_read_and_upload() {
  portal_for accepted "$accepted"
  litter_data_folder
  run_program accepted -a kalmora
  [ "$status" -eq 0 ] || fail "accepted: -a kalmora ended with status $status, expected 0"
  check_exports_and_requests accepted
}

# The same run through the long option form, with the portal refusing the login: the files are still
# read and sent, and the run fails. The password stored again after the first run must still be the
# one that is sent.
case_rejected() {
  needs case_read_and_upload
  portal_for rejected "$rejected"
  litter_data_folder
  run_program rejected --auto=kalmora
  [ "$status" -eq 1 ] || fail "rejected: --auto=kalmora ended with status $status, expected 1"
  check_exports_and_requests rejected
}

# Another value than "kalmora" skips the read; the folder was emptied at start, so nothing is sent.
case_no_read() {
  portal_for no-read "$accepted"
  litter_data_folder
  run_program no-read --auto=Kalmora
  [ "$status" -eq 1 ] || fail "no-read: --auto=Kalmora ended with status $status, expected 1"
  [ -z "$(data_files)" ] || fail "no-read: the data folder still holds: $(data_files)"
  [ -z "$(request_files)" ] || fail "no-read: the portal got a request"
  expect_reported no-read "Im Datenordner \"$data/\" lag keine Datei zum Hochladen."
}

emptied_or_ended() { [ ! -e "$data/alt.txt" ] || ! alive "$1"; } # <pid>
ended_or_sent() { ! alive "$1" || [ -n "$(request_files)" ]; }   # <pid>

# Without the option the wizard waits for the user. Once start-up has emptied the data folder, the
# automatic mode would reach the portal within moments; after a short grace the program must still run
# and the portal must have heard nothing.
case_interactive() {
  portal_for interactive "$accepted"
  litter_data_folder
  timeout --kill-after=5 30 "$duvelin" >"$work/interactive.log" 2>&1 &
  program_pid=$!
  wait_for 10 emptied_or_ended "$program_pid" || true
  if [ -e "$data/alt.txt" ]; then
    fail "interactive: the program did not empty the data folder at start"
  else
    # An automatic run that must not happen would reach the portal or end the program within this grace.
    ! wait_for 1.5 ended_or_sent "$program_pid" || true
    alive "$program_pid" || fail "interactive: the program ended by itself"
    [ -z "$(request_files)" ] || fail "interactive: the portal got a request"
  fi
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=
}

# An unattended run that meets a problem must neither wait for a click nor pass it over in silence:
# it ends by itself with status 1, says what happened on the error output, and leaves the same text
# in the log of unattended runs.
expect_reported() { # <case name> <text>
  local name=$1 text=$2
  [ "$status" -eq 1 ] || fail "$name: ended with status $status, expected 1"
  grep -qF -- "$text" "$work/$name.err" || fail "$name: the error output lacks \"$text\": $(cat "$work/$name.err")"
  grep -qF -- "$text" "$autolog" 2>/dev/null || fail "$name: the log of unattended runs lacks \"$text\""
  [ "$(tail -n 1 "$autolog" 2>/dev/null | cut -c21-)" = "Automatischer Lauf beendet, Status 1" ] ||
    fail "$name: the log does not end with the end of this run: $(tail -n 1 "$autolog" 2>/dev/null)"
}

case_statement_fails() {
  portal_for statement-fails "$accepted"
  printf 'SELECT * FROM Fehlt\r\n%s\r\n' "$statement0" >"$work/failing.sql"
  settings_for "$work/failing.sql"
  run_program statement-fails -a kalmora
  expect_reported statement-fails "no such table: Fehlt (1) ---- EODBCException"
  # The failed statement's file is still sent; the statement after it never ran.
  [ "$(data_files)" = "Export-0.txt " ] || fail "statement-fails: the data folder holds: $(data_files)"
  [ "$(request_files | wc -l)" -eq 1 ] || fail "statement-fails: the portal got $(request_files | wc -l) requests"
  settings_for "$work/statements.sql"
}

case_missing_statement_file() {
  portal_for missing-statements "$accepted"
  settings_for "$work/fehlt.sql"
  run_program missing-statements -a kalmora
  expect_reported missing-statements "Die Datei $work/fehlt.sql wurde nicht gefunden!"
  [ -z "$(request_files)" ] || fail "missing-statements: the portal got a request"
  settings_for "$work/statements.sql"
}

case_user_without_at() {
  portal_for user-without-at "$accepted"
  settings_for "$work/statements.sql" "anna.berger"
  run_program user-without-at -a kalmora
  expect_reported user-without-at "Der Benutzername anna.berger ist ungültig!"
  [ -z "$(request_files)" ] || fail "user-without-at: the portal got a request"
  settings_for "$work/statements.sql"
}

# The portal takes every request and never answers. The run gives each file up after the stall limit
# (shortened through the test-only build), goes on with the next and ends as failed.
case_stalling_portal() {
  if [ -z "$testhooks" ]; then
    echo "SKIP stalling_portal: no test-hooks build given"
    return
  fi
  portal_for stalling "$accepted" --stall yes
  DUVELIN_TEST_STALL_LIMIT_MS=1000 program=$testhooks run_program stalling -a kalmora
  expect_reported stalling "Sekunden wurden keine Daten mit dem Portal ausgetauscht"
  [ "$(grep -c 'wurde nicht übertragen' "$work/stalling.err")" -eq 3 ] ||
    fail "stalling: not every one of the three files was reported as not sent"
  [ "$(request_files | wc -l)" -eq 3 ] || fail "stalling: the portal got $(request_files | wc -l) requests, expected 3"
}

# A database that delivers nothing: a statement that never finishes executing, and one that gives its
# first row and then never the next. The run cancels the statement once nothing has come for the
# database limit (shortened through the test-only build), reports it, sends the file of what was read
# and runs no later statement.
case_hanging_database() {
  if [ -z "$testhooks" ]; then
    echo "SKIP hanging_database: no test-hooks build given"
    return
  fi
  local endless="WITH RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM s)"
  local -a hangs=("$endless SELECT count(*) AS n FROM s" "$endless SELECT x AS n FROM s WHERE x = 1 OR x < 0")
  local -a lines=(0 1)
  local i
  for i in 0 1; do
    portal_for "hanging-database-$i" "$accepted"
    printf '%s\r\n%s\r\n' "${hangs[$i]}" "$statement0" >"$work/hanging.sql"
    settings_for "$work/hanging.sql"
    DUVELIN_TEST_DATABASE_STALL_LIMIT_MS=1000 program=$testhooks run_program "hanging-database-$i" -a kalmora
    expect_reported "hanging-database-$i" \
      "Die Datenbank hat seit 1 Sekunden keine Daten geliefert; die Anweisung wurde abgebrochen. ---- EDatabaseError"
    [ "$(data_files)" = "Export-0.txt " ] || fail "hanging-database-$i: the data folder holds: $(data_files)"
    [ "$(sed -n 2p "$data/Export-0.txt" 2>/dev/null)" = $'#Lines: '"${lines[$i]}"$'\r' ] ||
      fail "hanging-database-$i: Export-0.txt does not count ${lines[$i]} lines: $(sed -n 2p "$data/Export-0.txt" 2>/dev/null)"
    [ "$(request_files | wc -l)" -eq 1 ] ||
      fail "hanging-database-$i: the portal got $(request_files | wc -l) requests, expected 1"
  done
  settings_for "$work/statements.sql"
}

# A Ctrl-Z (0x1A) inside a value, as a notes field of an old DOS program holds one: the export file
# keeps the byte, and the upload sends the whole file with the Ctrl-Z as data ("%1A"), so the portal gets
# every record, also those after it, and the run succeeds only because it did.
case_ctrl_z_in_a_value() {
  portal_for ctrl-z "$accepted"
  litter_data_folder
  sqlite3 "$work/kalmora.db" "DROP TABLE IF EXISTS Notizen; CREATE TABLE Notizen (Nr INTEGER PRIMARY KEY, Notiz TEXT);
    INSERT INTO Notizen VALUES (1, 'alt' || char(26) || 'DOS'), (2, 'zweite'), (3, 'dritte');"
  printf '%s\r\n' "SELECT Nr, Notiz FROM Notizen ORDER BY Nr" >"$work/ctrl-z.sql"
  settings_for "$work/ctrl-z.sql"
  run_program ctrl-z -a kalmora
  [ "$status" -eq 0 ] || fail "ctrl-z: -a kalmora ended with status $status, expected 0: $(cat "$work/ctrl-z.err")"
  printf '%s' $'#SQL: SELECT Nr, Notiz FROM Notizen ORDER BY Nr\r\n#Lines: 3\r\n#Fieldnames: \tNr\tNotiz\t\n\r' \
    $'1\talt\032DOS\t\r\n2\tzweite\t\r\n3\tdritte\t\r\n\r\n' >"$work/expected/ctrl-z.txt"
  same_bytes "$work/expected/ctrl-z.txt" "$data/Export-0.txt" "ctrl-z: Export-0.txt"
  local -a files
  mapfile -t files < <(request_files)
  if [ "${#files[@]}" -ne 1 ]; then
    fail "ctrl-z: the portal got ${#files[@]} requests, expected 1"
  else
    local content
    content=$("$portal" field content "${files[0]}")
    [ "$content" = "%23SQL%3A%20SELECT%20Nr%2C%20Notiz%20FROM%20Notizen%20ORDER%20BY%20Nr%0A%0D%23Lines%3A%203%0A%0D\
%23Fieldnames%3A%20%09Nr%09Notiz%09%0A%0D%0A%0D1%09alt%1ADOS%09%0A%0D2%09zweite%09%0A%0D3%09dritte%09%0A%0D%0A%0D" ] ||
      fail "ctrl-z: the portal got the content $content"
    duvelin_expected_request "$portal" "$user" "$password" "$data/Export-0.txt" "$work/request-expected.tmp"
    same_bytes "$work/request-expected.tmp" "${files[0]}" "ctrl-z: the request"
  fi
  settings_for "$work/statements.sql"
}

# Qt removes its own options ("-reverse") from the command line it is given; the option rules see
# the arguments as the process got them, so "-a" takes "-reverse" as its value and nothing is read.
case_qt_option_as_value() {
  portal_for qt-option "$accepted"
  litter_data_folder
  run_program qt-option -a -reverse kalmora
  [ "$status" -eq 1 ] || fail "qt-option: -a -reverse kalmora ended with status $status, expected 1"
  [ -z "$(data_files)" ] || fail "qt-option: the data folder holds: $(data_files)"
  [ -z "$(request_files)" ] || fail "qt-option: the portal got a request"
}

temporary_open_or_ended() { [ "$(open_temporaries "$1")" -gt 0 ] || ! alive "$1"; } # <pid>

# A run killed in the middle of a large statement leaves nothing in the data folder; the next run
# starts clean, and nothing of the killed run reaches the portal.
case_killed() {
  portal_for killed "$accepted"
  litter_data_folder
  local big=$work/statements-big.sql
  printf '%s\r\n' "WITH RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM s WHERE x < 50000000) SELECT x, hex(randomblob(40)) FROM s" >"$big"
  sed -i "s|^\"SQLStatements\"=.*|\"SQLStatements\"=$(duvelin_reg_quote "$big")|" "$XDG_CONFIG_HOME/duvelin/HKEY_CURRENT_USER.reg"
  "$duvelin" -a kalmora >"$work/killed.log" 2>&1 &
  program_pid=$!
  wait_for 30 temporary_open_or_ended "$program_pid" || true
  [ "$(open_temporaries "$program_pid")" -gt 0 ] || fail "killed: the program never had a body temporary open"
  kill -9 "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=
  [ -z "$(data_files)" ] || fail "killed: the killed run left in the data folder: $(data_files)"

  duvelin_settings_file "$XDG_CONFIG_HOME/duvelin/HKEY_CURRENT_USER.reg" "$data/" "$user" "$password" \
    "$work/statements.sql" "$key"
  printf '#Fieldnames: \tNr\t\n\r1\t\r\n' >"$data/.dv0badf00d.tmp"
  run_program killed-next -a kalmora
  [ "$status" -eq 0 ] || fail "killed: the next run ended with status $status, expected 0"
  check_exports_and_requests killed
}

run_cases case_read_and_upload case_rejected case_no_read case_interactive case_statement_fails \
  case_missing_statement_file case_user_without_at case_stalling_portal case_hanging_database \
  case_ctrl_z_in_a_value case_qt_option_as_value case_killed

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed."
  exit 1
fi
echo "All end-to-end checks passed."
