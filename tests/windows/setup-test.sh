#!/usr/bin/env bash
# Runs the Windows setup program under Wine in a throw-away prefix, as a user would: silent install,
# then the installed files, Start-menu entry, settings and uninstaller registration; a second install
# over the first; the silent uninstall, which must remove the program's files and leave the user's
# settings and data. Prints one PASS or FAIL line per check and fails when any check failed.
#
# Usage: tests/windows/setup-test.sh [options] <duvelin-setup.exe>
#        tests/windows/setup-test.sh [options] --placeholder
#   --placeholder          build the setup program here, from a small stand-in duvelin.exe
#   --exe FILE             the duvelin.exe the setup program holds: the installed one must equal it
#   --statements FILE      the statement file it holds (default sample/statements.sql)
#   --run-installed CMD    run CMD with bash after the install (see run_installed_program)
#   --keep                 keep the prefix and print where it is
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

usage() {
  sed -n 's/^# \{0,1\}//; 7,13p' "$0" >&2
  exit 2
}
setup="" exe="" statements=$root/sample/statements.sql placeholder="" run_installed="" keep=""
while [ $# -gt 0 ]; do
  case $1 in
  --placeholder) placeholder=1 ;;
  --exe) exe=${2:?}; shift ;;
  --statements) statements=${2:?}; shift ;;
  --run-installed) run_installed=${2:?}; shift ;;
  --keep) keep=1 ;;
  -*) usage ;;
  *) [ -z "$setup" ] || usage; setup=$1 ;;
  esac
  shift
done
if { [ -n "$setup" ] && [ -n "$placeholder" ]; } || { [ -z "$setup" ] && [ -z "$placeholder" ]; }; then usage; fi
for tool in wine wineboot wineserver winepath; do
  command -v "$tool" >/dev/null || { echo "setup test: $tool is missing" >&2; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-setup.XXXXXX")
export WINEPREFIX=$tmp/prefix WINEARCH=win64 WINEDEBUG=-all HOME=$tmp/home
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe,winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  if [ -n "$keep" ]; then echo "prefix kept: $WINEPREFIX"; else rm -rf "$tmp"; fi
}
trap cleanup EXIT
mkdir -p "$WINEPREFIX" "$HOME"

if [ -n "$placeholder" ]; then
  # A stand-in program, so the setup program can be tested before the real one is built.
  printf '%s\n' '#include <stdio.h>' \
    'int main(int argc, char **argv) { printf("duvelin placeholder %s\n", argc > 1 ? argv[1] : ""); return 0; }' \
    >"$tmp/placeholder.c"
  x86_64-w64-mingw32-gcc-posix -Os -s -static -o "$tmp/duvelin.exe" "$tmp/placeholder.c"
  exe=$tmp/duvelin.exe
  setup=$(DUVELIN_STATEMENTS=$statements "$root/scripts/build-setup" "$exe" "$tmp/setup")
fi
[ -f "$setup" ] || { echo "setup test: no such file: $setup" >&2; exit 1; }

