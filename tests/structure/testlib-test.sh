#!/usr/bin/env bash
# The shared shell test library (tests/lib/testlib.sh), each part in a script of its own: the exit
# steps (all run, the latest first, and the script keeps its exit status), the scratch folder kept
# only when the script failed, wait_for (ends when the condition comes true, gives up at its limit),
# and the cases (one chosen by DUVELIN_TEST_CASE, an unknown one refused, an earlier case run once for
# a case that needs it).
#
# Usage: testlib-test.sh <tests/lib/testlib.sh>
set -euo pipefail
library=$(realpath "${1:?usage: testlib-test.sh <tests/lib/testlib.sh>}")
# shellcheck source=SCRIPTDIR/../lib/testlib.sh
source "$library"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-testlib.XXXXXX")
at_exit rm -rf "$tmp"

# run_script <name> <script text>: runs it with the library sourced; sets `status`, output in $tmp/<name>.out
run_script() {
  printf 'set -euo pipefail\nsource %q\n%s\n' "$library" "$2" >"$tmp/$1.sh"
  status=0
  (cd "$tmp" && bash "$tmp/$1.sh") >"$tmp/$1.out" 2>&1 || status=$?
}
expect() { # <name> <exit status> <the whole output>
  local output
  output=$(cat "$tmp/$1.out")
  if [ "$status" -eq "$2" ] && [ "$output" = "$3" ]; then
    pass "$1"
  else
    fail "$1: exit status $status (expected $2), output:"
    sed 's/^/    /' "$tmp/$1.out"
  fi
}

run_script exit-steps 'at_exit echo first
at_exit false
at_exit echo last
echo body
exit 3'
expect exit-steps 3 $'body\nlast\nfirst'

run_script exit-status-seen 'at_exit eval '\''echo "status $exit_status"'\''
false'
expect exit-status-seen 1 'status 1'

mkdir -p "$tmp/passed" "$tmp/failed" "$tmp/skipped" "$tmp/kept"
run_script scratch-passed 'at_exit end_scratch passed'
run_script scratch-failed 'at_exit end_scratch failed; exit 1'
expect scratch-failed 1 "Scratch folder kept: failed"
run_script scratch-skipped 'at_exit end_scratch skipped 77; exit 77'
DUVELIN_E2E_KEEP=1 run_script scratch-keep 'at_exit end_scratch kept'
check "a passing script's scratch folder is removed" test ! -e "$tmp/passed"
check "a failing script's scratch folder is kept" test -d "$tmp/failed"
check "a scratch folder is removed at a status given as passing" test ! -e "$tmp/skipped"
check "DUVELIN_E2E_KEEP=1 keeps the scratch folder" test -d "$tmp/kept"

# The condition comes true after about a second: the wait ends then, well before its limit.
(sleep 1 && touch "$tmp/flag") &
started=${EPOCHREALTIME//[!0-9]/}
check "wait_for is true once its condition is" wait_for 20 test -e "$tmp/flag"
waited=$(((${EPOCHREALTIME//[!0-9]/} - started) / 1000))
check "wait_for ended when its condition came true (after $waited ms)" test "$waited" -lt 10000
wait
started=${EPOCHREALTIME//[!0-9]/}
check "wait_for is false when the condition never comes" eval '! wait_for 1.5 false'
waited=$(((${EPOCHREALTIME//[!0-9]/} - started) / 1000))
check "wait_for waited its limit of 1.5 s (waited $waited ms)" test "$waited" -ge 1500 -a "$waited" -lt 6000

cases='case_one() { echo one; }
case_two() { needs case_one; echo two; }
case_three() { fail "three broke"; }'
DUVELIN_TEST_CASE=two run_script chosen-case "$cases
run_cases case_one case_two case_three"
expect chosen-case 0 $'one\ntwo\nok   two'
run_script all-cases "$cases
run_cases --label x case_one case_two case_three
echo \"failures: \$failures\""
expect all-cases 0 $'one\nok   x one\ntwo\nok   x two\nFAIL: three broke\nFAIL x three\nfailures: 1'
DUVELIN_TEST_CASE=four run_script unknown-case "$cases
run_cases case_one case_two case_three"
expect unknown-case 2 'no case "four" here; the cases: one two three'

[ "$failures" -eq 0 ]
