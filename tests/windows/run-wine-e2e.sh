#!/usr/bin/env bash
# The Windows program under Wine, as a user's scheduler and as the user start it: its settings in
# Wine's registry (imported from a .reg file), the ODBC data source "duvelin" over the host's SQLite
# ODBC driver, a Windows data folder, and the user's portal on port 80, answered by the test portal.
#
# Usage: run-wine-e2e.sh <duvelin.exe> <duvelin-test-portal> <Linux duvelin> <credential key> <screenshot folder>
# Runs inside a private network and mount namespace (scripts/test-windows starts it there) with
# WINEPREFIX set to a booted prefix. The Linux program runs on the same database to show that both
# write the same export files. Exits non-zero when a check fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../e2e/portal-env.sh
source "$here/../e2e/portal-env.sh"
# shellcheck source=SCRIPTDIR/../lib/testlib.sh
source "$here/../lib/testlib.sh"

exe=$(realpath "$1")
portal=$(realpath "$2")
linux_duvelin=$(realpath "$3")
key=$4
screenshots=$5

duvelin_e2e_user
# The interactive case types the password into the window with xdotool: here without space or umlaut.
password='Geheim&=1x'

work=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-wine-e2e.XXXXXX")
xvfb_pid=
stop_display() { [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null; }
at_exit end_scratch "$work"
# The namespace goes on after this script: its hosts file must not stay mounted from a removed file.
at_exit quietly umount /etc/hosts
at_exit stop_display
at_exit duvelin_stop_proxy
at_exit duvelin_stop_portal

duvelin_isolate_host "www.$domain" "$work/hosts"

duvelin_e2e_database "$work/kalmora.db" "$work/statements.sql"
exports=(Export-0.txt Export-1.txt Export-2.txt)
duvelin_odbc_setup "$work/odbc" "$work/kalmora.db"

# The same database read by the Linux program, for comparison.
linux_data=$work/linux-data
mkdir -p "$linux_data" "$work/linux-config" "$work/linux-home"
duvelin_settings_file "$work/linux-config/duvelin/HKEY_CURRENT_USER.reg" "$linux_data/" "$user" "$password" \
  "$work/statements.sql" "$key"
duvelin_start_portal "$portal" "$work/linux-requests" "$accepted"
status=0
# It runs under the same German locale as Wine; the C library's loading of that locale from LOCPATH
# keeps a few bytes to the end, which a sanitizer build would report as its own leak.
XDG_CONFIG_HOME=$work/linux-config HOME=$work/linux-home QT_QPA_PLATFORM=offscreen \
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
  timeout 60 "$linux_duvelin" -a kalmora >"$work/linux.log" 2>&1 || status=$?
duvelin_stop_portal
[ "$status" -eq 0 ] || { fail "the Linux program ended with $status on the comparison run"; cat "$work/linux.log"; }

# The Windows program's settings go into Wine's registry, as an installation would leave them.
data=$work/data
mkdir -p "$data"
import_settings() {
  duvelin_settings_file "$work/settings.reg" "$(duvelin_windows_path "$data")\\" "$user" "$password" \
    "$(duvelin_windows_path "$work/statements.sql")" "$key"
  wine regedit /S "$(duvelin_windows_path "$work/settings.reg")" >/dev/null 2>&1
}
import_settings

run_exe() { # <case> <arguments>...: runs duvelin.exe to its end; sets status
  local name=$1
  shift
  status=0
  timeout --kill-after=5 120 wine "$exe" "$@" >"$work/$name.log" 2>&1 || status=$?
  [ "$status" -lt 124 ] || { echo "duvelin.exe $* did not end by itself"; cat "$work/$name.log"; }
}

check_run() { # <case>: export files as the Linux program wrote them, one exact request for each
  local name=$1 file request raw path
  for file in "${exports[@]}"; do
    if ! cmp -s "$linux_data/$file" "$data/$file"; then
      fail "$name: $file differs from the Linux program's"
      cmp "$linux_data/$file" "$data/$file" || true
    fi
  done
  local -a requests
  mapfile -t requests < <(duvelin_request_files "$work/$name-requests")
  [ "${#requests[@]}" -eq 3 ] || fail "$name: the portal got ${#requests[@]} requests for 3 files"
  for request in "${requests[@]}"; do
    raw=$("$portal" field filename "$request") || { fail "$name: a request has no filename"; continue; }
    path=$(printf '%s' "${raw#+}" | "$portal" decode)
    file=${path##*\\}
    case "$path" in "$(duvelin_windows_path "$data")\\"*) ;; *) fail "$name: unexpected file name $path" ;; esac
    duvelin_expected_request "$portal" "$user" "$password" "$path" "$work/expected.tmp" "$linux_data/$file"
    cmp -s "$work/expected.tmp" "$request" || fail "$name: the request for $file differs"
  done
}

