#!/usr/bin/env bash
# End-to-end runs of the real program that meet each other or an earlier run's leftovers in the data
# folder, as a scheduler and a person at the same computer can make them meet:
#   second_start   a scheduled run (-a kalmora) is waiting for the portal when a second run starts on
#                  the same settings: the second neither empties the folder nor reads nor sends, says
#                  why and ends with status 1; the first finishes and sends every file
#   lock_unusable  the lock file's place is taken by a folder: the run cannot take the lock, so it
#                  neither empties the folder nor reads nor sends, says why and ends with status 1
#   stale_export   an export file of an earlier run can be neither deleted nor replaced (a read-only
#                  file): it is reported once at start, its write fails with its box, and it is never
#                  sent; the other files are
#   kept_file      a file that is no export file can be neither deleted nor replaced: the failed
#                  emptying is an error (status 1 although every export file was accepted), and the
#                  upload names the file it leaves out, with the reason, as a warning
#   closed_window  the window of a scheduled run (on an X display) is closed while it reads: the run
#                  says it was ended by closing the window, sends nothing and ends with status 1
#   eight_at_once  eight runs end at the same moment: the log of unattended runs keeps every entry,
#                  each on a line of its own
# Same setting as run-e2e.sh: a private network and mount namespace with the test portal on port 80.
#
# Usage: data-folder-runs.sh <duvelin binary> <duvelin-test-portal binary> [credential key]
#                            [duvelin-close-window binary]
# Exits 77 (skipped) where no namespace can be made. DUVELIN_E2E_KEEP=1 keeps the scratch folder.
# DUVELIN_TEST_CASE=<case> runs that case alone, as CTest does.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/portal-env.sh
source "$here/portal-env.sh"
# shellcheck source=SCRIPTDIR/../lib/testlib.sh
source "$here/../lib/testlib.sh"

