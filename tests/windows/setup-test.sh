#!/usr/bin/env bash
# Runs the Windows setup program under Wine in a throw-away prefix, as a user would: silent install,
# then the installed files (the 64-bit duvelin.exe, its 32-bit ODBC helper duvelin-odbc32.exe, the
# administrator's guide), Start-menu entries of program and guide, settings, daily task, Active Setup
# entry, uninstaller registration, and the icacls commands that give the program folder its access
# list; a second install over the first with another task time; /BITS=, ignored; an update in place
# over an installation of the 32-bit program by an earlier setup; the run of a user without
# administrator rights, whose elevated part writes nothing where /ELEVATED= points; the per-user step as
# Windows runs it at another user's logon (a user named Doğan, in a prefix of its own); an update while
# duvelin.exe or its helper runs; an update over a statement file the customer changed; the silent
# uninstall, which must elevate the installed uninstaller (not NSIS's copy in the user's temporary
# folder), remove the program's files, guide, Start-menu entries and task and leave the users' settings
# and data; the program folder refused when it holds what is not the program's or cannot be secured.
# Prints one PASS or FAIL line per check and fails when any check failed.
#
# Usage: tests/windows/setup-test.sh [options] <duvelin-setup.exe>
#        tests/windows/setup-test.sh [options] --placeholder
#   --placeholder          build the setup program here, from small stand-ins of the two programs
#   --exe FILE             the duvelin.exe the setup program holds: the installed one must equal it
#   --helper FILE          the duvelin-odbc32.exe it holds: the installed one must equal it
#   --statements FILE      the statement file it holds (default sample/statements.sql)
#   --run-installed CMD    run CMD with bash after the install (see run_installed_program)
#   --keep                 keep the prefix and print where it is
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=SCRIPTDIR/../lib/testlib.sh
source "$root/tests/lib/testlib.sh"

usage() {
  sed -n 's/^# \{0,1\}//; 16,23p' "$0" >&2
  exit 2
}
setup="" exe="" helper="" statements=$root/sample/statements.sql placeholder="" run_installed="" keep=""
while [ $# -gt 0 ]; do
  case $1 in
  --placeholder) placeholder=1 ;;
  --exe) exe=${2:?}; shift ;;
  --helper) helper=${2:?}; shift ;;
  --statements) statements=${2:?}; shift ;;
  --run-installed) run_installed=${2:?}; shift ;;
  --keep) keep=1 ;;
  -*) usage ;;
  *) [ -z "$setup" ] || usage; setup=$1 ;;
  esac
  shift
