#!/usr/bin/env bash
# Runs the Windows build under Wine in a throw-away prefix: every test program of the build (core
# tests without a display, window and HTTP tests on Qt's offscreen platform, which on Windows still runs
# Windows' own event dispatcher), then, inside a private network namespace, the program end to end and
# the setup program. Started by scripts/test-windows.
#
# Usage: run-under-wine.sh <Windows build folder> <setup program> <Linux build folder> <credential key>
# DUVELIN_WINE_NAMESPACE=1 says the script runs in a network namespace of its own (port 80 is free);
# DUVELIN_WINE_PROGRAMS_ONLY=1 runs the test programs only; DUVELIN_HELPER32 names the 32-bit ODBC helper
# that the setup program carries beside duvelin.exe; DUVELIN_NO_I386, when not empty, says why no 32-bit
# program can run here (the checks that need one are then named as skipped).
# Each test that skipped is named with its reason in the output and, where DUVELIN_SKIP_LOG names a
# file, in a line "windows:<program>:<test><TAB><reason>" (or "windows:<script>") there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=SCRIPTDIR/../lib/testlib.sh
source "$here/../lib/testlib.sh"
build=$1 setup=$2 linux_build=$3 key=$4
in_namespace=${DUVELIN_WINE_NAMESPACE:-0}
# Every program through Wine's 64-bit loader, which hands 32-bit programs to the 32-bit one.
export PATH="$here/loader:$PATH"
[ "$in_namespace" = 1 ] && ip link set lo up

# Wine in a prefix of its own: neither the Mono or Gecko installers, the desktop menu entries nor the
# debugger. A display (Xvfb) is there from the start, since the prefix's desktop process chooses its
# graphics driver once, when it starts.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-wine.XXXXXX")
export WINEPREFIX=$tmp/prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe,winedbg.exe=d"
unset WAYLAND_DISPLAY
xvfb=""
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
}
at_exit rm -rf "$tmp"
at_exit stop_wine
mkdir -p "$WINEPREFIX" "$tmp/home" "$tmp/locale"
export HOME=$tmp/home
if [ "$in_namespace" = 1 ] && command -v Xvfb >/dev/null; then
  # The first free display; Xvfb names it on the pipe once it accepts clients.
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
  xvfb=$!
  wait_for 10 test -s "$tmp/display" || { cat "$tmp/xvfb.log"; echo "Xvfb did not start"; exit 1; }
  DISPLAY=:$(head -n1 "$tmp/display")
  export DISPLAY
else
  unset DISPLAY
fi

# A German user locale, as the program's users have it. Wine takes it from LC_ALL, and needs the C
# library to know the locale too, or it cannot map file names outside ASCII to Unix ones.
localedef -i de_DE -f UTF-8 "$tmp/locale/de_DE.UTF-8" >/dev/null 2>&1 || true
if [ -f "$tmp/locale/de_DE.UTF-8/LC_CTYPE" ]; then
  export LOCPATH=$tmp/locale
  export LC_ALL=de_DE.UTF-8
else
  echo "Windows tests run without a German locale: localedef could not make de_DE.UTF-8"
fi

started=$SECONDS
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >"$tmp/wineboot.log" 2>&1 || { cat "$tmp/wineboot.log"; echo "wineboot failed"; exit 1; }
# Qt's default face "MS Shell Dlg" falls back to a serif one under Wine; Windows maps it to a sans-serif.
cat >"$tmp/fonts.reg" <<'EOF'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]
"MS Shell Dlg"="Liberation Sans"
"MS Shell Dlg 2"="Liberation Sans"
"Tahoma"="Liberation Sans"
EOF
wine regedit /S "Z:${tmp//\//\\}\\fonts.reg" </dev/null >/dev/null 2>&1
# A Wine process that lives until the end keeps the prefix's services up between the programs: when
# they have gone idle and must start anew, a program's first COM call waits 3 to 10 s.
mkfifo "$tmp/hold"
exec 3<>"$tmp/hold"
wine cmd /c pause <&3 >/dev/null 2>&1 &
echo "Windows prefix: ready in $((SECONDS - started)) s"