case_accepted() {
  duvelin_start_portal "$portal" "$work/accepted-requests" "$accepted"
  run_exe accepted -a kalmora
  duvelin_stop_portal
  [ "$status" -eq 0 ] || fail "accepted: -a kalmora ended with status $status, expected 0"
  check_run accepted
}

case_rejected() {
  duvelin_start_portal "$portal" "$work/rejected-requests" "$rejected"
  run_exe rejected --auto=kalmora
  duvelin_stop_portal
  [ "$status" -eq 1 ] || fail "rejected: --auto=kalmora ended with status $status, expected 1"
  check_run rejected
}

exports_written() {
  local file
  for file in "${exports[@]}"; do [ -s "$data/$file" ] || return 1; done
}
window_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
uploads_arrived() { [ "$(duvelin_request_files "$work/interactive-upload-requests" | wc -l)" -ge 3 ]; }

password_stored() {
  grep -q REG_SZ <<<"$(wine reg query 'HKCU\Software\orbanel\duvelin\Settings' /v Password 2>/dev/null || true)"
}

# The user at the screen, with the keyboard alone: types the credentials into the window, presses
# "Passwort testen" with Enter; the portal gets the test logon and the registry then holds the user name
# and the scrambled password. Then reads and uploads with Tab and Enter.
case_interactive() {
  if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    fail "interactive: Xvfb and xdotool are needed"
    return
  fi
  wine reg delete 'HKCU\Software\orbanel\duvelin\Settings' /v UserName /f >/dev/null 2>&1 || true
  wine reg delete 'HKCU\Software\orbanel\duvelin\Settings' /v Password /f >/dev/null 2>&1 || true
  if [ -z "${DISPLAY:-}" ]; then
    Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_for 10 test -s "$work/display" || true
    DISPLAY=:$(head -n1 "$work/display")
    export DISPLAY
  fi
  duvelin_start_portal "$portal" "$work/interactive-requests" "$accepted"
  timeout 120 wine "$exe" >"$work/interactive.log" 2>&1 &
  local program=$! window=""
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Orbanel-Duvelin$' | head -n1) || true
  if [ -z "$window" ]; then
    fail "interactive: the wizard window did not appear"
  else
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window" || true
    sleep 1 # the window's first paint and focus, before keys are sent
    # Focus starts in the user name field: replace its text; Alt+W reaches the password field; Tab
    # goes on to "Passwort testen" and Enter presses it, as a keyboard user works.
    xdotool key --delay 50 ctrl+a BackSpace
    xdotool type --delay 30 "$user"
    xdotool key --delay 50 alt+w ctrl+a BackSpace
    xdotool type --delay 30 "$password"
    xdotool key --delay 50 Tab Return
    local stored=""
    wait_for 60 password_stored || true
    stored=$(wine reg query 'HKCU\Software\orbanel\duvelin\Settings' /v Password 2>/dev/null | tr -d '\r' || true)
    local -a requests
    mapfile -t requests < <(duvelin_request_files "$work/interactive-requests")
    if [ "${#requests[@]}" -ne 1 ]; then
      fail "interactive: the portal got ${#requests[@]} requests for one test logon"
    else
      duvelin_expected_logon "$portal" "$user" "$password" "$work/logon-expected"
      cmp -s "$work/logon-expected" "${requests[0]}" || fail "interactive: the test logon request differs"
    fi
    wine reg query 'HKCU\Software\orbanel\duvelin\Settings' /v UserName 2>/dev/null | tr -d '\r' |
      grep -q "REG_SZ *$user\$" || fail "interactive: the registry does not hold the user name"
    # The stored password is the scrambled one, never the plain text.
    grep -q REG_SZ <<<"$stored" || fail "interactive: no password was stored"
    ! grep -q "$password" <<<"$stored" || fail "interactive: the password was stored in plain text"
    # The wizard after the test logon: step 2 open, tick of step 1 shown.
    if command -v import >/dev/null; then
      mkdir -p "$screenshots"
      sleep 0.5
      import -window "$window" "$screenshots/windows-wizard-under-wine.png" 2>/dev/null ||
        fail "interactive: no screenshot"
    else
      fail "interactive: ImageMagick's import is needed for the screenshot (Debian package imagemagick)"
    fi
    # Step 2 by keyboard: Tab passes the three boxes (Kalmora ticked) to "Daten auslesen starten",
    # Enter presses it; the read writes the export files as the Linux program writes them.
    rm -f "${exports[@]/#/$data/}"
    duvelin_stop_portal
    duvelin_start_portal "$portal" "$work/interactive-upload-requests" "$accepted"
    xdotool key --delay 80 Tab Tab Tab Tab Return
    wait_for 60 exports_written || fail "interactive: Enter on \"Daten auslesen starten\" did not read"
    wait_for 30 window_gone 'Datenbank auslesen' || fail "interactive: the read's window stayed open"
    # Step 3: Tab to "Daten hochladen", Enter; every file arrives as the scheduled run sends it.
    sleep 0.5 # the wizard opens step 3 once the read's window has gone
    xdotool key --delay 80 Tab Return
    wait_for 60 uploads_arrived || fail "interactive: Enter on \"Daten hochladen\" did not upload the files"
    wait_for 30 window_gone 'Daten hochladen' || fail "interactive: the upload's window stayed open"
    check_run interactive-upload
    xdotool key --window "$window" alt+F4 >/dev/null 2>&1 || true
  fi
  wait_for 10 ended "$program" || true
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  duvelin_stop_portal
}