[ $# -ge 2 ] || { echo "usage: $0 <duvelin binary> <duvelin-test-portal binary> [credential key]" >&2; exit 2; }

duvelin_inside_namespace "--net --mount" "$0" "$@"

duvelin=$(realpath "$1")
portal=$(realpath "$2")
key=${3:-qhwtrvmzkpldsbnxea}
close_window=${4:+$(realpath "$4")}

duvelin_e2e_user

work=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-runs.XXXXXX")
data=$work/data
first_pid=
mounts=()
xvfb_pid=

stop_runs() { # the program and the X server a case left running
  [ -z "$first_pid" ] || { kill "$first_pid" 2>/dev/null; wait "$first_pid" 2>/dev/null; }
  [ -z "$xvfb_pid" ] || { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; }
}
unmount_all() {
  local mount
  for mount in "${mounts[@]}"; do
    umount "$mount" 2>/dev/null || true
  done
}
at_exit end_scratch "$work"
at_exit unmount_all
at_exit duvelin_stop_portal
at_exit stop_runs

duvelin_isolate_host "www.$domain" "$work/hosts"
duvelin_e2e_database "$work/kalmora.db" "$work/statements.sql"
duvelin_odbc_setup "$work/odbc" "$work/kalmora.db"
duvelin_settings_file "$work/config/duvelin/HKEY_CURRENT_USER.reg" "$data/" "$user" "$password" \
  "$work/statements.sql" "$key"
mkdir -p "$data"
duvelin_test_environment "$work"
export XDG_CONFIG_HOME=$work/config
autolog=$work/state/duvelin/automatik.log
busy="Duvelin arbeitet bereits mit dem Datenordner \"$data/\""

# Runs the program to its end (a box waiting for a click would hang it: the time limit turns that into
# a failure). Sets `status`; output in $work/<name>.err.
run_program() { # <name> <arguments>...
  local name=$1
  shift
  status=0
  timeout --kill-after=5 60 "$duvelin" "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
}

# The export files named in the requests the portal recorded, by file name, sorted.
sent_files() {
  local request raw
  for request in $(duvelin_request_files "$requests"); do
    raw=$("$portal" field filename "$request") # "+" and the encoded path
    printf '%s' "${raw:1}" | "$portal" decode | sed 's|.*/||'
    echo
  done | sort | tr '\n' ' '
}

checksums() { (cd "$data" && find . -maxdepth 1 -type f ! -name .duvelin.lock -print0 | sort -z | xargs -0 -r sha256sum); }

exists_or_ended() { [ -e "$1" ] || ! alive "$2"; } # <file> <pid>

case_second_start() {
  requests=$work/second-start
  mkfifo "$work/hold"
  duvelin_start_portal "$portal" "$requests" "$accepted" --hold "$work/hold"
  "$duvelin" -a kalmora >"$work/first.out" 2>"$work/first.err" &
  first_pid=$!
  # The first run has written its files and waits for the portal's answer to the first of them.
  wait_for 30 exists_or_ended "$requests/request-001.http" "$first_pid" || true
  if [ ! -e "$requests/request-001.http" ]; then
    fail "second_start: the first run never reached the portal"
    return
  fi
  checksums >"$work/before.sums"

  run_program second -a kalmora
  [ "$status" -eq 1 ] || fail "second_start: the second run ended with status $status, expected 1"
  grep -qF -- "$busy" "$work/second.err" || fail "second_start: the second run did not say why: $(cat "$work/second.err")"
  grep -qF -- "$busy" "$autolog" || fail "second_start: the log lacks the reason"
  checksums >"$work/after.sums"
  cmp -s "$work/before.sums" "$work/after.sums" || fail "second_start: the second run changed the data folder"
  [ "$(duvelin_request_files "$requests" | wc -l)" -eq 1 ] || fail "second_start: the second run sent something"

  : >"$work/hold" # the portal answers; the first run goes on
  local first_status=0
  wait "$first_pid" || first_status=$?
  first_pid=
  [ "$first_status" -eq 0 ] || fail "second_start: the first run ended with status $first_status: $(cat "$work/first.err")"
  [ "$(sent_files)" = "Export-0.txt Export-1.txt Export-2.txt " ] ||
    fail "second_start: the portal got: $(sent_files)"
  duvelin_stop_portal
}

case_lock_unusable() {
  requests=$work/lock-unusable
  duvelin_start_portal "$portal" "$requests" "$accepted"
  rm -f "$data"/Export-*.txt "$autolog"
  printf 'eines anderen Laufs\n' >"$data/Export-0.txt"
  rm -f "$data/.duvelin.lock"
  mkdir "$data/.duvelin.lock"
  checksums >"$work/before.sums"

  run_program lock-unusable -a kalmora
  [ "$status" -eq 1 ] || fail "lock_unusable: ended with status $status, expected 1"
  local reason="Fehler: Duvelin kann den Datenordner \"$data/\" nicht für sich reservieren: Die Sperrdatei \"$data/.duvelin.lock\" lässt sich nicht öffnen oder sperren"
  grep -qF -- "duvelin: $reason" "$work/lock-unusable.err" ||
    fail "lock_unusable: the run did not say why: $(cat "$work/lock-unusable.err")"
  grep -qF -- "$reason" "$autolog" || fail "lock_unusable: the log lacks the reason"
  checksums >"$work/after.sums"
  cmp -s "$work/before.sums" "$work/after.sums" || fail "lock_unusable: the run changed the data folder"
  [ -z "$(duvelin_request_files "$requests")" ] || fail "lock_unusable: the run sent something"
  rmdir "$data/.duvelin.lock"
  rm -f "$data/Export-0.txt"
  duvelin_stop_portal
}

case_stale_export() {
  requests=$work/stale
  duvelin_start_portal "$portal" "$requests" "$accepted"
  rm -f "$data"/Export-*.txt
  printf '#SQL: vom letzten Monat\r\n#Lines: 0\r\n\r\n' >"$data/Export-0.txt"
  # Read-only and undeletable even for root: the file is a read-only mount of itself.
  mount --bind "$data/Export-0.txt" "$data/Export-0.txt"
  mounts+=("$data/Export-0.txt")
  mount -o remount,bind,ro "$data/Export-0.txt"

  run_program stale -a kalmora
  [ "$status" -eq 1 ] || fail "stale_export: ended with status $status, expected 1"
  [ "$(grep -c "konnten beim Start nicht gelöscht werden" "$work/stale.err")" -eq 1 ] ||
    fail "stale_export: the failed emptying was not reported once: $(cat "$work/stale.err")"
  grep -qF -- "$data/Export-0.txt" "$work/stale.err" || fail "stale_export: the report does not name the file"
  grep -qF -- "ERROR! ($data//Export-0.txt) IORESULT:" "$work/stale.err" ||
    fail "stale_export: the failed write was not reported: $(cat "$work/stale.err")"
  [ "$(sent_files)" = "Export-1.txt Export-2.txt " ] || fail "stale_export: the portal got: $(sent_files)"
  if grep -lq "letzten%20Monat" "$requests"/request-*.http 2>/dev/null; then
    fail "stale_export: last month's file was sent"
  fi
  umount "$data/Export-0.txt"
  mounts=()
  duvelin_stop_portal
}

case_kept_file() {
  requests=$work/kept
  duvelin_start_portal "$portal" "$requests" "$accepted"
  rm -f "$data"/Export-*.txt "$autolog"
  printf 'Notiz des Benutzers\n' >"$data/Notiz.txt"
  mount --bind "$data/Notiz.txt" "$data/Notiz.txt"
  mounts+=("$data/Notiz.txt")
  mount -o remount,bind,ro "$data/Notiz.txt"

  run_program kept -a kalmora
  # Every export file is sent and accepted: the failed emptying alone makes the run fail.
  [ "$(sent_files)" = "Export-0.txt Export-1.txt Export-2.txt " ] || fail "kept_file: the portal got: $(sent_files)"
  [ "$status" -eq 1 ] || fail "kept_file: ended with status $status, expected 1"
  [ "$(grep -c '^duvelin: Fehler: Diese Dateien im Datenordner konnten beim Start nicht gelöscht werden; sie werden nicht hochgeladen:' "$work/kept.err")" -eq 1 ] ||
    fail "kept_file: the failed emptying was not reported once as an error: $(cat "$work/kept.err")"
  local skipped="Warnung: Nicht hochgeladen: \"$data/Notiz.txt\" lag schon vor dem Start im Datenordner und konnte nicht gelöscht werden."
  [ "$(grep -cF -- "duvelin: $skipped" "$work/kept.err")" -eq 1 ] ||
    fail "kept_file: the upload did not name the file it left out once: $(cat "$work/kept.err")"
  grep -qF -- "$skipped" "$autolog" || fail "kept_file: the log does not name the file left out"
  tail -n 1 "$autolog" | grep -q ' Automatischer Lauf beendet, Status 1$' || fail "kept_file: the log ends with: $(tail -n 1 "$autolog")"
  umount "$data/Notiz.txt"
  mounts=()
  rm -f "$data/Notiz.txt"
  duvelin_stop_portal
}

case_closed_window() {
  if [ -z "$close_window" ] || ! command -v Xvfb >/dev/null; then
    fail "closed_window: needs Xvfb and duvelin-close-window"
    return
  fi
  requests=$work/closed
  duvelin_start_portal "$portal" "$requests" "$accepted"
  rm -f "$data"/Export-*.txt "$autolog"
  # A statement that never ends: the window is closed while the run reads.
  printf 'WITH RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM s) SELECT count(*) FROM s\n' >"$work/endless.sql"
  duvelin_settings_file "$work/config-endless/duvelin/HKEY_CURRENT_USER.reg" "$data/" "$user" "$password" \
    "$work/endless.sql" "$key"
  local display
  coproc XVFB { exec Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x1024x24 2>"$work/xvfb.log"; }
  # shellcheck disable=SC2153 # XVFB_PID is set by coproc
  xvfb_pid=$XVFB_PID
  if ! read -r display <&"${XVFB[0]}"; then
    fail "closed_window: Xvfb did not start: $(cat "$work/xvfb.log")"
    return
  fi

  status=0
  # In a sanitizer build, Qt's X11 platform brings libraries whose own faults it reports (libxkbcommon-x11
  # hands strndup a length past its buffer, libdbus keeps a buffer to the end): those two checks are off.
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_strndup=0:detect_leaks=0 \
    XDG_CONFIG_HOME=$work/config-endless DISPLAY=":$display" QT_QPA_PLATFORM=xcb \
    timeout --kill-after=5 60 "$duvelin" -a kalmora >"$work/closed.out" 2>"$work/closed.err" &
  first_pid=$!
  # Closed as a user closes it: once the read's window is open.
  DISPLAY=":$display" "$close_window" Orbanel-Duvelin "Datenbank auslesen" ||
    fail "closed_window: the window could not be closed"
  wait "$first_pid" || status=$?
  first_pid=

  [ "$status" -eq 1 ] || fail "closed_window: ended with status $status, expected 1: $(cat "$work/closed.err")"
  local closed="Der automatische Lauf wurde durch Schließen des Fensters beendet."
  grep -qF -- "duvelin: Hinweis: $closed" "$work/closed.err" ||
    fail "closed_window: the error output does not say the window was closed: $(cat "$work/closed.err")"
  grep -qF -- "$closed" "$autolog" || fail "closed_window: the log does not say the window was closed"
  if grep -qF "lag keine Datei" "$work/closed.err" "$autolog"; then
    fail "closed_window: the run claims the folder held nothing to send"
  fi
  [ -z "$(duvelin_request_files "$requests")" ] || fail "closed_window: the run sent something"
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
  duvelin_stop_portal
}

case_eight_at_once() {
  rm -f "$autolog"
  local -a pids=()
  local i
  for i in 1 2 3 4 5 6 7 8; do
    timeout --kill-after=5 60 "$duvelin" --auto=ohne-lesen >"$work/eight-$i.out" 2>"$work/eight-$i.err" &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    status=0
    wait "${pids[$i]}" || status=$?
    [ "$status" -eq 1 ] || fail "eight_at_once: run $((i + 1)) ended with status $status, expected 1"
  done
  # Every run leaves two entries: why it did nothing (no file to send, or the folder held by another
  # run) and its end.
  [ "$(cat "$work"/eight-*.err | grep -c '^duvelin: ')" -eq 16 ] ||
    fail "eight_at_once: $(cat "$work"/eight-*.err | grep -c '^duvelin: ') entries on the error outputs, expected 16"
  [ "$(wc -l <"$autolog")" -eq 16 ] || fail "eight_at_once: the log holds $(wc -l <"$autolog") entries, expected 16"
  [ "$(grep -c ' Automatischer Lauf beendet, Status 1$' "$autolog")" -eq 8 ] ||
    fail "eight_at_once: the log lacks the end of some runs"
  local torn
  torn=$(grep -cvE '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} (Hinweis: Im Datenordner|Fehler: Duvelin arbeitet bereits|Automatischer Lauf beendet)' "$autolog" || true)
  [ "$torn" -eq 0 ] || fail "eight_at_once: $torn lines of the log are torn or foreign: $(cat "$autolog")"
}

run_cases case_second_start case_lock_unusable case_stale_export case_kept_file case_closed_window \
  case_eight_at_once

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed."
  exit 1
fi
echo "All data-folder checks passed."
