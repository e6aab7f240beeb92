#!/usr/bin/env bash
# The program in an office whose web goes only through a proxy: inside a private network namespace the
# portal's host name does not resolve for the program, and only a real HTTP proxy (tinyproxy, which sees
# a hosts file of its own that names the portal) reaches the test portal. The program takes the proxy
# from the environment as a scheduler's environment would give it, and a failure names the route.
#
# Usage: proxy-e2e.sh <duvelin binary> <duvelin-test-portal binary> [credential key of the build]
# Exits 77 (skipped) where no network namespace can be made. Set DUVELIN_E2E_KEEP=1 to keep the scratch
# folder; it is also kept, and named, when a check fails. DUVELIN_TEST_CASE=<case> runs that case
# alone, as CTest does.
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

duvelin_e2e_user
proxy_host=proxy.firma.test

work=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-proxy.XXXXXX")
data=$work/data

at_exit end_scratch "$work"
at_exit duvelin_stop_proxy
at_exit duvelin_stop_portal

# ---- the setting ------------------------------------------------------------------------------------

# The program's hosts file names the proxy and, for the direct run only, the portal; the proxy's own
# hosts file, bound over /etc/hosts in a mount namespace of its own, names the portal.
duvelin_isolate_host "www.$domain" "$work/hosts"
printf '127.0.0.1\tlocalhost\n127.0.0.1\twww.%s\n' "$domain" >"$work/proxy-hosts"
program_hosts() { # <with portal: yes|no>; rewrites the bound file in place
  {
    printf '127.0.0.1\tlocalhost\n127.0.0.1\t%s\n' "$proxy_host"
    [ "$1" = no ] || printf '127.0.0.1\twww.%s\n' "$domain"
  } >"$work/hosts"
}

duvelin_e2e_database "$work/kalmora.db" "$work/statements.sql"
duvelin_odbc_setup "$work/odbc" "$work/kalmora.db"
duvelin_settings_file "$work/config/duvelin/HKEY_CURRENT_USER.reg" "$data/" "$user" "$password" \
  "$work/statements.sql" "$key"
mkdir -p "$data"
duvelin_test_environment "$work"
export XDG_CONFIG_HOME=$work/config
autolog=$work/state/duvelin/automatik.log

duvelin_start_proxy "$work" "$work/proxy-hosts" 3128

# ---- helpers ------------------------------------------------------------------------------------------

run_program() { # <case name> [environment assignments]...: runs -a kalmora to its end; sets `status`
  local name=$1
  status=0
  env "${@:2}" timeout --kill-after=5 30 "$duvelin" -a kalmora >"$work/$name.log" 2>"$work/$name.err" || status=$?
  [ "$status" -lt 124 ] || { echo "$name: the program did not end by itself"; cat "$work/$name.err"; }
}

portal_for() { # <case name>: a fresh test portal recording into $work/<case name>
  duvelin_stop_portal
  requests=$work/$1
  duvelin_start_portal "$portal" "$requests" "$accepted"
}

# The request file of the upload of export file $2 among the requests recorded in folder $1.
request_for() {
  local request
  for request in $(duvelin_request_files "$1"); do
    if [ "$("$portal" field filename "$request")" = "+$(printf '%s' "$data/$2" | "$portal" encode)" ]; then
      echo "$request"
      return
    fi
  done
}

expect_reported() { # <case name> <text>: ended with 1, the text on the error output and in the log
  local name=$1 text=$2
  [ "$status" -eq 1 ] || fail "$name: ended with status $status, expected 1"
  grep -qF -- "$text" "$work/$name.err" || fail "$name: the error output lacks \"$text\": $(cat "$work/$name.err")"
  grep -qF -- "$text" "$autolog" 2>/dev/null || fail "$name: the log of unattended runs lacks \"$text\""
}

# ---- the cases --------------------------------------------------------------------------------------

# Where the portal can be reached directly: the requests to compare the proxy's delivery with.
case_direct() {
  program_hosts yes
  portal_for direct
  run_program direct
  [ "$status" -eq 0 ] || fail "direct: ended with status $status, expected 0"
  [ "$(duvelin_request_files "$requests" | wc -l)" -eq 3 ] || fail "direct: the portal got $(duvelin_request_files "$requests" | wc -l) requests"
}

# No route to the portal and no proxy set up: the failure says that the connection was direct.
case_no_proxy_set_up() {
  program_hosts no
  portal_for unproxied
  run_program unproxied
  expect_reported unproxied "wurde nicht übertragen: Der Name des Servers konnte nicht aufgelöst werden (libcurl-Fehler 6). Verbindung direkt, ohne Proxy-Server (kein Proxy-Server in http_proxy, HTTP_PROXY oder all_proxy eingetragen)."
  [ -z "$(duvelin_request_files "$requests")" ] || fail "unproxied: the portal got a request"
}