# An office whose web goes only through a proxy: the portal's name resolves only for tinyproxy, and the
# user's Internet settings name the proxy (the binary value DefaultConnectionSettings, which Windows
# writes and Wine's WinHTTP reads; Wine ignores ProxyEnable and ProxyServer). Every file arrives, each
# request as the direct run sent it, with only tinyproxy's own line added.
case_through_proxy() {
  printf '127.0.0.1\tlocalhost\n127.0.0.1\twww.%s\n' "$domain" >"$work/proxy-hosts"
  printf '127.0.0.1\tlocalhost\n127.0.0.1\tproxy.firma.test\n' >"$work/hosts" # in place: it stays bound
  if ! duvelin_start_proxy "$work" "$work/proxy-hosts" 3128; then
    fail "through-proxy: no proxy"
    return
  fi
  local connections='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections'
  # Layout mark 0x46, a change count, flags 3 (direct, proxy), then the proxy, the exceptions and the
  # script address, each a length and its bytes.
  local settings
  settings=$(printf '46000000''01000000''03000000''15000000%s''07000000%s''00000000' \
    "$(printf 'proxy.firma.test:3128' | od -An -v -tx1 | tr -d ' \n')" \
    "$(printf '<local>' | od -An -v -tx1 | tr -d ' \n')")
  wine reg add "$connections" /v DefaultConnectionSettings /t REG_BINARY /d "${settings}$(printf '0%.0s' $(seq 64))" /f \
    >/dev/null 2>&1 || fail "through-proxy: the Internet settings could not be written"
  duvelin_start_portal "$portal" "$work/through-proxy-requests" "$accepted"
  run_exe through-proxy -a kalmora
  duvelin_stop_portal
  duvelin_stop_proxy
  wine reg delete "$connections" /v DefaultConnectionSettings /f >/dev/null 2>&1 || true
  printf '127.0.0.1\tlocalhost\n127.0.0.1\twww.%s\n' "$domain" >"$work/hosts"
  [ "$status" -eq 0 ] || { fail "through-proxy: -a kalmora ended with status $status, expected 0"; cat "$work/through-proxy.log"; }
  local -a direct proxied
  mapfile -t direct < <(duvelin_request_files "$work/accepted-requests")
  mapfile -t proxied < <(duvelin_request_files "$work/through-proxy-requests")
  [ "${#proxied[@]}" -eq 3 ] || fail "through-proxy: the portal got ${#proxied[@]} requests for 3 files"
  local i
  for i in "${!proxied[@]}"; do
    [ -n "${direct[$i]:-}" ] || continue
    duvelin_via_tinyproxy "${direct[$i]}" "$work/via-proxy.tmp"
    cmp -s "$work/via-proxy.tmp" "${proxied[$i]}" || fail "through-proxy: request $((i + 1)) differs from the direct run's"
  done
}

# Started from a command prompt with "start /wait", the automatic mode writes what it reports to that
# prompt's console (a terminal here, through script(1)), and the prompt gets its exit status.
case_console() {
  if ! command -v script >/dev/null; then
    fail "console: script(1) is needed (Debian package bsdutils)"
    return
  fi
  printf '#!/bin/sh\nexec wine cmd /c start /wait "%s" --auto=keine\n' "$(duvelin_windows_path "$exe")" >"$work/console.sh"
  status=0
  timeout --kill-after=5 120 script -qec "sh $work/console.sh" "$work/console.log" >/dev/null 2>&1 </dev/null || status=$?
  [ "$status" -eq 1 ] || fail "console: start /wait gave exit status $status, expected 1"
  grep -qF "duvelin: Automatischer Lauf beendet, Status 1" "$work/console.log" ||
    fail "console: the prompt did not show the run's report: $(cat -v "$work/console.log")"
  grep -qF "Im Datenordner" "$work/console.log" || fail "console: the prompt did not show the message about the empty folder"
}

run_cases --label wine case_accepted case_rejected case_through_proxy case_console case_interactive
[ "$failures" -eq 0 ] || { echo "$failures Windows end-to-end check(s) failed."; exit 1; }
echo "All Windows end-to-end checks passed."
