# shellcheck shell=bash
# What the shell tests share: checks that count failures, steps that run when the script exits, waiting
# on a condition instead of sleeping for a fixed time, and cases that CTest can run one at a time.
# Sourced by bash scripts; sets up the EXIT trap (register steps with at_exit, do not set the trap).

failures=0

fail() { # <what failed>: reports it and counts it
  echo "FAIL: $*"
  failures=$((failures + 1))
}

pass() { echo "PASS: $*"; }

check() { # <description> <command>...: passes or fails by the command's exit status
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# at_exit <command> [<argument>]...: run when the script exits, the latest registered first, each
# whatever the others did (the arguments are taken as they are now). $exit_status holds the status the
# script exits with, which the steps do not change.
testlib_exit_steps=()
exit_status=0
at_exit() { testlib_exit_steps+=("$(printf '%q ' "$@")"); }
testlib_run_exit_steps() {
  exit_status=$?
  local i
  for ((i = ${#testlib_exit_steps[@]} - 1; i >= 0; i--)); do
    eval "${testlib_exit_steps[i]}" || true
  done
  exit "$exit_status"
}
trap testlib_run_exit_steps EXIT

# end_scratch <folder> [<other passing status>]...: an exit step for a test's scratch folder: removed
# when the script passes (status 0, or one of those given) unless DUVELIN_E2E_KEEP=1; else named.
end_scratch() {
  local folder=$1 passing
  for passing in 0 "${@:2}"; do
    if [ "$exit_status" -eq "$passing" ] && [ "${DUVELIN_E2E_KEEP:-}" != 1 ]; then
      rm -rf "$folder"
      return
    fi
  done
  echo "Scratch folder kept: $folder"
}

# wait_for <seconds> <command>...: true as soon as the command succeeds (tried every 50 ms), false when
# it has not within the seconds (a decimal fraction such as 1.5 is allowed). A condition that can no
# longer come true (the process that would make it ended) belongs in the command, so that the wait
# ends early.
wait_for() {
  local limit=$1 whole fraction now deadline
  shift
  whole=${limit%%.*}
  fraction=${limit#"$whole"}
  fraction=${fraction#.}000000
  now=${EPOCHREALTIME//[!0-9]/}
  deadline=$((now + 10#${whole:-0} * 1000000 + 10#${fraction:0:6}))
  until "$@"; do
    now=${EPOCHREALTIME//[!0-9]/}
    [ "$now" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

alive() { kill -0 "$1" 2>/dev/null; } # <pid>
ended() { ! alive "$1"; }             # <pid>
# quietly <command>...: without its output, e.g. an exit step that may find nothing to do.
quietly() { "$@" >/dev/null 2>&1; }

# needs <case function>: runs that case now unless it ran already; for a case that builds on what an
# earlier case leaves (its failures count here too, since this case cannot pass without it).
declare -A testlib_cases_run=()
needs() {
  [ -n "${testlib_cases_run[$1]:-}" ] && return
  testlib_cases_run[$1]=1
  "$1"
}

# run_cases [--label <word>] <case function>...: runs each case (a function named case_<name>) and
# prints "ok   <name>" or "FAIL <name>" after it (with the label before the name). When
# DUVELIN_TEST_CASE names a case, only that one runs: CTest runs each case as a test of its own that
# way (tests/e2e/CMakeLists.txt).
run_cases() {
  local name before label=""
  [ "${1:-}" != --label ] || { label="$2 "; shift 2; }
  if [ -n "${DUVELIN_TEST_CASE:-}" ]; then
    [[ " $* " == *" case_$DUVELIN_TEST_CASE "* ]] ||
      { echo "no case \"$DUVELIN_TEST_CASE\" here; the cases: ${*#case_}" >&2; exit 2; }
    set -- "case_$DUVELIN_TEST_CASE"
  fi
  for name; do
    before=$failures
    [ -n "${testlib_cases_run[$name]:-}" ] || { testlib_cases_run[$name]=1; "$name"; }
    if [ "$failures" -eq "$before" ]; then
      echo "ok   $label${name#case_}"
    else
      echo "FAIL $label${name#case_}"
    fi
  done
}