failures=0
pass() { echo "PASS: $*"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
check() { # check <description> <command...>
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

win() { wine "$@" </dev/null 2>"$tmp/wine.err"; }
# The data of one registry value as `reg query` shows it ("" when it is empty or missing).
reg_value() {
  win reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -n "s/^    $2    REG_[A-Z_]*    \{0,1\}//p"
}
reg_missing() { ! win reg query "$1" /v "$2" >/dev/null 2>&1; }
reg_is() { # reg_is <key> <name> <expected data>
  local got
  got=$(reg_value "$1" "$2")
  [ "$got" = "$3" ] || { echo "  $1 \"$2\": \"$got\", expected \"$3\""; return 1; }
}
unix_path() { winepath -u "$1" 2>/dev/null; }

settings='HKCU\Software\orbanel\duvelin\Settings'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Duvelin'
program_win='C:\Program Files\Duvelin'
wineboot -i >"$tmp/wineboot.log" 2>&1 || { cat "$tmp/wineboot.log"; echo "setup test: wineboot failed"; exit 1; }
program=$WINEPREFIX/drive_c/Program\ Files/Duvelin
shortcut=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Duvelin.lnk
local_app_data=$(win cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')
data_win="$local_app_data\\Duvelin\\Daten\\"
data=$(unix_path "$data_win")

# The user already has settings: their own data folder, a statement file value that an earlier start
# of the program created empty, and a title.
own_data="D:\\Eigene Daten\\Duvelin\\"
win reg add "$settings" /v Data /t REG_SZ /d "$own_data" /f >/dev/null
win reg add "$settings" /v SQLStatements /t REG_SZ /d "" /f >/dev/null
win reg add "$settings" /v Name /t REG_SZ /d "Meine Firma" /f >/dev/null

echo "-- first install, over the user's own settings"
status=0
win "$setup" /S || status=$?
check "silent install ends with exit status 0 (got $status)" [ "$status" -eq 0 ]
if [ -n "$exe" ]; then
  check "duvelin.exe installed, equal to the one built" cmp -s "$exe" "$program/duvelin.exe"
else
  check "duvelin.exe installed" test -s "$program/duvelin.exe"
fi
check "statement file installed, equal to $(basename "$statements")" cmp -s "$statements" "$program/statements.sql"
check "uninstaller installed" test -s "$program/uninstall.exe"
check "Start-menu entry for all users" test -s "$shortcut"
lnk_points_to_program() {
  local target="$program_win\\duvelin.exe"
  grep -aqF "$target" "$shortcut" ||
    grep -aqF "$(printf '%s' "$target" | iconv -f UTF-8 -t UTF-16LE)" "$shortcut"
}
check "Start-menu entry starts $program_win\\duvelin.exe" lnk_points_to_program
check "\"SQLStatements\" (empty before) names the installed statement file" \
  reg_is "$settings" SQLStatements "$program_win\\statements.sql"
check "the user's \"Data\" is kept" reg_is "$settings" Data "$own_data"
check "the user's \"Name\" is kept" reg_is "$settings" Name "Meine Firma"
check "no data folder made beside the user's own" test ! -e "$data"
check "uninstaller registered: DisplayName" reg_is "$uninstall_key" DisplayName "Duvelin"
check "uninstaller registered: UninstallString" reg_is "$uninstall_key" UninstallString "\"$program_win\\uninstall.exe\""
check "uninstaller registered: QuietUninstallString" \
  reg_is "$uninstall_key" QuietUninstallString "\"$program_win\\uninstall.exe\" /S"
check "uninstaller registered: InstallLocation" reg_is "$uninstall_key" InstallLocation "$program_win"
version=$(basename "$setup")
if [[ $version =~ ^duvelin-setup-(.+)\.exe$ ]]; then
  check "uninstaller registered: DisplayVersion as in the file name" \
    reg_is "$uninstall_key" DisplayVersion "${BASH_REMATCH[1]}"
else
  check "uninstaller registered: DisplayVersion" test -n "$(reg_value "$uninstall_key" DisplayVersion)"
fi

echo "-- second install, for a user without a data folder setting"
win reg delete "$settings" /v Data /f >/dev/null
status=0
win "$setup" /S || status=$?
check "silent install over an installed one ends with exit status 0 (got $status)" [ "$status" -eq 0 ]
check "\"Data\" names the per-user data folder with its trailing backslash" reg_is "$settings" Data "$data_win"
check "the data folder exists" test -d "$data"
check "\"SQLStatements\" still names the installed statement file" \
  reg_is "$settings" SQLStatements "$program_win\\statements.sql"

# ---- Hook: the installed program at work ------------------------------------------------------------
# With --run-installed, CMD runs here with bash, in this prefix, after both installs and before the
# uninstall. It gets the installed program's Windows path as $1 and in DUVELIN_EXE_WIN, its Unix path
# in DUVELIN_EXE, and the data folder the installation provided in DUVELIN_DATA_WIN / DUVELIN_DATA.
# Its exit status is one check. The settings are those the installer left (see above).
run_installed_program() {
  [ -n "$run_installed" ] || return 0
  local status=0
  DUVELIN_EXE_WIN="$program_win\\duvelin.exe" DUVELIN_EXE="$program/duvelin.exe" \
    DUVELIN_DATA_WIN="$data_win" DUVELIN_DATA="$data" \
    bash -c "$run_installed" run-installed "$program_win\\duvelin.exe" || status=$?
  check "installed program run (--run-installed) ends with exit status 0 (got $status)" [ "$status" -eq 0 ]
}
run_installed_program

echo "-- uninstall"
printf 'Export\n' >"$data/Export-0.txt"
# What Add/Remove programs starts. An NSIS uninstaller copies itself to a temporary folder, starts the
# copy and returns at once; doing that copy here and passing _?= runs it in place, so we can wait.
# _?= must reach it unquoted, as the rest of its command line, which wine's own quoting of an
# argument with spaces would break: so the command line is written into a batch file.
uninstaller=$(reg_value "$uninstall_key" UninstallString | tr -d '"')
mkdir -p "$WINEPREFIX/drive_c/uninstall-copy"
cp "$(unix_path "$uninstaller")" "$WINEPREFIX/drive_c/uninstall-copy/uninstall.exe"
printf '@C:\\uninstall-copy\\uninstall.exe /S _?=%s\r\n' "$program_win" >"$WINEPREFIX/drive_c/uninstall-copy/run.bat"
status=0
win cmd /c 'C:\uninstall-copy\run.bat' || status=$?
check "silent uninstall ends with exit status 0 (got $status)" [ "$status" -eq 0 ]
check "program folder removed" test ! -e "$program"
check "Start-menu entry removed" test ! -e "$shortcut"
check "uninstaller registration removed" reg_missing "$uninstall_key" DisplayName
check "\"SQLStatements\" left" reg_is "$settings" SQLStatements "$program_win\\statements.sql"
check "\"Data\" left" reg_is "$settings" Data "$data_win"
check "\"Name\" left" reg_is "$settings" Name "Meine Firma"
check "data folder and the user's file in it left" test -f "$data/Export-0.txt"

if [ "$failures" -gt 0 ]; then
  echo "setup test: $failures checks failed"
  exit 1
fi
echo "setup test: all checks passed"
