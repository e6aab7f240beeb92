#!/usr/bin/env bash
# The installed program under Wine for Windows users whose names a German office has: "Jürgen" (in the
# code page), "Šimon" (in code page 1252 too, but not in Latin-1) and "Doğan" (outside the code page),
# each in a prefix of their own, so that their profile folder -- and with it the data folder the setup
# program gives them -- carries the name. The portal user is at a domain with an umlaut. For each:
# the silent install, the automatic run, then the export files as the Linux program writes them, one
# exact request per file (the file name in the code page, '?' for a letter it lacks), exit status 0 and
# the log of automatic runs, UTF-8 and whole, where the guide says. For "Jürgen" the data source
# "duvelin" has a driver for 64-bit programs only, read in the program's process, and then one for 32-bit
# programs only: the 64-bit program cannot load it and reads through its 32-bit helper, which must give
# the same files and requests (where the machine runs i386 code; elsewhere that case is named as
# skipped).
#
# Usage: user-names-e2e.sh <setup program> <duvelin-test-portal> <Linux duvelin> <credential key>
# Runs inside the private network and mount namespace of run-under-wine.sh, under its German locale.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=SCRIPTDIR/../e2e/portal-env.sh
source "$here/../e2e/portal-env.sh"
# shellcheck source=SCRIPTDIR/../lib/testlib.sh
source "$here/../lib/testlib.sh"
setup=$(realpath "$1") portal=$(realpath "$2") linux_duvelin=$(realpath "$3") key=$4

user='tester@müller.example'
host=www.xn--mller-kva.example # the IDNA form browsers use for www.müller.example
password='Geh eim&=1ä'
accepted='OK! Daten gespeichert'

work=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-users.XXXXXX")
at_exit end_scratch "$work"
at_exit quietly umount /etc/hosts
at_exit quietly wineserver -k
at_exit duvelin_stop_portal

duvelin_isolate_host "$host" "$work/hosts"
sqlite3 "$work/kalmora.db" <"$root/sample/kalmora-db.sql"
duvelin_odbc_setup "$work/odbc" "$work/kalmora.db"
statements=$root/sample/statements.sql
count=$(grep -c . "$statements")

# The same database read by the Linux program: the files every Windows user's run must write.
linux_data=$work/linux-data
mkdir -p "$linux_data" "$work/linux-config" "$work/linux-home"
duvelin_settings_file "$work/linux-config/duvelin/HKEY_CURRENT_USER.reg" "$linux_data/" "$user" "$password" \
  "$statements" "$key"
duvelin_start_portal "$portal" "$work/linux-requests" "$accepted"
status=0
XDG_CONFIG_HOME=$work/linux-config HOME=$work/linux-home QT_QPA_PLATFORM=offscreen \
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
  timeout 60 "$linux_duvelin" -a kalmora >"$work/linux.log" 2>&1 || status=$?
duvelin_stop_portal
[ "$status" -eq 0 ] || { cat "$work/linux.log"; fail "the Linux program ended with $status"; exit 1; }

# The portal login as the user's first test logon leaves it. regedit reads the file in the code page.
stored=$(duvelin_password_value "$password" "$user" "$key")
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\orbanel\\duvelin\\Settings]\n"UserName"="%s"\n"Password"=%s\n' \
  "$user" "$stored" | iconv -f UTF-8 -t CP1252 >"$work/login.reg"

# A path as the portal gets it in the request's file name: the code page's bytes, '?' for the rest.
code_page_bytes() {
  python3 -c 'import sys; sys.stdout.buffer.write(sys.argv[1].encode("cp1252", "replace"))' "$1"
}

# The data source "duvelin" with a driver for programs of one bitness only. Wine's odbc32 hands the calls
# to the host's unixODBC of the program's bitness, and both read the same configuration: a driver named
# by the library of one architecture loads only in a process of that bitness. For 64 bits the program
# reads in its own process; for 32 bits it cannot load the driver and reads through its 32-bit helper.
odbc_for_bits_only() { # <32|64>
  local arch driver
  case $1 in 32) arch=i386-linux-gnu ;; *) arch=x86_64-linux-gnu ;; esac
  driver=$(find "/usr/lib/$arch/odbc" -name 'libsqlite3odbc*.so' 2>/dev/null | head -n1)
  [ -n "$driver" ] || return 1
  mkdir -p "$work/odbc$1"
  { cat /etc/odbcinst.ini; printf '\n[Kalmora %s]\nDriver=%s\n' "$1" "$driver"; } >"$work/odbc$1/odbcinst.ini"
  printf '[duvelin]\nDriver=Kalmora %s\nDatabase=%s\nStepAPI=1\n' "$1" "$work/kalmora.db" >"$work/odbc$1/odbc.ini"
  export ODBCSYSINI=$work/odbc$1 ODBCINI=$work/odbc$1/odbc.ini
}
odbc_both=("$ODBCSYSINI" "$ODBCINI")

