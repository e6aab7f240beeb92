#!/usr/bin/env bash
# The automatic mode of the program as the setup program installed it: run by setup-test.sh after the
# install (--run-installed) with the installed program's Windows path as $1, inside the private network
# namespace of run-under-wine.sh. The sample database stands behind the data source "duvelin", the
# credentials go into the registry as the user's first test logon leaves them, and the test portal
# answers on port 80. Succeeds when the run ends with exit status 0 and the portal got one request per
# statement of the installed statement file.
#
# Usage (through setup-test.sh): installed-auto-run.sh <duvelin-test-portal> <credential key> <installed exe>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=SCRIPTDIR/../e2e/portal-env.sh
source "$here/../e2e/portal-env.sh"
portal=$(realpath "$1") key=$2 exe=$3
domain=beispiel-portal.example
user=demo@$domain
password=Beispiel-2024

work=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-installed.XXXXXX")
trap 'duvelin_stop_portal; umount /etc/hosts 2>/dev/null; rm -rf "$work"' EXIT
duvelin_isolate_host "www.$domain" "$work/hosts"
sqlite3 "$work/kalmora.db" <"$root/sample/kalmora-db.sql"
duvelin_odbc_setup "$work/odbc" "$work/kalmora.db"
stored=$(duvelin_password_value "$password" "$user" "$key")
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\orbanel\\duvelin\\Settings]\n"UserName"="%s"\n"Password"=%s\n' \
  "$user" "$stored" >"$work/login.reg"
wine regedit /S "$(duvelin_windows_path "$work/login.reg")" </dev/null >/dev/null 2>&1

duvelin_start_portal "$portal" "$work/requests" 'OK!'
status=0
timeout --kill-after=5 120 wine "$exe" -a kalmora </dev/null >"$work/run.log" 2>&1 || status=$?
duvelin_stop_portal
statements=$(grep -c . "$root/sample/statements.sql")
requests=$(duvelin_request_files "$work/requests" | wc -l)
echo "installed program: exit status $status, $requests request(s) for $statements statement(s)"
[ "$status" -eq 0 ] && [ "$requests" -eq "$statements" ]