# The data source the ODBC tests read through odbc32: Wine hands the calls to the host's unixODBC,
# which takes its configuration from the environment Wine starts in.
mkdir -p "$tmp/odbc"
cp /etc/odbcinst.ini "$tmp/odbc/odbcinst.ini"
printf '[duvelin_wine]\nDriver=SQLite3\nDatabase=%s\n' "$tmp/odbc/wine.db" >"$tmp/odbc/odbc.ini"
sqlite3 "$tmp/odbc/wine.db" "CREATE TABLE lager(nr INTEGER, ort TEXT); INSERT INTO lager VALUES (2, 'Halle 7'), (1, 'Nord');"
export ODBCSYSINI=$tmp/odbc ODBCINI=$tmp/odbc/odbc.ini

# Every test program that CTest knows, each run once as a whole (a Wine start per test case would cost
# more than the tests).
started=$SECONDS
mapfile -t programs < <(cd "$build" && ctest --show-only=json-v1 | grep -o '"[^"]*\.exe"' | tr -d '"' | sort -u)
[ ${#programs[@]} -gt 0 ] || { echo "Windows build has no test programs"; exit 1; }
passed=0 failed=0 skipped=0 broken=()
count() { sed -n "s/^\[  $1 *\] \([0-9]*\) tests\{0,1\}[.,].*/\1/p" "$2" | head -n1; }
skip_log=${DUVELIN_SKIP_LOG:-/dev/null}
for exe in "${programs[@]}"; do
  name=$(basename "$exe" .exe)
  out=$tmp/$name.log
  status=0
  # Window tests draw offscreen with the Liberation faces, as Qt has no Windows font there. Wine passes
  # no QT_* variable to a Windows program; it hands WINEQT_* on as QT_*.
  WINEQT_QPA_PLATFORM=offscreen WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\liberation2' \
    timeout --kill-after=10 300 wine "$exe" </dev/null >"$out" 2>&1 || status=$?
  if [ "$status" -ne 0 ] && [ ! -s "$out" ]; then
    # Not one line, not even GoogleTest's first: Wine did not start the program. Once more, said aloud.
    echo "$name: Wine did not start it (exit code $status, no output); starting it once more"
    status=0
    WINEQT_QPA_PLATFORM=offscreen WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\liberation2' \
      timeout --kill-after=10 300 wine "$exe" </dev/null >"$out" 2>&1 || status=$?
  fi
  sed -i 's/\r$//' "$out" # Windows line ends
  # GoogleTest's own summary, and each skipped test with its reason.
  grep -E '^\[(==========|  PASSED  |  SKIPPED |  FAILED  )\] [0-9]+ tests?' "$out" | sed "s/^/$name: /" || true
  awk -v name="$name" -v skips="$skip_log" '/: Skipped$/ { reason = ""; getline reason }
    /^\[  SKIPPED \] .*\([0-9]+ ms\)$/ { sub(/ \([0-9]+ ms\)$/, ""); sub(/^\[  SKIPPED \] /, "")
      print name ": skipped " $0 ": " reason
      printf "windows:%s:%s\t%s\n", name, $0, reason >>skips }' "$out"
  passed=$((passed + $(count PASSED "$out") + 0))
  skipped=$((skipped + $(count SKIPPED "$out") + 0))
  failed=$((failed + $(count FAILED "$out") + 0))
  # 77: the program ran and every case skipped (each is named above).
  if [ "$status" -eq 77 ] && grep -q '^\[  PASSED  \]' "$out"; then
    echo "$name: nothing was tested, every case skipped"
  elif [ "$status" -ne 0 ] || ! grep -q '^\[  PASSED  \]' "$out"; then
    broken+=("$name")
    echo "---- $name (exit code $status):"
    tail -n 200 "$out"
  fi
done
# The 64-bit program's reads through the 32-bit helper, as the installed program makes them: the
# helper tests of the 64-bit build once more, with the 32-bit helper.
if [ -n "${DUVELIN_HELPER32:-}" ] && [ -z "${DUVELIN_NO_I386:-}" ] && [ -f "$build/tests/core/odbc_helper_test.exe" ]; then
  out=$tmp/odbc_helper_test_32.log
  status=0
  DUVELIN_TEST_ODBC_HELPER="Z:${DUVELIN_HELPER32//\//\\}" WINEQT_QPA_PLATFORM=offscreen \
    timeout --kill-after=10 300 wine "$build/tests/core/odbc_helper_test.exe" </dev/null >"$out" 2>&1 || status=$?
  sed -i 's/\r$//' "$out"
  grep -E '^\[(==========|  PASSED  |  FAILED  )\] [0-9]+ tests?' "$out" | sed "s/^/odbc_helper_test with the 32-bit helper: /" || true
  passed=$((passed + $(count PASSED "$out") + 0))
  failed=$((failed + $(count FAILED "$out") + 0))
  if [ "$status" -ne 0 ] || ! grep -q '^\[  PASSED  \]' "$out"; then
    broken+=("odbc_helper_test with the 32-bit helper")
    tail -n 200 "$out"
  fi
fi
echo "Windows test programs: $((SECONDS - started)) s"

# The program end to end and the setup program, where port 80 of a namespace of our own is there.
if [ "${DUVELIN_WINE_PROGRAMS_ONLY:-0}" = 1 ]; then
  :
elif [ "$in_namespace" = 1 ]; then
  for script in "$here/run-wine-e2e.sh" "$here/setup-test.sh" "$here/user-names-e2e.sh" "$here/scale-test.sh"; do
    name=$(basename "$script" .sh)
    started=$SECONDS
    status=0
    case "$name" in
      run-wine-e2e) bash "$script" "$build/src/app/duvelin.exe" "$linux_build/tests/e2e/duvelin-test-portal" \
        "$linux_build/src/app/duvelin" "$key" "$root/docs/screenshots" || status=$? ;;
      setup-test)
        bash "$script" --exe "$build/src/app/duvelin.exe" --helper "$DUVELIN_HELPER32" --run-installed \
          "bash '$here/installed-auto-run.sh' '$linux_build/tests/e2e/duvelin-test-portal' '$key' \"\$1\"" \
          "$setup" || status=$? ;;
      user-names-e2e) bash "$script" "$setup" "$linux_build/tests/e2e/duvelin-test-portal" \
        "$linux_build/src/app/duvelin" "$key" || status=$? ;;
      # The window on the work area at 96, 120 and 144 DPI, and every window drawn whole at 100 to
      # 200 %, on its own displays and prefix.
      scale-test) bash "$script" "$build/src/app/duvelin.exe" "$build/tests/gui/window_scale_test.exe" \
        "$root/docs/screenshots" || status=$? ;;
    esac
    if [ "$status" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)) broken+=("$name"); fi
    echo "Windows $name: $((SECONDS - started)) s"
  done
else
  reason="no private network namespace can be made here"
  echo "Windows end-to-end and setup tests skipped: $reason"
  printf 'windows:run-wine-e2e\t%s\nwindows:setup-test\t%s\nwindows:user-names-e2e\t%s\nwindows:scale-test\t%s\n' \
    "$reason" "$reason" "$reason" "$reason" >>"$skip_log"
  skipped=$((skipped + 4))
fi

echo "Windows: $passed passed, $failed failed, $skipped skipped"
if [ ${#broken[@]} -gt 0 ]; then
  echo "Windows tests failed: ${broken[*]}"
  exit 1
fi