for user_case in 'Jürgen 64' 'Šimon 64' 'Doğan 64' 'Jürgen 32'; do
  read -r name bits <<<"$user_case"
  export ODBCSYSINI=${odbc_both[0]} ODBCINI=${odbc_both[1]}
  if [ "$bits" = 32 ] && [ -n "${DUVELIN_NO_I386:-}" ]; then
    echo "Windows user $name with a 32-bit data source skipped: $DUVELIN_NO_I386"
    [ -z "${DUVELIN_SKIP_LOG:-}" ] || printf 'windows:helper-e2e\t%s\n' "$DUVELIN_NO_I386" >>"$DUVELIN_SKIP_LOG"
    continue
  fi
  case_dir=$work/case-$RANDOM
  mkdir -p "$case_dir"
  export WINEPREFIX=$case_dir/prefix USER=$name LOGNAME=$name
  wineboot -i </dev/null >"$case_dir/wineboot.log" 2>&1 || { cat "$case_dir/wineboot.log"; fail "$name: wineboot"; continue; }
  profile=$WINEPREFIX/drive_c/users/$name
  [ -d "$profile" ] || { fail "$name: Wine made no profile folder $profile"; continue; }

  if [ "$name" = Jürgen ]; then
    odbc_for_bits_only "$bits" || { fail "$name: no SQLite ODBC driver for $bits-bit programs"; continue; }
  fi

  # Wine's icacls traces the command lines it was given: they show in the setup's log.
  install() {
    status=0
    WINEDEBUG=-all,fixme+icacls timeout 120 wine "$(duvelin_windows_path "$setup")" /S </dev/null \
      >"$case_dir/setup.log" 2>&1 || status=$?
  }
  install
  if [ "$status" -eq 7 ]; then
    # The setup refused its program folder because an icacls command failed. Under load, Wine at times
    # fails to start one in a new prefix. Said aloud, with the trace, and tried once more.
    echo "$name: the silent install refused the program folder (status 7); Wine's icacls trace:"
    cat "$case_dir/setup.log"
    echo "$name: installing once more"
    install
  fi
  [ "$status" -eq 0 ] || { fail "$name: the silent install ended with $status"; cat "$case_dir/setup.log"; continue; }
  installed=$WINEPREFIX/drive_c/Program\ Files/Duvelin/duvelin.exe
  format=$(x86_64-w64-mingw32-objdump -f "$installed" | sed -n 's/.*file format //p')
  [ "$format" = pei-x86-64 ] || fail "$name: the 64-bit program should be installed, not one of format $format"
  wine regedit /S "$(duvelin_windows_path "$work/login.reg")" </dev/null >/dev/null 2>&1

  duvelin_start_portal "$portal" "$case_dir/requests" "$accepted"
  status=0
  timeout --kill-after=5 120 wine 'C:\Program Files\Duvelin\duvelin.exe' -a kalmora </dev/null \
    >"$case_dir/run.log" 2>&1 || status=$?
  duvelin_stop_portal
  [ "$status" -eq 0 ] || { fail "$name: -a kalmora ended with $status"; cat "$case_dir/run.log"; }

  data=$profile/AppData/Local/Duvelin/Daten
  windows_data="C:\\users\\$name\\AppData\\Local\\Duvelin\\Daten"
  mapfile -t requests < <(duvelin_request_files "$case_dir/requests")
  [ "${#requests[@]}" -eq "$count" ] || fail "$name: the portal got ${#requests[@]} requests for $count files"
  for ((i = 0; i < count; i++)); do
    file=Export-$i.txt
    cmp -s "$linux_data/$file" "$data/$file" || fail "$name: $file differs from the Linux program's"
    [ -n "${requests[$i]:-}" ] || continue
    duvelin_expected_request "$portal" "$user" "$password" \
      "$(code_page_bytes "$windows_data\\$file")" "$case_dir/expected" "$linux_data/$file"
    # The Host header carries the IDNA form.
    sed -i "2s/.*/Host: $host\r/" "$case_dir/expected"
    cmp -s "$case_dir/expected" "${requests[$i]}" || {
      fail "$name: the request for $file differs"
      cmp "$case_dir/expected" "${requests[$i]}" || true
    }
  done

  # Windows names the folder without regard to case: the setup made "Duvelin", the log's "duvelin" is
  # the same folder.
  log=$(find "$profile/AppData/Local" -maxdepth 2 -ipath '*/AppData/Local/duvelin/automatik.log' | head -n1)
  if [ -z "$log" ]; then
    fail "$name: no log at AppData/Local/duvelin/automatik.log"; ls -lR "$profile/AppData/Local" | head -40
  else
    iconv -f UTF-8 -t UTF-8 "$log" >/dev/null 2>&1 || fail "$name: the log is not UTF-8"
    tail -n1 "$log" | grep -q -E '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} Automatischer Lauf beendet, Status 0\r?$' ||
      fail "$name: the log's last line is not the end of the run with status 0: $(tail -n1 "$log")"
  fi
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  [ "$failures" -gt 0 ] || echo "PASS: Windows user $name, the data source for $bits-bit programs"
done

[ "$failures" -eq 0 ]