done
if { [ -n "$setup" ] && [ -n "$placeholder" ]; } || { [ -z "$setup" ] && [ -z "$placeholder" ]; }; then usage; fi
for tool in wine wineboot wineserver winepath makensis xmllint iconv sha256sum python3 x86_64-w64-mingw32-gcc-posix \
  i686-w64-mingw32-gcc-posix x86_64-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || { echo "setup test: $tool is missing" >&2; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-setup.XXXXXX")
export WINEPREFIX=$tmp/prefix WINEARCH=win64 WINEDEBUG=-all HOME=$tmp/home
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe,winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY
other_prefix=$tmp/prefix-dogan
cleanup() {
  local prefix
  for prefix in "$WINEPREFIX" "$other_prefix"; do
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1 || true
  done
  if [ -n "$keep" ]; then echo "prefix kept: $WINEPREFIX"; else rm -rf "$tmp"; fi
}
at_exit cleanup
mkdir -p "$WINEPREFIX" "$HOME"

# Wine maps a file name outside ASCII (the user Doğan's profile) to a Unix one only in a UTF-8 locale.
if [ "${LC_ALL:-}" != de_DE.UTF-8 ]; then
  mkdir -p "$tmp/locale"
  localedef -i de_DE -f UTF-8 "$tmp/locale/de_DE.UTF-8" >/dev/null 2>&1 || true
  [ -f "$tmp/locale/de_DE.UTF-8/LC_CTYPE" ] || { echo "setup test: localedef cannot make de_DE.UTF-8" >&2; exit 1; }
  export LOCPATH=$tmp/locale LC_ALL=de_DE.UTF-8
fi

# Small Windows programs: the stand-ins of --placeholder, duvelin.exe (64 bits) and duvelin-odbc32.exe
# (32 bits); the 32-bit duvelin.exe of an earlier setup; and one that keeps running until its standard
# input ends (a program still at work during an update).
printf '%s\n' '#include <stdio.h>' \
  'int main(int argc, char **argv) { printf("%s placeholder %d bits %s\n", NAME, (int)(8 * sizeof(void *)), argc > 1 ? argv[1] : ""); return 0; }' \
  >"$tmp/placeholder.c"
printf '%s\n' '#include <stdio.h>' \
  'int main(void) { printf("running\n"); fflush(stdout); while (getchar() != EOF) {} return 0; }' \
  >"$tmp/running.c"
x86_64-w64-mingw32-gcc-posix -Os -s -static -DNAME='"duvelin"' -o "$tmp/placeholder.exe" "$tmp/placeholder.c"
i686-w64-mingw32-gcc-posix -Os -s -static -DNAME='"duvelin-odbc32"' -o "$tmp/placeholder-helper.exe" "$tmp/placeholder.c"
i686-w64-mingw32-gcc-posix -Os -s -static -DNAME='"earlier duvelin"' -o "$tmp/earlier32.exe" "$tmp/placeholder.c"
x86_64-w64-mingw32-gcc-posix -Os -s -static -o "$tmp/running.exe" "$tmp/running.c"
# Stand-ins that record how they were started, in C:\started.txt: its own path and command line (in
# place of the installed uninstaller); and icacls's command line and what the folder it names held at
# that moment, in C:\icacls-calls.txt, ending with the exit status in DUVELIN_TEST_ICACLS_EXIT.
printf '%s\n' '#include <windows.h>' '#include <stdio.h>' \
  'int main(void) { char path[MAX_PATH]; FILE *f = fopen("C:\\started.txt", "a"); if (!f) return 1;' \
  '  GetModuleFileNameA(NULL, path, MAX_PATH); fprintf(f, "%s\n%s\n", path, GetCommandLineA()); fclose(f); return 0; }' \
  >"$tmp/recorder.c"
printf '%s\n' '#include <windows.h>' '#include <stdio.h>' '#include <stdlib.h>' \
  'int main(int argc, char **argv) { FILE *f = fopen("C:\\icacls-calls.txt", "a"); if (!f || argc < 2) return 1;' \
  '  char pattern[MAX_PATH]; WIN32_FIND_DATAA entry; snprintf(pattern, sizeof pattern, "%s\\*", argv[1]);' \
  '  fprintf(f, "%s\nholds:", GetCommandLineA()); HANDLE h = FindFirstFileA(pattern, &entry);' \
  '  if (h != INVALID_HANDLE_VALUE) { do { if (entry.cFileName[0] != 0x2e) fprintf(f, " %s", entry.cFileName); }' \
  '    while (FindNextFileA(h, &entry)); FindClose(h); }' \
  '  fprintf(f, "\n"); fclose(f); const char *status = getenv("DUVELIN_TEST_ICACLS_EXIT");' \
  '  if (status && *status != 0x30) printf("%s: Zugriff verweigert\n", argv[1]); return status ? atoi(status) : 0; }' \
  >"$tmp/icacls.c"
x86_64-w64-mingw32-gcc-posix -Os -s -static -o "$tmp/recorder.exe" "$tmp/recorder.c"
x86_64-w64-mingw32-gcc-posix -Os -s -static -o "$tmp/icacls.exe" "$tmp/icacls.c"
if [ -n "$placeholder" ]; then
  exe=$tmp/placeholder.exe helper=$tmp/placeholder-helper.exe
  setup=$(DUVELIN_STATEMENTS=$statements "$root/scripts/build-setup" "$exe" "$helper" "$tmp/setup")
fi
[ -f "$setup" ] || { echo "setup test: no such file: $setup" >&2; exit 1; }
# The setup of a later version, whose statement file has one statement more.
cp "$statements" "$tmp/statements-2.sql"
printf 'SELECT KundenNr FROM Kunden\n' >>"$tmp/statements-2.sql"
# Without --exe or --helper the program inside the setup is unknown: the later version carries the
# placeholder.
setup2=$(DUVELIN_STATEMENTS=$tmp/statements-2.sql "$root/scripts/build-setup" "${exe:-$tmp/placeholder.exe}" \
  "${helper:-$tmp/placeholder-helper.exe}" "$tmp/setup-2")

win() { wine "$@" </dev/null 2>"$tmp/wine.err"; }
# The registry as 64-bit programs see it: where a 32-bit Wine is installed too, `wine reg` is the
# 32-bit reg.exe, which sees HKLM\Software\Wow6432Node instead.
reg() { win reg "$@" /reg:64; }
# The data of one registry value as `reg query` shows it ("" when it is empty or missing).
reg_value() {
  { reg query "$1" /v "$2" 2>/dev/null || true; } | tr -d '\r' |
    sed -n "s/^    $2    REG_[A-Z_]*    \{0,1\}//p"
}
reg_missing() { ! reg query "$1" /v "$2" >/dev/null 2>&1; }
reg_is() { # reg_is <key> <name> <expected data>
  local got
  got=$(reg_value "$1" "$2")
  [ "$got" = "$3" ] || { echo "  $1 \"$2\": \"$got\", expected \"$3\""; return 1; }
}
unix_path() { winepath -u "$1" 2>/dev/null; }
# A UTF-16 file (with byte-order mark) as UTF-8 text without carriage returns.
utf16_text() { iconv -f UTF-16 -t UTF-8 "$1" | tr -d '\r'; }
has_bom() { [ "$(head -c2 "$1" | od -An -tx1 | tr -d ' ')" = fffe ]; }
same_text() { # same_text <got> <expected>
  [ "$1" = "$2" ] || { diff <(printf '%s\n' "$2") <(printf '%s\n' "$1") | sed 's/^/  /' | head -n 40; return 1; }
}
differs() { ! cmp -s "$1" "$2"; }
# pe_is <file> <format>: the file is a Windows program of that format, as objdump names it
# (pei-x86-64 for 64 bits, pei-i386 for 32).
pe_is() {
  local got
  got=$(x86_64-w64-mingw32-objdump -f "$1" 2>/dev/null | sed -n 's/.*file format //p')
  [ "$got" = "$2" ] || { echo "  $1: \"$got\", expected $2"; return 1; }
}
# lnk_target <.lnk file>: the path a shell link starts, as Windows reads it from the link's LinkInfo
# (its local base path and common path suffix, the Unicode ones where the link has them).
lnk_target() {
  python3 - "$1" <<'LNK'
import struct, sys
data = open(sys.argv[1], "rb").read()
def text(at, wide):
    if wide:
        end = at
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[at:end].decode("utf-16-le")
    return data[at:data.index(b"\0", at)].decode("cp1252")
if len(data) < 0x4C or struct.unpack_from("<I", data, 0)[0] != 0x4C:
    sys.exit("not a shell link")
flags = struct.unpack_from("<I", data, 0x14)[0]
at = 0x4C
if flags & 0x1:  # HasLinkTargetIDList
    at += 2 + struct.unpack_from("<H", data, at)[0]
if not flags & 0x2:  # HasLinkInfo
    sys.exit("the link has no LinkInfo")
header = struct.unpack_from("<I", data, at + 4)[0]
base, suffix = struct.unpack_from("<I", data, at + 16)[0], struct.unpack_from("<I", data, at + 24)[0]
if header >= 0x24:
    base_w, suffix_w = struct.unpack_from("<II", data, at + 28)
    print(text(at + base_w, True) + text(at + suffix_w, True))
else:
    print(text(at + base, False) + text(at + suffix, False))
LNK
}
lnk_is() { # lnk_is <.lnk file> <expected target>
  local got
  got=$(lnk_target "$1" 2>&1) || true
  [ "$got" = "$2" ] || { echo "  $1 points at \"$got\", expected \"$2\""; return 1; }
}
# The lines of a log without their date and time.
log_lines() { utf16_text "$1" | sed 's/^[0-9-]* [0-9:]*  //'; }
log_has() { # log_has <log file> <exact line>
  log_lines "$1" | grep -qxF -- "$2" || {
    echo "  no line \"$2\" in $1, whose last lines are:"
    log_lines "$1" | tail -n 5 | sed 's/^/    /'
    return 1
  }
}

settings='HKCU\Software\orbanel\duvelin\Settings'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Duvelin'
active_setup_key='HKLM\Software\Microsoft\Active Setup\Installed Components\Duvelin'
program_win='C:\Program Files\Duvelin'
wineboot -i >"$tmp/wineboot.log" 2>&1 || { cat "$tmp/wineboot.log"; echo "setup test: wineboot failed"; exit 1; }
# Wine's task scheduler service does not start while the processes of the prefix's first boot run.
wineserver -w
program=$WINEPREFIX/drive_c/Program\ Files/Duvelin
shortcut=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Duvelin.lnk
guide_shortcut=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Duvelin\ –\ Anleitung\ für\ Administratoren.lnk
guide=$program/Administration.html
local_app_data=$(win cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')
data_win="$local_app_data\\Duvelin\\Daten\\"
data=$(unix_path "$data_win")
user_folder=$(unix_path "$local_app_data\\Duvelin")
user_log=$user_folder/Installation.log
task_xml=$user_folder/Aufgabe-Duvelin.xml
program_log=$program/Installation.log
# Where Wine's task scheduler keeps the tasks it registered.
task_store=$WINEPREFIX/drive_c/windows/system32/tasks/Duvelin
task_user=$(win cmd /c 'echo %USERDOMAIN%\%USERNAME%' | tr -d '\r')
version=$(basename "$setup")
[[ $version =~ ^duvelin-setup-(.+)\.exe$ ]] || { echo "setup test: no version in the name $version" >&2; exit 1; }
version=${BASH_REMATCH[1]}
version_commas=$version
while [[ ! $version_commas =~ ^[0-9]+(\.[0-9]+){3}$ ]]; do version_commas+=.0; done
version_commas=${version_commas//./,}

# The task definition the setup writes for the time $1, as Windows' task scheduler reads it.
expected_task_xml() {
  local time=$1 day
  # The first start is the next one to come: today when the time is still ahead, else tomorrow.
  if [[ "$time" > "$(date +%H:%M)" ]]; then day=$(date +%F); else day=$(date -d tomorrow +%F); fi
  cat <<TASKXML
<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <RegistrationInfo>
    <Description>Liest die Kalmora-Datenbank und lädt die Daten ins Portal (duvelin.exe -a kalmora). Eine verpasste Ausführung wird nachgeholt.</Description>
  </RegistrationInfo>
  <Triggers>
    <CalendarTrigger>
      <StartBoundary>${day}T$time:00</StartBoundary>
      <Enabled>true</Enabled>
      <ScheduleByDay>
        <DaysInterval>1</DaysInterval>
      </ScheduleByDay>
    </CalendarTrigger>
  </Triggers>
  <Principals>
    <Principal id="Author">
      <UserId>$task_user</UserId>
      <LogonType>InteractiveToken</LogonType>
      <RunLevel>LeastPrivilege</RunLevel>
    </Principal>
  </Principals>
  <Settings>
    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>
    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>
    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>
    <StartWhenAvailable>true</StartWhenAvailable>
    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>
    <WakeToRun>true</WakeToRun>
    <ExecutionTimeLimit>PT12H</ExecutionTimeLimit>
    <Enabled>true</Enabled>
  </Settings>
  <Actions Context="Author">
    <Exec>
      <Command>"C:\Program Files\Duvelin\duvelin.exe"</Command>
      <Arguments>-a kalmora</Arguments>
    </Exec>
  </Actions>
</Task>
TASKXML
}
schtasks_create="\"C:\\windows\\system32\\schtasks.exe\" /Create /XML \"$local_app_data\\Duvelin\\Aufgabe-Duvelin.xml\" /TN \"Duvelin\" /F"
# check_task <time>: the task definition written for that time, the command that registered it, and
# the task in Wine's scheduler. Wine's scheduler keeps a task's settings, not its trigger, user or
# action, and never runs it.
check_task() {
  local time=$1 setting
  check "task definition in UTF-16 with a byte-order mark" has_bom "$task_xml"
  check "task definition well-formed" xmllint --noout "$task_xml"
  check "task definition: daily at $time for $task_user, runs duvelin.exe -a kalmora" \
    same_text "$(utf16_text "$task_xml")" "$(expected_task_xml "$time")"
  check "task registered with: $schtasks_create" \
    log_has "$user_log" "Aufgabe „Duvelin“ für $task_user, täglich um $time: $schtasks_create"
  check "task registration logged as done" log_has "$user_log" "Die Aufgabe „Duvelin“ wurde angelegt."
  check "Wine's task scheduler holds \"Duvelin\"" test -f "$task_store"
  for setting in StartWhenAvailable:true DisallowStartIfOnBatteries:false StopIfGoingOnBatteries:false WakeToRun:true; do
    check "the registered task: ${setting%%:*} ${setting#*:}" \
      grep -qF "<${setting%%:*}>${setting#*:}</${setting%%:*}>" "$task_store"
  done
}

# The user already has settings: their own data folder, a statement file value that an earlier start
# of the program created empty, and a title.
own_data="D:\\Eigene Daten\\Duvelin\\"
reg add "$settings" /v Data /t REG_SZ /d "$own_data" /f >/dev/null
reg add "$settings" /v SQLStatements /t REG_SZ /d "" /f >/dev/null
reg add "$settings" /v Name /t REG_SZ /d "Meine Firma" /f >/dev/null

# check_programs <what>: duvelin.exe the 64-bit program and duvelin-odbc32.exe the 32-bit one in the
# program folder, each equal to the one built where it is known.
check_programs() {
  check "$1: duvelin.exe is a 64-bit program" pe_is "$program/duvelin.exe" pei-x86-64
  if [ -n "$exe" ]; then
    check "$1: duvelin.exe equal to the one built" cmp -s "$exe" "$program/duvelin.exe"
  fi
  check "$1: duvelin-odbc32.exe is a 32-bit program" pe_is "$program/duvelin-odbc32.exe" pei-i386
  if [ -n "$helper" ]; then
    check "$1: duvelin-odbc32.exe equal to the one built" cmp -s "$helper" "$program/duvelin-odbc32.exe"
  fi
}

echo "-- first install, over the user's own settings"
status=0
# Wine's icacls changes no rights; its trace names the arguments it was given.
WINEDEBUG=-all,fixme+icacls win "$setup" /S /TASK=02:00 || status=$?
cp "$tmp/wine.err" "$tmp/icacls-trace.txt"
check "silent install ends with exit status 0 (got $status)" [ "$status" -eq 0 ]
if [ -n "$exe" ]; then
  check "duvelin.exe installed, equal to the one built" cmp -s "$exe" "$program/duvelin.exe"
else
  check "duvelin.exe installed" test -s "$program/duvelin.exe"
fi
check_programs "first install"
check "statement file installed, equal to $(basename "$statements")" cmp -s "$statements" "$program/statements.sql"
check "per-user step installed" test -s "$program/duvelin-benutzer.exe"
check "uninstaller installed" test -s "$program/uninstall.exe"
check "Start-menu entry for all users" test -s "$shortcut"
lnk_points_to_program() {
  local target="$program_win\\duvelin.exe"
  grep -aqF "$target" "$shortcut" ||
    grep -aqF "$(printf '%s' "$target" | iconv -f UTF-8 -t UTF-16LE)" "$shortcut"
}
check "Start-menu entry starts $program_win\\duvelin.exe" lnk_points_to_program
# The administrator's guide: one HTML page in the program folder, made from docs/Administration.md
# (its title, and every section of it), and a Start-menu entry for all users that opens it.
check "the administrator's guide installed in the program folder" test -s "$guide"
html_head_has() { grep -qxF -- "$1" <(sed '/<\/head>/q' "$guide"); }
check "the guide is an HTML page in UTF-8" html_head_has '<meta charset="utf-8">'
check "the guide is titled as docs/Administration.md" \
  html_head_has "<title>$(sed -n '1s/^# //p' "$root/docs/Administration.md")</title>"
guide_sections() { sed -n 's/^## //p' "$root/docs/Administration.md"; }
html_sections() { sed -n 's/^<h2>\(.*\)<\/h2>$/\1/p' "$guide"; }
check "the guide holds every section of docs/Administration.md" same_text "$(html_sections)" "$(guide_sections)"
check "Start-menu entry of the guide opens $program_win\\Administration.html" \
  lnk_is "$guide_shortcut" "$program_win\\Administration.html"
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
check "uninstaller registered: DisplayVersion as in the file name" reg_is "$uninstall_key" DisplayVersion "$version"
check "the installed statement file's SHA-256 recorded" \
  reg_is "$uninstall_key" StatementsSHA256 "$(sha256sum "$statements" | cut -d' ' -f1)"
check "Active Setup runs the per-user step at each user's logon" \
  reg_is "$active_setup_key" StubPath "\"$program_win\\duvelin-benutzer.exe\""
check "Active Setup version $version_commas" reg_is "$active_setup_key" Version "$version_commas"
check "Active Setup entry installed" reg_is "$active_setup_key" IsInstalled 0x1
check_task 02:00
# The program folder's access list: owner Administrators (S-1-5-32-544); Administrators and SYSTEM
# (S-1-5-18) full control, Users (S-1-5-32-545) read and execute, for the folder and all in it; nothing
# inherited from the parent. The install log names the commands; Wine's icacls names what it was given.
icacls_lines=(
  '"C:\windows\system32\icacls.exe" "C:\Program Files\Duvelin" /setowner *S-1-5-32-544 /T /L /Q'
  '"C:\windows\system32\icacls.exe" "C:\Program Files\Duvelin" /reset /T /L /Q'
  '"C:\windows\system32\icacls.exe" "C:\Program Files\Duvelin" /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX /L /Q'
)
for line in "${icacls_lines[@]}"; do
  check "install log: access rights set with $line" \
    log_has "$program_log" "Zugriffsrechte des Programmordners gesetzt: $line"
done
icacls_args() { sed -n 's/^[0-9a-f]*:fixme:icacls:main stub: //p' "$1" | tr -d '\r'; }
check "icacls ran three times, with these arguments" same_text "$(icacls_args "$tmp/icacls-trace.txt")" \
  '"C:\\windows\\system32\\icacls.exe" "C:\\Program Files\\Duvelin" "/setowner" "*S-1-5-32-544" "/T" "/L" "/Q"
"C:\\windows\\system32\\icacls.exe" "C:\\Program Files\\Duvelin" "/reset" "/T" "/L" "/Q"
"C:\\windows\\system32\\icacls.exe" "C:\\Program Files\\Duvelin" "/inheritance:r" "/grant:r" "*S-1-5-32-544:(OI)(CI)F" "*S-1-5-18:(OI)(CI)F" "*S-1-5-32-545:(OI)(CI)RX" "/L" "/Q"'
# ---- Hook: the Windows program check on the uninstaller the setup wrote -----------------------------
if [ -x "$root/scripts/check-windows-binary" ]; then
  # NSIS's amd64 stub in Debian has no relocations: Windows loads it at its fixed base.
  check "the installed uninstaller passes scripts/check-windows-binary" \
    "$root/scripts/check-windows-binary" --level asInvoker --machine amd64 --allow-stripped-relocations \
    "$program/uninstall.exe"
fi

echo "-- second install, for a user without a data folder setting, the task at another time"
reg delete "$settings" /v Data /f >/dev/null
status=0
win "$setup" /S /TASK=21:30 || status=$?
check "silent install over an installed one ends with exit status 0 (got $status)" [ "$status" -eq 0 ]
check "\"Data\" names the per-user data folder with its trailing backslash" reg_is "$settings" Data "$data_win"
check "the data folder exists" test -d "$data"
check "\"SQLStatements\" still names the installed statement file" \
  reg_is "$settings" SQLStatements "$program_win\\statements.sql"
check_task 21:30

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

echo "-- task options"
status=0
win "$setup" /S /TASK=24:00 || status=$?
check "/TASK=24:00 is refused with exit status 2 (got $status)" [ "$status" -eq 2 ]
win schtasks /Delete /TN Duvelin /F >/dev/null
for options in "/S" "/S /NOTASK"; do
  status=0
  # shellcheck disable=SC2086 # the options are several words
  win "$setup" $options || status=$?
  check "$options: install ends with exit status 0 (got $status)" [ "$status" -eq 0 ]
  check "$options: no task registered" test ! -e "$task_store"
done

# The task file the administrator's guide gives (UTF-8 with its header).
status=0
win schtasks /Create /XML "$(winepath -w "$root/docs/duvelin-aufgabe.xml")" /TN DuvelinHandbuch >/dev/null || status=$?
check "the guide's task file registers with schtasks /XML (exit status $status)" \
  test -f "$WINEPREFIX/drive_c/windows/system32/tasks/DuvelinHandbuch"
win schtasks /Delete /TN DuvelinHandbuch /F >/dev/null || true

echo "-- /BITS=, with which earlier setups chose the program's bitness: ignored"
# Before each run the folder holds what such a setup left with /BITS=32, a 32-bit duvelin.exe and no
# helper: the two programs are there afterwards only when this install wrote them.
# option | how the setup is started
bits_cases=(
  "/BITS=32|"
  "/BITS=64|"
  "/BITS=16|"
  "/BITS=32|by a user without rights"
)
for row in "${bits_cases[@]}"; do
  IFS='|' read -r option how <<<"$row"
  what="$option${how:+ $how}"
  cp "$tmp/earlier32.exe" "$program/duvelin.exe"
  rm -f "$program/duvelin-odbc32.exe" "$program_log"
  status=0
  if [ -n "$how" ]; then
    DUVELIN_SETUP_UNELEVATED=1 win "$setup" /S /NOTASK "$option" || status=$?
  else
    win "$setup" /S /NOTASK "$option" || status=$?
  fi
  check "$what: install ends with exit status 0 (got $status)" [ "$status" -eq 0 ]
  check_programs "$what"
  check "$what: the install log says it is ignored" log_has "$program_log" \
    "Die Angabe $option wird übergangen: Duvelin liest Datenquellen beider Bitbreiten selbst."
done

echo "-- an update in place over the 32-bit program installed by an earlier setup"
# Earlier setups installed either the 64-bit or the 32-bit duvelin.exe, as the only program, into this
# same folder, under the same entries in the registry's 64-bit view (they were 64-bit programs too),
# with the same Start-menu entry and Active Setup entry, and a per-user step whose task runs
# "<folder>\duvelin.exe". So the earlier 32-bit installation is this one with a 32-bit duvelin.exe and
# no helper, with that setup's own uninstaller, per-user step and statement file, and its version in
# the uninstall and Active Setup entries.
cp "$program/uninstall.exe" "$tmp/uninstall-new.exe"
cp "$program/duvelin-benutzer.exe" "$tmp/user-step-new.exe"
win "$program_win\\duvelin-benutzer.exe" /TASK=03:00 || fail "the earlier installation's task could not be made"
cp "$tmp/earlier32.exe" "$program/duvelin.exe"
rm -f "$program/duvelin-odbc32.exe"
printf 'the per-user step of an earlier setup\n' >"$program/duvelin-benutzer.exe"
printf 'the uninstaller of an earlier setup\n' >"$program/uninstall.exe"
printf 'SELECT KundenNr FROM Kunden\n' >"$program/statements.sql"
reg add "$uninstall_key" /v StatementsSHA256 /d "$(sha256sum "$program/statements.sql" | cut -d' ' -f1)" /f >/dev/null
reg add "$uninstall_key" /v DisplayVersion /d 0.9 /f >/dev/null
reg add "$active_setup_key" /v Version /d 0,9,0,0 /f >/dev/null
kept_settings=$(reg query "$settings" | tr -d '\r' | sort)
status=0
win "$setup" /S /NOTASK || status=$?
check "update over the earlier 32-bit program ends with exit status 0 (got $status)" [ "$status" -eq 0 ]
check_programs "update over the earlier 32-bit program"
check "the program folder holds the new layout and nothing else" same_text "$(ls -A "$program" | LC_ALL=C sort)" \
  "$(printf '%s\n' Administration.html Installation.log duvelin-benutzer.exe duvelin-odbc32.exe duvelin.exe statements.sql uninstall.exe)"
check "the earlier per-user step replaced by this setup's" cmp -s "$tmp/user-step-new.exe" "$program/duvelin-benutzer.exe"
check "the earlier uninstaller replaced by this setup's" cmp -s "$tmp/uninstall-new.exe" "$program/uninstall.exe"
check "the earlier statement file, unchanged, replaced by this version's" cmp -s "$statements" "$program/statements.sql"
check "the uninstall entry names this version" reg_is "$uninstall_key" DisplayVersion "$version"
check "Active Setup runs the per-user step again at each user's next logon (version $version_commas)" \
  reg_is "$active_setup_key" Version "$version_commas"
check "the Start-menu entry still starts $program_win\\duvelin.exe" lnk_points_to_program
check "the user's task is kept" test -f "$task_store"
check "the user's settings are kept" same_text "$(reg query "$settings" | tr -d '\r' | sort)" "$kept_settings"
check "the user's data folder is kept" test -d "$data"
win schtasks /Delete /TN Duvelin /F >/dev/null || true

echo "-- a user without administrator rights"
# The elevated run that the user's run starts: the machine-wide part only. It records the task time
# in the uninstall entry (the program folder is its "InstallLocation"), where only administrators
# write, and writes nothing where /ELEVATED= points (earlier setups wrote their result there, with the
# administrator's rights, to a path the user chose); it leaves the user's settings and task alone.
reg delete "$settings" /v Data /f >/dev/null
printf 'a file of the user\r\n' >"$WINEPREFIX/drive_c/ergebnis.txt"
cp "$WINEPREFIX/drive_c/ergebnis.txt" "$tmp/ergebnis.txt"
check "before: no task time recorded" reg_is "$uninstall_key" SetupTask ""
status=0
win "$setup" /S /TASK=04:15 '/ELEVATED=C:\ergebnis.txt' || status=$?
check "the elevated part ends with exit status 0 (got $status)" [ "$status" -eq 0 ]
check "the file /ELEVATED= names is left as it was" cmp -s "$tmp/ergebnis.txt" "$WINEPREFIX/drive_c/ergebnis.txt"
check "the elevated part records the task time in the uninstall entry" reg_is "$uninstall_key" SetupTask 04:15
status=0
win "$setup" /S /TASK=04:20 '/ELEVATED=C:\neu.txt' || status=$?
check "the elevated part with /ELEVATED= naming a new file ends with exit status 0 (got $status)" [ "$status" -eq 0 ]
check "the file /ELEVATED= names is not created" test ! -e "$WINEPREFIX/drive_c/neu.txt"
check "the elevated part writes no settings of its user" reg_missing "$settings" Data
check "the elevated part registers no task" test ! -e "$task_store"
# The whole run, taking the path of a user without rights (under Wine every process has them): it
# starts itself elevated, waits, then runs the per-user step as the user who started it.
status=0
DUVELIN_SETUP_UNELEVATED=1 win "$setup" /S /TASK=05:45 || status=$?
check "install by a user without rights ends with exit status 0 (got $status)" [ "$status" -eq 0 ]
check "that user's \"Data\" written by the per-user step" reg_is "$settings" Data "$data_win"
check_task 05:45

echo "-- the first logon of another user after the install (Active Setup): Doğan"
# A prefix of its own is the other user (its own HKEY_CURRENT_USER and profile); the program folder is
# the machine's. What Windows runs is the StubPath command line.
stub=$(reg_value "$active_setup_key" StubPath)
(
  export WINEPREFIX=$other_prefix USER=Doğan LOGNAME=Doğan
  failures=0
  mkdir -p "$WINEPREFIX"
  wineboot -i >"$tmp/wineboot-dogan.log" 2>&1 || { cat "$tmp/wineboot-dogan.log"; exit 1; }
  wineserver -w
  mkdir -p "$WINEPREFIX/drive_c/Program Files"
  cp -r "$program" "$WINEPREFIX/drive_c/Program Files/"
  printf '@%s\r\n' "$stub" >"$WINEPREFIX/drive_c/logon.bat"
  status=0
  win cmd /c 'C:\logon.bat' || status=$?
  check "the per-user step ends with exit status 0 (got $status)" [ "$status" -eq 0 ]
  win regedit /E 'C:\settings.reg' 'HKEY_CURRENT_USER\Software\orbanel\duvelin\Settings'
  exported=$(utf16_text "$WINEPREFIX/drive_c/settings.reg")
  check "Doğan's \"Data\": the data folder in Doğan's profile" \
    grep -qxF '"Data"="C:\\users\\Doğan\\AppData\\Local\\Duvelin\\Daten\\"' <<<"$exported"
  check "Doğan's \"SQLStatements\": the installed statement file" \
    grep -qxF '"SQLStatements"="C:\\Program Files\\Duvelin\\statements.sql"' <<<"$exported"
  check "Doğan's data folder created" test -d "$WINEPREFIX/drive_c/users/Doğan/AppData/Local/Duvelin/Daten"
  check "no task made at logon" test ! -e "$WINEPREFIX/drive_c/windows/system32/tasks/Duvelin"
  wineserver -k
  exit "$failures"
) || failures=$((failures + $?))

# An update while a program of the folder runs: duvelin.exe, or its helper, which can outlive a
# duvelin.exe that was ended. The other program file holds a stand-in: a setup that stops only after
# writing it has changed something.
for running_file in duvelin.exe duvelin-odbc32.exe; do
  other_file=duvelin.exe
  [ "$running_file" != duvelin.exe ] || other_file=duvelin-odbc32.exe
  echo "-- an update while $running_file runs"
  cp "$tmp/running.exe" "$program/$running_file"
  cp "$tmp/earlier32.exe" "$program/$other_file"
  rm -f "$tmp/running.in" "$tmp/running.out"
  mkfifo "$tmp/running.in"
  wine "$program_win\\$running_file" <"$tmp/running.in" >"$tmp/running.out" 2>/dev/null &
  running=$!
  # The only writer of its input is this script's descriptor 9, which no other process may inherit:
  # closing it ends the program.
  exec 9>"$tmp/running.in"
  wait_for 60 grep -q running "$tmp/running.out" || true
  check "$running_file runs from the program folder" grep -q running "$tmp/running.out"
  status=0
  win "$setup" /S /NOTASK 9>&- || status=$?
  check "silent update while $running_file runs fails with exit status 3 (got $status)" [ "$status" -eq 3 ]
  check "the running program's file is unchanged" cmp -s "$tmp/running.exe" "$program/$running_file"
  check "$other_file is unchanged too" cmp -s "$tmp/earlier32.exe" "$program/$other_file"
  check "the install log says why" log_has "$program_log" \
    "Duvelin läuft noch ($program_win\\$running_file) und kann nicht ersetzt werden. Die Installation wurde abgebrochen, nichts wurde geändert."
  exec 9>&-
  wait_for 60 ended "$running" || true
  check "$running_file has ended" eval '! kill -0 "$running" 2>/dev/null'
  kill "$running" 2>/dev/null || true
  wait "$running" || true
  status=0
  win "$setup" /S /NOTASK || status=$?
  check "once it has ended, the silent update ends with exit status 0 (got $status)" [ "$status" -eq 0 ]
  built=$exe
  [ "$running_file" = duvelin.exe ] || built=$helper
  if [ -n "$built" ]; then
    check "$running_file replaced by the one of the setup" cmp -s "$built" "$program/$running_file"
  else
    check "$running_file replaced" differs "$tmp/running.exe" "$program/$running_file"
  fi
  check "$other_file replaced too" differs "$tmp/earlier32.exe" "$program/$other_file"
done

echo "-- updates and the statement file"
status=0
win "$setup2" /S /NOTASK || status=$?
check "update with a new statement file ends with exit status 0 (got $status)" [ "$status" -eq 0 ]
check "an unchanged statement file is replaced by the new one" cmp -s "$tmp/statements-2.sql" "$program/statements.sql"
check "no statements.sql.neu beside it" test ! -e "$program/statements.sql.neu"
check "the new statement file's SHA-256 recorded" \
  reg_is "$uninstall_key" StatementsSHA256 "$(sha256sum "$tmp/statements-2.sql" | cut -d' ' -f1)"
# The customer adds a statement of their own.
cp "$program/statements.sql" "$tmp/customer.sql"
printf '%s\r\n' "SELECT Firma FROM Kunden WHERE Ort = 'Köln'" >>"$tmp/customer.sql"
cp "$tmp/customer.sql" "$program/statements.sql"
status=0
win "$setup" /S /NOTASK || status=$?
check "update over a changed statement file ends with exit status 0 (got $status)" [ "$status" -eq 0 ]
check "the customer's statement file is kept" cmp -s "$tmp/customer.sql" "$program/statements.sql"
check "the new one lies beside it as statements.sql.neu" cmp -s "$statements" "$program/statements.sql.neu"
check "the install log says so" log_has "$program_log" \
  "Die Anweisungsdatei $program_win\\statements.sql wurde geändert und bleibt erhalten. Die Anweisungsdatei dieser Version liegt daneben: $program_win\\statements.sql.neu"
check "\"SQLStatements\" still names the customer's file" reg_is "$settings" SQLStatements "$program_win\\statements.sql"
# Back to the file the setup installed, so that the uninstall below removes it.
cp "$tmp/statements-2.sql" "$program/statements.sql"
status=0
win "$setup" /S || status=$?
check "with the file back as installed, an update installs its own (exit status $status)" \
  cmp -s "$statements" "$program/statements.sql"

echo "-- uninstall"
printf 'Export\n' >"$data/Export-0.txt"
# Started without _?= (as "Apps" starts it), an NSIS uninstaller copies itself into the user's
# temporary folder, runs the copy with _?=<program folder> and returns. Run by a user without rights,
# that copy, a file the user can replace, must have Windows elevate the installed uninstaller in place,
# never itself. Here the copy is made by hand, and a stand-in in place of the installed uninstaller
# records what was started. _?= must reach the copy unquoted, as the rest of its command line, which
# wine's own quoting of an argument with spaces would break: so the command line is in a batch file.
copy_folder=$(unix_path "$(win cmd /c 'echo %TEMP%' | tr -d '\r')")/~nsuA.tmp
mkdir -p "$copy_folder"
cp "$program/uninstall.exe" "$copy_folder/Un_A.exe"
cp "$program/uninstall.exe" "$tmp/uninstall-installed.exe"
cp "$tmp/recorder.exe" "$program/uninstall.exe"
copy_win=$(winepath -w "$copy_folder/Un_A.exe" 2>/dev/null)
printf '@"%s" /S _?=%s\r\n' "$copy_win" "$program_win" >"$WINEPREFIX/drive_c/run-copy.bat"
rm -f "$WINEPREFIX/drive_c/started.txt"
status=0
DUVELIN_SETUP_UNELEVATED=1 win cmd /c 'C:\run-copy.bat' || status=$?
check "the copy in the temporary folder ends with the elevated run's exit status 0 (got $status)" [ "$status" -eq 0 ]
check "it elevates the installed uninstaller in place, not itself" \
  same_text "$(tr -d '\r' 2>/dev/null <"$WINEPREFIX/drive_c/started.txt")" \
  "$program_win\uninstall.exe"$'\n'"\"$program_win\uninstall.exe\" /S /ELEVATED _?=$program_win"
# (Where the copy elevated itself instead, it has uninstalled already: the checks below say so.)
cp "$tmp/uninstall-installed.exe" "$program/uninstall.exe" 2>/dev/null || true
rm -rf "$copy_folder"

# Now as "Apps" starts it for a user without rights, with the QuietUninstallString: it returns at once
# and the copy it starts finishes in the background, the installed uninstaller elevated in place. That
# one cannot delete its own file while it runs: a hidden cmd deletes it and the folder once it ended.
printf '@%s\r\n' "$(reg_value "$uninstall_key" QuietUninstallString)" >"$WINEPREFIX/drive_c/uninstall.bat"
check "a task is there before the uninstall" test -f "$task_store"
status=0
DUVELIN_SETUP_UNELEVATED=1 win cmd /c 'C:\uninstall.bat' || status=$?
check "silent uninstall started with exit status 0 (got $status)" [ "$status" -eq 0 ]
wait_for 120 test ! -e "$program" || true
check "duvelin.exe removed" test ! -e "$program/duvelin.exe"
check "duvelin-odbc32.exe removed" test ! -e "$program/duvelin-odbc32.exe"
check "program folder removed" test ! -e "$program"
check "Start-menu entry removed" test ! -e "$shortcut"
check "the administrator's guide removed" test ! -e "$guide"
check "Start-menu entry of the guide removed" test ! -e "$guide_shortcut"
check "uninstaller registration removed" reg_missing "$uninstall_key" DisplayName
check "Active Setup entry removed" reg_missing "$active_setup_key" StubPath
check "task \"Duvelin\" deleted" test ! -e "$task_store"
check "\"SQLStatements\" left" reg_is "$settings" SQLStatements "$program_win\\statements.sql"
check "\"Data\" left" reg_is "$settings" Data "$data_win"
check "\"Name\" left" reg_is "$settings" Name "Meine Firma"
check "data folder and the user's file in it left" test -f "$data/Export-0.txt"

echo "-- the program folder's access list, in a folder outside Program Files"
# A stand-in for icacls records each command line and what the folder held when it ran, and ends with
# the exit status asked for. What a user placed in the folder before is either made the
# administrators' (/T) or, when it is not one of the program's files, makes the setup refuse the folder.
# case | what the folder holds before ("-" no folder, "@" the folder is a link to an empty one; a name
# ending in / is a folder) | icacls's exit status | the setup's exit status
access_cases=(
  "a new folder|-|0|0"
  "an empty folder a user made|/|0|0"
  "a user's duvelin.exe in it|duvelin.exe|0|0"
  "the guide of an earlier install in it|Administration.html|0|0"
  "another program's DLL in it|version.dll|0|7"
  "a folder in it|Daten/|0|7"
  "a folder named like a program file|duvelin.exe/|0|7"
  "a link to another folder|@|0|7"
  "icacls fails|-|5|7"
)
system32=$WINEPREFIX/drive_c/windows/system32
cp "$system32/icacls.exe" "$tmp/icacls-wine.exe"
cp "$tmp/icacls.exe" "$system32/icacls.exe"
number=0
for row in "${access_cases[@]}"; do
  IFS='|' read -r what before icacls_status expected <<<"$row"
  number=$((number + 1))
  folder_win="C:\\Duvelin-$number"
  folder=$WINEPREFIX/drive_c/Duvelin-$number
  case $before in
  -) ;;
  /) mkdir -p "$folder" ;;
  @) mkdir -p "$folder-target" && ln -s "$folder-target" "$folder" ;;
  */) mkdir -p "$folder/$before" ;;
  *) mkdir -p "$folder" && printf 'placed by a user\n' >"$folder/$before" ;;
  esac
  rm -f "$WINEPREFIX/drive_c/icacls-calls.txt"
  status=0
  DUVELIN_TEST_ICACLS_EXIT=$icacls_status WINEDLLOVERRIDES="$WINEDLLOVERRIDES;icacls.exe=n" \
    win "$setup" /S /NOTASK "/D=$folder_win" || status=$?
  check "$what: the setup ends with exit status $expected (got $status)" [ "$status" -eq "$expected" ]
  calls=$(tr -d '\r' 2>/dev/null <"$WINEPREFIX/drive_c/icacls-calls.txt" || true)
  icacls="\"C:\\windows\\system32\\icacls.exe\" \"$folder_win\""
  if [ "$expected" -eq 0 ]; then
    holds=""
    [[ $before == - || $before == / ]] || holds=" $before"
    # The rights are set before the setup writes anything into the folder.
    check "$what: the three icacls commands, run before anything was written" same_text "$calls" \
      "$icacls /setowner *S-1-5-32-544 /T /L /Q
