#!/usr/bin/env python3
"""Runs check-unelevated.py on small setup scripts, each with one line or a few added, and checks that it
finds each kind of write that unelevated code must not make (directly, through a variable, a !define, a
macro's or a function's argument, a value read from HKLM, or a tool started with Exec) and lets pass
what such code may do and what elevated code does.

Usage: check-unelevated-test.py <check-unelevated.py>
"""

import os
import subprocess
import sys
import tempfile

COMMON = r"""!define PROGRAM_KEY "Software\Example"
!define TARGET "$INSTDIR\x.txt"
!macro WriteTo FILE
  Push `${FILE}`
  ${CallArtificialFunction} WriteToBody
!macroend
!macro WriteToBody
  Exch $R0
  FileOpen $R1 "$R0" w
  FileClose $R1
  Pop $R0
!macroend
"""

SETUP = r"""RequestExecutionLevel user
!include "common.nsh"

; runs unelevated
Function .onInit
  StrCpy $R0 "$LOCALAPPDATA\Example"
  CreateDirectory $R0
  Call Helper
  #INIT
FunctionEnd

; What the user's run does for itself.
; runs unelevated
Function Helper
  WriteRegStr HKCU "${PROGRAM_KEY}" "a" "b"
  #HELPER
FunctionEnd

Function Elevated
  WriteRegStr HKLM "${PROGRAM_KEY}" "a" "b"
  Delete "$INSTDIR\a.txt"
FunctionEnd

Section
  SetOutPath $INSTDIR
  Call Elevated
  #SECTION
SectionEnd

; runs unelevated
Function un.onInit
  #UNINIT
FunctionEnd
"""

USER = r"""!include "common.nsh"
; Deletes the file its caller names: fine for the user's own files.
Function Work
  Exch $R0
  Delete $R0
  Pop $R0
FunctionEnd
Section
  !insertmacro WriteTo "$LOCALAPPDATA\Example\log.txt"
  #USER
SectionEnd
"""