# Through the proxy every file arrives, and the portal gets each request as the direct run sent it:
# the same bytes, with only the line "Connection: close" that tinyproxy adds after the Host line.
case_through_proxy() {
  needs case_direct
  program_hosts no
  portal_for proxied
  run_program proxied "http_proxy=http://$proxy_host:3128"
  [ "$status" -eq 0 ] || fail "proxied: ended with status $status, expected 0: $(cat "$work/proxied.err")"
  [ "$(duvelin_request_files "$requests" | wc -l)" -eq 3 ] || fail "proxied: the portal got $(duvelin_request_files "$requests" | wc -l) requests"
  local file direct proxied
  for file in Export-0.txt Export-1.txt Export-2.txt; do
    direct=$(request_for "$work/direct" "$file")
    proxied=$(request_for "$work/proxied" "$file")
    if [ -z "$direct" ] || [ -z "$proxied" ]; then
      fail "proxied: no request for $file in the direct or the proxied run"
      continue
    fi
    duvelin_via_tinyproxy "$direct" "$work/expected-$file.http"
    cmp -s "$work/expected-$file.http" "$proxied" ||
      fail "proxied: the request for $file differs from the direct run's: $(cmp "$work/expected-$file.http" "$proxied" || true)"
  done
  grep -q "Established connection to host \"www.$domain\"" "$work/tinyproxy.log" ||
    fail "proxied: tinyproxy did not forward to the portal"
}

# A proxy that does not answer is named in the failure, on the error output and in the log.
case_proxy_unreachable() {
  program_hosts no
  portal_for proxy-down
  run_program proxy-down "http_proxy=http://$proxy_host:3129"
  expect_reported proxy-down "wurde nicht übertragen: Keine Verbindung zum Server möglich (libcurl-Fehler 7). Verbindung über den Proxy-Server http://$proxy_host:3129 (Umgebungsvariable http_proxy)."
}

# A host in no_proxy goes direct, and the failure says why.
case_excepted_host() {
  program_hosts no
  portal_for excepted
  run_program excepted "http_proxy=$proxy_host:3128" "no_proxy=localhost,$domain"
  expect_reported excepted "Verbindung direkt, ohne Proxy-Server (Ausnahme in no_proxy)."
  [ -z "$(duvelin_request_files "$requests")" ] || fail "excepted: the portal got a request"
}

# A proxy that asks for a login gets the user and password of http_proxy (percent-escapes decoded); the
# portal then gets each request as through the open proxy. No password appears in any output or log.
login_proxy() { # restarts tinyproxy with a login required
  duvelin_stop_proxy
  duvelin_start_proxy "$work" "$work/proxy-hosts" 3128 "BasicAuth hans ge-heim.7"
}
no_password_shown() { # <case name> <password as written> <password decoded>
  local shown
  shown=$(grep -l -F -e "$2" -e "$3" "$work/$1.log" "$work/$1.err" "$autolog" 2>/dev/null || true)
  [ -z "$shown" ] || fail "$1: the proxy's password appears in $shown"
}
case_proxy_login() {
  needs case_through_proxy
  login_proxy
  program_hosts no
  portal_for login
  run_program login "http_proxy=http://hans:ge%2Dheim%2E7@$proxy_host:3128"
  [ "$status" -eq 0 ] || fail "login: ended with status $status, expected 0: $(cat "$work/login.err")"
  [ "$(duvelin_request_files "$requests" | wc -l)" -eq 3 ] || fail "login: the portal got $(duvelin_request_files "$requests" | wc -l) requests"
  local file proxied
  for file in Export-0.txt Export-1.txt Export-2.txt; do
    proxied=$(request_for "$work/login" "$file")
    [ -n "$proxied" ] || { fail "login: no request for $file"; continue; }
    cmp -s "$work/expected-$file.http" "$proxied" ||
      fail "login: the request for $file differs from the open proxy's: $(cmp "$work/expected-$file.http" "$proxied" || true)"
  done
  no_password_shown login "ge%2Dheim%2E7" "ge-heim.7"
}
# tinyproxy 1.11 refuses a wrong login with "401 Unauthorized" (not 407) and resets the connection
# while the body is still coming, so what the failure says varies; the 407 text is the HTTP client
# test's (a proxy of its own). Here: the run fails, nothing reaches the portal, no password shows.
case_proxy_login_refused() {
  needs case_proxy_login
  program_hosts no
  portal_for refused
  run_program refused "http_proxy=http://hans:falsch%2Fheim@$proxy_host:3128"
  [ "$status" -eq 1 ] || fail "refused: ended with status $status, expected 1"
  grep -q "wurde nicht übertragen" "$work/refused.err" || fail "refused: no file reported as not sent"
  [ -z "$(duvelin_request_files "$requests")" ] || fail "refused: the portal got a request"
  no_password_shown refused "falsch%2Fheim" "falsch/heim"
}

run_cases case_direct case_no_proxy_set_up case_through_proxy case_proxy_unreachable case_excepted_host \
  case_proxy_login case_proxy_login_refused

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed."
  exit 1
fi
echo "All proxy checks passed."