holds:$holds
$icacls /reset /T /L /Q
holds:$holds
$icacls /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX /L /Q
holds:$holds"
    check "$what: the program installed" same_text "$(ls -A "$folder" | LC_ALL=C sort)" \
      "$(printf '%s\n' Administration.html Installation.log duvelin-benutzer.exe duvelin-odbc32.exe duvelin.exe statements.sql uninstall.exe)"
  else
    if [ "$icacls_status" -eq 0 ]; then
      check "$what: no icacls command run" same_text "$calls" ""
    else
      check "$what: the first icacls command failed, no other ran" same_text "$calls" \
        "$icacls /setowner *S-1-5-32-544 /T /L /Q"$'\n'"holds:"
    fi
    # Nothing written: the folder holds what it held before (the folder the setup made, if any).
    expected_files=""
    case $before in -|/|@) ;; *) expected_files=${before%/} ;; esac
    check "$what: nothing installed there" same_text "$(ls -A "$folder" 2>/dev/null)" "$expected_files"
    if [[ $before != */ && $before != - && $before != @ ]]; then
      check "$what: the user's file is left as it was" grep -qx 'placed by a user' "$folder/$before"
    fi
  fi
done
cp "$tmp/icacls-wine.exe" "$system32/icacls.exe"

if [ "$failures" -gt 0 ]; then
  echo "setup test: $failures checks failed"
  exit 1
fi
echo "setup test: all checks passed"