PASS = None
# what | place | lines added there | a text the finding holds (PASS: no finding)
CASES = [
    ("nothing added", "#INIT", "", PASS),
    ("the elevated section writes HKLM and the program folder", "#SECTION",
     'WriteRegStr HKLM "${PROGRAM_KEY}" "v" "1"\nFile "/oname=$INSTDIR\\x.txt" "setup.nsi"', PASS),
    ("the user's own folders, HKCU, a task, starting the program", "#USER",
     'CreateDirectory "$LOCALAPPDATA\\Example\\Daten"\nWriteRegStr HKCU "${PROGRAM_KEY}" "v" "1"\n'
     'nsExec::ExecToStack \'"$SYSDIR\\schtasks.exe" /Create /XML "$LOCALAPPDATA\\t.xml" /TN "X" /F\'\n'
     'ExecWait \'"$INSTDIR\\user.exe" /TASK=02:00\'', PASS),
    ("HKLM in .onInit", "#INIT", 'WriteRegStr HKLM "${PROGRAM_KEY}" "v" "1"',
     "setup.nsi:9: function .onInit: WriteRegStr HKLM: writes the machine's registry"),
    ("SHCTX in a function .onInit calls", "#HELPER", 'DeleteRegKey SHCTX "${PROGRAM_KEY}"',
     "function Helper: DeleteRegKey SHCTX"),
    ("HKEY_LOCAL_MACHINE in the per-user step", "#USER", 'DeleteRegValue HKEY_LOCAL_MACHINE "${PROGRAM_KEY}" "v"',
     "DeleteRegValue HKEY_LOCAL_MACHINE"),
    ("the program folder in un.onInit", "#UNINIT", 'Delete "$INSTDIR\\uninstall.exe"',
     "function un.onInit: Delete $INSTDIR\\uninstall.exe: writes where"),
    ("the per-user step's own folder", "#USER", 'SetOutPath "$EXEDIR"', "SetOutPath $EXEDIR: writes where"),
    ("Program Files", "#USER", 'CopyFiles "$TEMP\\a.dll" "$PROGRAMFILES64\\Example"',
     "CopyFiles $PROGRAMFILES64\\Example: writes where"),
    ("Windows", "#USER", 'File "/oname=$WINDIR\\a.txt" "setup.nsi"', "File into $WINDIR\\a.txt"),
    ("another user's profile", "#USER", 'Rename "$TEMP\\x" "$PROFILE\\..\\Admin\\ntuser.dat"',
     "Rename $PROFILE\\..\\Admin\\ntuser.dat: writes where"),
    ("a literal machine folder", "#USER", 'WriteINIStr "C:\\Program Files\\Example\\a.ini" "s" "k" "v"',
     "WriteINIStr C:\\Program Files\\Example\\a.ini"),
    ("through variables", "#USER", 'StrCpy $R5 "$SYSDIR\\drivers"\nStrCpy $R6 "$R5\\etc"\nFileOpen $R7 $R6 a',
     "FileOpen $R6 a: writes where"),
    ("through a !define", "#USER", 'FileOpen $R7 "${TARGET}" w', "FileOpen $INSTDIR\\x.txt w"),
    ("through a macro's argument", "#USER", '!insertmacro WriteTo "$INSTDIR\\log.txt"',
     "common.nsh:9: section (Section) (macro WriteTo at user.nsi:10): FileOpen $R0 w: writes where"),
    ("through a function's argument", "#USER", 'Push "$INSTDIR\\a"\nCall Work', "function Work: Delete $R0"),
    ("a value read from HKLM", "#USER", 'ReadRegStr $R1 HKLM "${PROGRAM_KEY}" "InstallLocation"\nRMDir /r $R1',
     "RMDir $R1: writes where"),
    ("icacls on the program folder", "#USER",
     'nsExec::ExecToStack \'"$SYSDIR\\icacls.exe" "$EXEDIR" /grant *S-1-1-0:F\'', "starts a tool that changes"),
    ("reg.exe on HKLM, its command line in a register", "#USER",
     'StrCpy $R2 \'reg add "HKLM\\Software\\Example" /v a /d b /f\'\nExecWait $R2', "ExecWait $R2: starts a tool"),
    ("the all-users shell folders", "#USER", "SetShellVarContext all", "SetShellVarContext all: the all-users"),
    ("an unmarked function called unelevated", "#HELPER", "Call Elevated",
     'calls Elevated, which lacks the line "; runs unelevated"'),
    ("a call through a variable", "#INIT", "Call $R0", "Call $R0: a call through a variable cannot be checked"),
    ("a write API through System::Call", "#USER",
     "System::Call 'kernel32::DeleteFileW(w \"$INSTDIR\\a.dll\") i .R0'", "System::Call kernel32::DeleteFileW"),
]


def run(check, folder, setup, user):
    with open(os.path.join(folder, "common.nsh"), "w") as f:
        f.write(COMMON)
    with open(os.path.join(folder, "setup.nsi"), "w") as f:
        f.write(setup)
    with open(os.path.join(folder, "user.nsi"), "w") as f:
        f.write(user)
    return subprocess.run([sys.executable, check, "--whole-file", "user.nsi", "setup.nsi", "common.nsh"],
                          cwd=folder, capture_output=True, text=True)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    check = os.path.abspath(sys.argv[1])
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        cases = [(what, place, lines, expected, None) for what, place, lines, expected in CASES]
        cases.append(("an unelevated entry point without its marker", "#INIT", "", "setup.nsi:4: function .onInit runs "
                      "before any elevation but lacks the line", ("; runs unelevated\nFunction .onInit", "Function .onInit")))
        for what, place, lines, expected, replace in cases:
            setup, user = SETUP, USER
            if replace:
                setup = setup.replace(*replace)
            added = "\n".join("  " + line for line in lines.split("\n")) if lines else ""
            if place == "#USER":
                user = user.replace(place, added.strip())
            else:
                setup = setup.replace(place, added.strip())
            result = run(check, folder, setup, user)
            if expected is PASS:
                ok = result.returncode == 0
            else:
                ok = result.returncode == 1 and expected in result.stdout
            print(f"{'PASS' if ok else 'FAIL'}: {what}")
            if not ok:
                failures += 1
                print(f"  expected {'no finding' if expected is PASS else repr(expected)}; exit status "
                      f"{result.returncode}, output:\n" + "".join("    " + l + "\n" for l in
                                                                  (result.stdout + result.stderr).splitlines()))
    print(f"check-unelevated test: {len(CASES) + 1 - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
