#!/usr/bin/env bash
# scripts/check-skips on JUnit files as CTest writes them (ctest --output-junit): which tests count as
# skipped (not the passed, failed, disabled ones, nor one whose program is missing), and the verdict on
# each against an accepted-skips file, on CI and elsewhere.
#
# Usage: check-skips-test.sh <scripts/check-skips>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../lib/testlib.sh
source "$here/../lib/testlib.sh"
check_skips=$(realpath "${1:?usage: check-skips-test.sh <scripts/check-skips>}")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-check-skips.XXXXXX")
at_exit rm -rf "$tmp"

# As CTest 3.25 writes it: a name with "<" and "&" escaped, and every kind of test that did not pass.
cat >"$tmp/linux.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)"
	tests="8"
	failures="1"
	disabled="1"
	skipped="5"
	hostname=""
	time="0"
	timestamp="2026-12-18T09:21:31"
	>
	<testcase name="Regional.DecimalComma" classname="Regional.DecimalComma" time="0.04" status="run">
		<system-out></system-out>
	</testcase>
	<testcase name="e2e.read_and_upload" classname="e2e.read_and_upload" time="0.03" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
		<system-out>SKIP: no private namespace (--net --mount) can be made here</system-out>
	</testcase>
	<testcase name="OdbcPgTest.Connects" classname="OdbcPgTest.Connects" time="0.04" status="notrun">
		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
		<system-out>[  SKIPPED ] no server</system-out>
	</testcase>
	<testcase name="a&lt;b&amp;c" classname="a&lt;b&amp;c" time="0.04" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
		<system-out>&lt;x&gt;
</system-out>
	</testcase>
	<testcase name="fails" classname="fails" time="0.05" status="fail">
		<failure message=""/>
		<system-out></system-out>
	</testcase>
	<testcase name="missing" classname="missing" time="0" status="notrun">
		<skipped message="Unable to find executable"/>
		<system-out>Unable to find executable: /nonexistent</system-out>
	</testcase>
	<testcase name="disabled" classname="disabled" time="0" status="disabled">
		<system-out>Disabled</system-out>
	</testcase>
</testsuite>
XML
# A case of another end-to-end script, which the pattern e2e.* must not take in.
sed -e 's/e2e\.read_and_upload/e2e_proxy.direct/g' "$tmp/linux.xml" >"$tmp/proxy.xml"
printf 'windows:setup-test\tno private network namespace\n' >"$tmp/windows-skips"
cat >"$tmp/accepted.txt" <<'EOF2'
# a comment
e2e.*                off-ci no namespace here
OdbcPgTest.Connects  anywhere no database server
a<b&c                anywhere an odd name
windows:setup-test   off-ci no namespace for Wine
EOF2
printf 'not <xml\n' >"$tmp/broken.xml"

# <name> <CI> <exit status> <check-skips arguments> -- <lines the output must hold>...
cases=(
  "off-ci|false|0|linux.xml|Skipped tests: 3;  accepted: e2e.read_and_upload (no namespace here);  accepted: OdbcPgTest.Connects (no database server);  accepted: a<b&c (an odd name)"
  "on-ci|true|1|linux.xml|Skipped tests: 3;  NOT accepted on CI: e2e.read_and_upload;  accepted: OdbcPgTest.Connects (no database server)"
  "pattern-scope|false|1|proxy.xml|  NOT accepted on this machine (CI is not \"true\"): e2e_proxy.direct"
  "with-list|false|0|--list windows-skips linux.xml|Skipped tests: 4;  accepted: windows:setup-test (no namespace for Wine)"
  "list-on-ci|true|1|--list windows-skips|Skipped tests: 1;  NOT accepted on CI: windows:setup-test (no private network namespace)"
  "nothing|true|0||Skipped tests: none"
  "not-junit|false|2|broken.xml|"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name ci expected arguments lines <<<"$row"
  read -r -a args <<<"$arguments"
  for i in "${!args[@]}"; do [ "${args[$i]}" = --list ] || args[i]=$tmp/${args[$i]}; done
  status=0
  (cd "$tmp" && CI=$ci "$check_skips" "$tmp/accepted.txt" "${args[@]}") >"$tmp/$name.out" 2>&1 || status=$?
  ok=1
  [ "$status" -eq "$expected" ] || { fail "$name: exit status $status, expected $expected"; ok=""; }
  IFS=';' read -r -a wanted <<<"$lines"
  for line in "${wanted[@]}"; do
    grep -qxF -- "$line" "$tmp/$name.out" || { fail "$name: no line \"$line\""; ok=""; }
  done
  if [ -n "$ok" ]; then pass "$name"; else sed 's/^/    /' "$tmp/$name.out"; fi
done
[ "$failures" -eq 0 ]
