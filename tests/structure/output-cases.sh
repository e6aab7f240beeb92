# shellcheck shell=bash
# Sourced by the checkers' tests: runs a table of cases against one checker and compares each case's
# output (stdout and stderr) and exit status with the ones written down in the table.
#
#   run_output_cases <checker> <case>...   each case "<arguments>|<exit status>|<output, lines
#                                          separated by \n>"; the arguments are split at spaces.
#   OUTPUT_CASES_PREFIX                    optional words put before each case's arguments, unless
#                                          the case names the first of them itself
# Prints every case that failed with what it expected and what it got; returns 1 if any failed.
run_output_cases() {
  local checker=$1 case arguments status expected actual actual_status failures=0
  shift
  local -a words prefix
  for case in "$@"; do
    IFS='|' read -r arguments status expected <<<"$case"
    read -r -a words <<<"$arguments"
    if [ -n "${OUTPUT_CASES_PREFIX:-}" ] && [[ " $arguments " != *" ${OUTPUT_CASES_PREFIX%% *} "* ]]; then
      read -r -a prefix <<<"$OUTPUT_CASES_PREFIX"
      words=("${prefix[@]}" "${words[@]}")
    fi
    actual_status=0
    actual=$("$checker" "${words[@]}" 2>&1) || actual_status=$?
    expected=$(printf '%b' "$expected")
    if [ "$actual" != "$expected" ] || [ "$actual_status" != "$status" ]; then
      echo "FAIL: $(basename "$checker") ${words[*]}"
      echo "  expected (exit $status): $expected"
      echo "  actual   (exit $actual_status): $actual"
      failures=$((failures + 1))
    fi
  done
  [ "$failures" -eq 0 ] || { echo "$failures of $# cases failed"; return 1; }
  echo "all $# cases passed"
}
