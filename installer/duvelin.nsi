; Setup program of Duvelin for 64-bit Windows. It installs duvelin.exe, its 32-bit ODBC helper
; duvelin-odbc32.exe, the statement file, the per-user step and the administrator's guide into the
; program-files folder for every user of the computer, adds Start-menu entries for the program and the
; guide and registers an uninstaller. The settings each user
; needs ("SQLStatements", "Data" and the data folder) are written by the per-user step, which always
; runs as that user and never elevated: for the user who starts the setup right after the install, for
; every other user at their next logon (Active Setup). The same run can create that user's scheduled
; task of the automatic runs.
;
; Run by a user without administrator rights, the setup starts itself again elevated (Windows asks
; for an administrator's password) for the machine-wide part, waits for it, and then runs the per-user
; step itself, as the user who started it. So the settings and the task are that user's, not the
; administrator's. The elevated run writes nothing where its caller points: the caller reads the
; program folder and the task time from the machine's uninstall entry, which only administrators can
; write. What runs without rights (.onInit, un.onInit and what they call) is marked "; runs unelevated"
; above its Function line; tests/structure/check-unelevated.py checks that none of it writes to the
; machine (HKLM, the program folder, Program Files, Windows) or to another user's profile.
;
; The program folder gets an access list of its own before anything is written into it, wherever it
; is (see SecureProgramFolder): what lies there runs for every user.
;
; duvelin.exe is always the 64-bit program. ODBC data sources and drivers exist per bitness, and many
; business databases have a 32-bit driver only: where the 64-bit driver manager does not see the data
; source "duvelin", duvelin.exe reads it through duvelin-odbc32.exe, which runs under the 32-bit one.
; So nothing here depends on the data sources, and the setup may run before they are set up.
;
; Options: /S silent; /TASK=HH:MM the daily task at that time (the task page offers 02:00; a silent
; install makes a task only with this option); /NOTASK no task; /D=<folder> (last) another program
; folder. /BITS=<anything> is accepted and ignored with a line in the log: earlier setups chose the
; program's bitness with it, and software distributions may still pass it.
; Exit status: 0 done; 1 cancelled; 2 aborted or a wrong option; 3 Duvelin was running (nothing
; changed); 4 the task could not be created; 5 the user's settings could not be written;
; 6 no administrator rights; 7 the program folder cannot be secured (nothing installed).
;
; Built by scripts/build-setup, which defines:
;   VERSION            the program's version, e.g. 1.0
;   VERSION4           the same as four numbers, e.g. 1.0.0.0 (the version resource needs four)
;   EXE                duvelin.exe, the 64-bit program
;   HELPER             duvelin-odbc32.exe, the 32-bit ODBC helper
;   USERSTEP           the per-user step (built from duvelin-benutzer.nsi)
;   STATEMENTS         the statement file to install
;   STATEMENTS_SHA256  its SHA-256, lower-case hex
;   GUIDE              the administrator's guide as HTML (made from docs/Administration.md)
;   ICON               the program's icon
;   OUTFILE            the setup program to write

!ifndef VERSION | VERSION4 | EXE | HELPER | USERSTEP | STATEMENTS | STATEMENTS_SHA256 | GUIDE | ICON | OUTFILE
  !error "VERSION, VERSION4, EXE, HELPER, USERSTEP, STATEMENTS, STATEMENTS_SHA256, GUIDE, ICON and OUTFILE must be defined (see scripts/build-setup)"
!endif

; A 64-bit setup program: its registry entries land in the 64-bit view, where Windows looks for a
; 64-bit program's.
Target amd64-unicode
ManifestDPIAware true
; Starts as the user who runs it; the machine-wide part runs elevated (see .onInit).
RequestExecutionLevel user
SetCompressor /SOLID lzma
; A file that cannot be written (duvelin.exe still running) fails the install, never skipped.
AllowSkipFiles off

!include MUI2.nsh
!include nsDialogs.nsh
!include "${__FILEDIR__}\common.nsh"
!include "${__FILEDIR__}\signing.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Duvelin"
!define ACTIVE_SETUP_KEY "Software\Microsoft\Active Setup\Installed Components\Duvelin"
!searchreplace ACTIVE_SETUP_VERSION "${VERSION4}" "." ","
!define STATEMENTS_NEW "statements.sql.neu"
!define HELPER_NAME "duvelin-odbc32.exe"
!define GUIDE_NAME "Administration.html"
!define GUIDE_LINK "Duvelin – Anleitung für Administratoren.lnk"

Name "Duvelin"
Caption "Duvelin ${VERSION} installieren"
UninstallCaption "Duvelin deinstallieren"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Duvelin"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Duvelin ${VERSION}"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1031 "ProductName" "Duvelin"
VIAddVersionKey /LANG=1031 "CompanyName" "orbanel"
VIAddVersionKey /LANG=1031 "FileDescription" "Duvelin ${VERSION} Setup"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "LegalCopyright" "orbanel"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

Var Log        ; the log in the program folder
Var TaskTime   ; HH:MM of the daily task, "" for none
Var Elevated   ; 1 in the elevated run that a run without rights started (it does the per-user step)
Var TaskCheck
Var TaskEdit
Var BitsOption ; a /BITS= option as given, "" for none: it is ignored and logged

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
Page custom TaskPageShow TaskPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

; runs unelevated
Function .onInit
  ${GetParameters} $R0
  ; The task page offers 02:00. A silent install (a software distribution, often as SYSTEM, or an
  ; update) makes a task only when /TASK= asks for one.
  StrCpy $TaskTime "02:00"
  ${IfThen} ${Silent} ${|} StrCpy $TaskTime "" ${|}
  ClearErrors
  ${GetOptions} $R0 "/NOTASK" $R1
  ${IfNot} ${Errors}
    StrCpy $TaskTime ""
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/TASK=" $R1
  ${IfNot} ${Errors}
    !insertmacro IsTime $R1 $R2
    ${If} $R2 <> 1
      MessageBox MB_ICONSTOP "Falsche Uhrzeit bei /TASK=: „$R1“. Erwartet wird HH:MM, zum Beispiel /TASK=02:00." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    StrCpy $TaskTime $R1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/BITS=" $R1
  ${IfNot} ${Errors}
    StrCpy $BitsOption "/BITS=$R1"
  ${EndIf}
  ClearErrors
  ; The elevated run started below by a run without rights. A value (/ELEVATED=<file>, which earlier
  ; setups wrote their result to) is ignored: nothing is written where the caller points.
  ${GetOptions} $R0 "/ELEVATED" $R1
  ${IfNot} ${Errors}
    StrCpy $Elevated 1
    Return
  ${EndIf}
  !insertmacro IsAdmin $R1
  ; DUVELIN_SETUP_UNELEVATED=1 takes this path also with rights: the tests run it under Wine, where
  ; every process has them.
  ReadEnvStr $R2 DUVELIN_SETUP_UNELEVATED
  ${If} $R1 = 0
  ${OrIf} $R2 == 1
    Call RunElevatedThenUserStep ; does not return
  ${EndIf}
FunctionEnd

; The run of a user without administrator rights: the machine-wide part elevated, then this user's
; settings and task as this user.
; runs unelevated
Function RunElevatedThenUserStep
  StrCpy $R8 ""
  ${IfThen} ${Silent} ${|} StrCpy $R8 "/S " ${|}
  ${If} $TaskTime == ""
    StrCpy $R8 "$R8/NOTASK"
  ${Else}
    StrCpy $R8 "$R8/TASK=$TaskTime"
  ${EndIf}
  ; The elevated run writes the log, so it gets the option to be ignored.
  ${If} $BitsOption != ""
    StrCpy $R7 $BitsOption "" 6 ; the value after "/BITS="
    StrCpy $R8 '$R8 /BITS="$R7"'
  ${EndIf}
  !insertmacro RunAsAdmin "$EXEPATH" '$R8 /ELEVATED /D=$INSTDIR' $R7
  ${If} $R7 = -1
    MessageBox MB_ICONSTOP "Duvelin wird für alle Benutzer dieses Computers installiert und braucht dafür die Rechte eines Administrators." /SD IDOK
    SetErrorLevel 6
    Quit
  ${EndIf}
  ${If} $R7 <> 0
    SetErrorLevel $R7
    Quit
  ${EndIf}
  ; The elevated run recorded the program folder it installed into and the task time chosen there
  ; (empty for none) in the uninstall entry.
  ReadRegStr $R5 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $R4 HKLM "${UNINSTALL_KEY}" "SetupTask"
  ${If} $R5 == ""
    MessageBox MB_ICONSTOP "Die Installation hat kein Ergebnis hinterlassen (HKEY_LOCAL_MACHINE\${UNINSTALL_KEY})." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  StrCpy $INSTDIR $R5
  StrCpy $TaskTime $R4
  Call RunUserStep
  Quit
FunctionEnd

; Runs the per-user step for the user running this setup, with the task when one was chosen, and
; sets the exit status from it.
; runs unelevated
Function RunUserStep
  StrCpy $R0 '"$INSTDIR\${USER_STEP}"'
  ${If} $TaskTime != ""
    StrCpy $R0 "$R0 /TASK=$TaskTime"
  ${EndIf}
  ClearErrors
  ExecWait $R0 $R1
  ${IfThen} ${Errors} ${|} StrCpy $R1 5 ${|}
  ${Select} $R1
    ${Case} 0
    ${Case} 4
      MessageBox MB_ICONEXCLAMATION "Die geplante Aufgabe „${TASK_NAME}“ konnte nicht angelegt werden. Näheres steht in %LOCALAPPDATA%\${USER_SUBFOLDER}\${LOG_NAME}." /SD IDOK
    ${CaseElse}
      MessageBox MB_ICONEXCLAMATION "Die Einstellungen von Duvelin für diesen Benutzer konnten nicht geschrieben werden. Näheres steht in %LOCALAPPDATA%\${USER_SUBFOLDER}\${LOG_NAME}." /SD IDOK
  ${EndSelect}
  SetErrorLevel $R1
FunctionEnd

; The page of the daily task.
Function TaskPageShow
  !insertmacro MUI_HEADER_TEXT "Automatische Übertragung" "Jeden Tag die Kalmora-Daten ins Portal hochladen"
  nsDialogs::Create 1018
  Pop $R0
  ${If} $R0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 48u "Eine geplante Aufgabe „${TASK_NAME}“ kann Duvelin jeden Tag zur gewählten Uhrzeit starten, die Kalmora-Datenbank auslesen und die Daten hochladen (duvelin.exe -a kalmora). Sie läuft als der Benutzer, der Duvelin installiert. War der Computer zu dieser Zeit aus oder der Benutzer abgemeldet, holt Windows den Lauf so bald wie möglich nach; ein Computer im Energiesparmodus wird dafür geweckt."
  Pop $R0
  ${NSD_CreateCheckbox} 0 56u 100% 12u "Tägliche Aufgabe „${TASK_NAME}“ anlegen"
  Pop $TaskCheck
  ${NSD_CreateLabel} 12u 76u 60u 12u "Uhrzeit (HH:MM):"
  Pop $R0
  ${NSD_CreateText} 76u 74u 40u 12u "02:00"
  Pop $TaskEdit
  ${If} $TaskTime != ""
    ${NSD_Check} $TaskCheck
    ${NSD_SetText} $TaskEdit $TaskTime
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function TaskPageLeave
  ${NSD_GetState} $TaskCheck $R0
  ${If} $R0 <> ${BST_CHECKED}
    StrCpy $TaskTime ""
    Return
  ${EndIf}
  ${NSD_GetText} $TaskEdit $R1
  !insertmacro IsTime $R1 $R2
  ${If} $R2 <> 1
    MessageBox MB_ICONEXCLAMATION "Bitte geben Sie die Uhrzeit als HH:MM ein, zum Beispiel 02:00."
    Abort
  ${EndIf}
  StrCpy $TaskTime $R1
FunctionEnd

; Stops the install while the program file $R1 runs: duvelin.exe (the wizard, or a scheduled automatic
; run) or its helper, which can outlive a duvelin.exe that was ended. A running program's file cannot be
; replaced. Interactively the user may close it and retry; a silent install fails with exit status 3,
; before anything has been changed.
Function EnsureNotRunning
  StrCpy $R2 "$INSTDIR\$R1"
  ${IfNot} ${FileExists} $R2
    Return
  ${EndIf}
  ${Do}
    ClearErrors
    FileOpen $R0 $R2 a
    ${IfNot} ${Errors}
      FileClose $R0
      Return
    ${EndIf}
    ${If} ${Silent}
      ${ExitDo}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Duvelin läuft noch ($R2). Bitte beenden Sie das Programm und klicken Sie dann auf „Wiederholen“." IDRETRY retry
    ${ExitDo}
  retry:
  ${Loop}
  !insertmacro Log $Log "Duvelin läuft noch ($R2) und kann nicht ersetzt werden. Die Installation wurde abgebrochen, nichts wurde geändert."
  SetErrorLevel 3
  Abort
FunctionEnd

; Installs the statement file. One that the customer changed since the last install is kept: the new
; one goes beside it as statements.sql.neu, and the log and a message say so. "Changed" means its
; SHA-256 differs from the one recorded when a setup installed it; a file no setup recorded counts as
; changed unless it equals the new one.
Function InstallStatements
  StrCpy $R0 "$INSTDIR\statements.sql"
  ${If} ${FileExists} $R0
    !insertmacro FileSha256 $R0 $R1
    ReadRegStr $R2 HKLM "${UNINSTALL_KEY}" "StatementsSHA256"
    StrCpy $R3 0
    ${If} $R1 == ""
      StrCpy $R3 1 ; unreadable: keep it
    ${ElseIf} $R1 != "${STATEMENTS_SHA256}"
    ${AndIf} $R1 != $R2
      StrCpy $R3 1
    ${EndIf}
    ${If} $R3 = 1
      File "/oname=${STATEMENTS_NEW}" "${STATEMENTS}"
      !insertmacro Log $Log "Die Anweisungsdatei $R0 wurde geändert und bleibt erhalten. Die Anweisungsdatei dieser Version liegt daneben: $INSTDIR\${STATEMENTS_NEW}"
      MessageBox MB_ICONINFORMATION "Die Anweisungsdatei $R0 wurde geändert und bleibt erhalten.$\r$\n$\r$\nDie Anweisungsdatei dieser Version liegt daneben: $INSTDIR\${STATEMENTS_NEW}. Übernehmen Sie bei Bedarf Ihre Änderungen in diese Datei." /SD IDOK
      Return
    ${EndIf}
  ${EndIf}
  File "/oname=statements.sql" "${STATEMENTS}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "StatementsSHA256" "${STATEMENTS_SHA256}"
  !insertmacro Log $Log "Anweisungsdatei installiert: $R0"
FunctionEnd

; Refuses the program folder: says why ($R5), ends the install with exit status 7. Nothing is logged
; there, since the folder is not the setup's.
Function RefuseProgramFolder
  DetailPrint "Der Programmordner $INSTDIR kann nicht geschützt werden: $R5"
  MessageBox MB_ICONSTOP "Der Programmordner $INSTDIR kann nicht gegen Änderungen durch andere Benutzer geschützt werden: $R5$\r$\n$\r$\nDuvelin wird dort nicht installiert. Bitte wählen Sie einen anderen Ordner." /SD IDOK
  SetErrorLevel 7
  Abort
FunctionEnd

; Refuses a program folder that holds anything but this program's files, or is itself a link, before
; anything is changed or logged there: SecureProgramFolder would give its other contents the
; program's rights, and a file placed there in advance (a DLL beside duvelin.exe) would run for every
; user.
Function CheckProgramFolder
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    Return
  ${EndIf}
  ; FILE_ATTRIBUTE_REPARSE_POINT 0x400: a junction or symbolic link.
  System::Call 'kernel32::GetFileAttributesW(w "$INSTDIR") i .R0'
  IntOp $R0 $R0 & 0x400
  ${If} $R0 <> 0
    StrCpy $R5 "Er verweist auf einen anderen Ort."
    Call RefuseProgramFolder
  ${EndIf}
  FindFirst $R1 $R2 "$INSTDIR\*.*"
  ${DoWhile} $R2 != ""
    StrCpy $R3 1
    ${Select} $R2
      ${Case2} "." ".."
      ${Case5} "duvelin.exe" "${HELPER_NAME}" "${USER_STEP}" "uninstall.exe" "statements.sql"
        Call CheckProgramFile
      ${Case3} "${STATEMENTS_NEW}" "${LOG_NAME}" "${GUIDE_NAME}"
        Call CheckProgramFile
      ${CaseElse}
        StrCpy $R3 0
    ${EndSelect}
    ${If} $R3 = 0
      FindClose $R1
      StrCpy $R5 "Er enthält „$R2“, das nicht zu Duvelin gehört."
      Call RefuseProgramFolder
    ${EndIf}
    FindNext $R1 $R2
  ${Loop}
  FindClose $R1
FunctionEnd

; Sets $R3 to 0 when $INSTDIR\$R2 is a folder or a link, not a file: FILE_ATTRIBUTE_DIRECTORY 0x10,
; FILE_ATTRIBUTE_REPARSE_POINT 0x400.
Function CheckProgramFile
  System::Call 'kernel32::GetFileAttributesW(w "$INSTDIR\$R2") i .R0'
  IntOp $R0 $R0 & 0x410
  ${IfThen} $R0 <> 0 ${|} StrCpy $R3 0 ${|}
FunctionEnd

; Runs the icacls command line $R2; refuses the folder when it fails.
Function RunIcacls
  DetailPrint "Zugriffsrechte: $R2"
  nsExec::ExecToStack $R2
  Pop $R3 ; exit status, or "error" when it did not start
  Pop $R4 ; output
  ${If} $R3 != 0
    StrCpy $R5 "$R2 endete mit $R3: $R4"
    Call RefuseProgramFolder
  ${EndIf}
FunctionEnd

; Gives the program folder its own access list before anything is written into it: owner
; Administrators; Administrators and SYSTEM full control, Users read and execute; nothing inherited.
; What lies here runs for every user (Active Setup's per-user step, each user's task, the uninstall),
; and outside Program Files (/D=C:\Duvelin) the parent folder lets every user add and change files.
; The groups are named by their well-known SIDs: their names are translated ("Administratoren").
; Files already in the folder (see CheckProgramFolder) lose their own entries and inherit these (/T;
; /L leaves the target of a link alone).
Function SecureProgramFolder
  ClearErrors
  CreateDirectory "$INSTDIR"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $R5 "Er kann nicht angelegt werden."
    Call RefuseProgramFolder
  ${EndIf}
  ; S-1-5-32-544 Administrators, S-1-5-18 SYSTEM, S-1-5-32-545 Users. The owner first, so that the
  ; entries a user left on a file cannot keep the administrators out of the steps after it.
  StrCpy $R1 '"$SYSDIR\icacls.exe" "$INSTDIR"'
  StrCpy $R6 '$R1 /setowner *S-1-5-32-544 /T /L /Q'
  StrCpy $R7 '$R1 /reset /T /L /Q'
  StrCpy $R8 '$R1 /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX /L /Q'
  StrCpy $R2 $R6
  Call RunIcacls
  StrCpy $R2 $R7
  Call RunIcacls
  StrCpy $R2 $R8
  Call RunIcacls
  ; Logged only now: the log lies in the folder.
  !insertmacro Log $Log "Zugriffsrechte des Programmordners gesetzt: $R6"
  !insertmacro Log $Log "Zugriffsrechte des Programmordners gesetzt: $R7"
  !insertmacro Log $Log "Zugriffsrechte des Programmordners gesetzt: $R8"
FunctionEnd

Section "Duvelin" SecProgram
  SectionIn RO
  StrCpy $Log "$INSTDIR\${LOG_NAME}"
  Call CheckProgramFolder
  StrCpy $R1 "duvelin.exe"
  Call EnsureNotRunning
  StrCpy $R1 "${HELPER_NAME}"
  Call EnsureNotRunning
  Call SecureProgramFolder
  SetOutPath "$INSTDIR"
  !insertmacro Log $Log "Duvelin ${VERSION} wird installiert: $INSTDIR"
  ${If} $BitsOption != ""
    !insertmacro Log $Log "Die Angabe $BitsOption wird übergangen: Duvelin liest Datenquellen beider Bitbreiten selbst."
  ${EndIf}
  ClearErrors
  ; An installation of the 32-bit duvelin.exe by an earlier setup lies in this same folder, under the
  ; same entries, with the same files except the helper: writing these over it updates it.
  File "/oname=duvelin.exe" "${EXE}"
  File "/oname=${HELPER_NAME}" "${HELPER}"
  File "/oname=${USER_STEP}" "${USERSTEP}"
  File "/oname=${GUIDE_NAME}" "${GUIDE}"
  ${If} ${Errors}
    !insertmacro Log $Log "Die Programmdateien in $INSTDIR konnten nicht geschrieben werden. Die Installation wurde abgebrochen."
    SetErrorLevel 2
    Abort
  ${EndIf}
  Call InstallStatements
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The Start-menu entries are for every user of the machine, as the program is.
  SetShellVarContext all
  CreateShortcut "$SMPROGRAMS\Duvelin.lnk" "$INSTDIR\duvelin.exe" "" "$INSTDIR\duvelin.exe" 0
  CreateShortcut "$SMPROGRAMS\${GUIDE_LINK}" "$INSTDIR\${GUIDE_NAME}"
  SetShellVarContext current

  ; Every user's settings: Windows runs the per-user step once per user at the next logon, again
  ; after an install with a higher version.
  WriteRegStr HKLM "${ACTIVE_SETUP_KEY}" "" "Duvelin"
  WriteRegStr HKLM "${ACTIVE_SETUP_KEY}" "StubPath" '"$INSTDIR\${USER_STEP}"'
  WriteRegStr HKLM "${ACTIVE_SETUP_KEY}" "Version" "${ACTIVE_SETUP_VERSION}"
  WriteRegDWORD HKLM "${ACTIVE_SETUP_KEY}" "IsInstalled" 1

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Duvelin"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "orbanel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\duvelin.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  ; The task time this run chose ("" for none), for the run without rights that started it; that run
  ; reads the folder from "InstallLocation".
  WriteRegStr HKLM "${UNINSTALL_KEY}" "SetupTask" "$TaskTime"
  !insertmacro Log $Log "Duvelin ${VERSION} ist installiert."

  ; Elevated for a user without rights, that user's run does the per-user step.
  ${If} $Elevated != 1
    Call RunUserStep
  ${EndIf}
SectionEnd

; runs unelevated
Function un.onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ELEVATED" $R1
  ${IfNot} ${Errors}
    Return ; the elevated run started below
  ${EndIf}
  !insertmacro IsAdmin $R0
  ReadEnvStr $R1 DUVELIN_SETUP_UNELEVATED ; as in .onInit, for the tests
  ${If} $R0 = 0
  ${OrIf} $R1 == 1
    StrCpy $R1 "/ELEVATED _?=$INSTDIR"
    ${IfThen} ${Silent} ${|} StrCpy $R1 "/S $R1" ${|}
    ; The installed uninstaller, which only administrators can change, run in place (_?=). Never this
    ; process's own file: started without _?=, NSIS runs a copy of itself in the user's temporary
    ; folder, which the user can replace before the administrator's run starts it.
    !insertmacro RunAsAdmin "$INSTDIR\uninstall.exe" $R1 $R2
    ${If} $R2 = -1
      MessageBox MB_ICONSTOP "Zum Deinstallieren von Duvelin braucht es die Rechte eines Administrators." /SD IDOK
      StrCpy $R2 6
    ${EndIf}
    SetErrorLevel $R2
    Quit
  ${EndIf}
FunctionEnd

; Removes what the setup program put into the program folder (a statement file the customer changed
; stays), the Start-menu entries, the scheduled task, Active Setup's entry and the uninstaller's
; registration. The users' settings and data folders stay.
Section "Uninstall"
  Delete "$INSTDIR\duvelin.exe"
  Delete "$INSTDIR\${HELPER_NAME}"
  Delete "$INSTDIR\${USER_STEP}"
  Delete "$INSTDIR\${GUIDE_NAME}"
  Delete "$INSTDIR\${STATEMENTS_NEW}"
  Delete "$INSTDIR\${LOG_NAME}"
  !insertmacro FileSha256 "$INSTDIR\statements.sql" $0
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "StatementsSHA256"
  ${If} $0 != ""
  ${AndIf} $0 == $1
    Delete "$INSTDIR\statements.sql"
  ${ElseIf} ${FileExists} "$INSTDIR\statements.sql"
    DetailPrint "Die geänderte Anweisungsdatei $INSTDIR\statements.sql bleibt erhalten."
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Duvelin.lnk"
  Delete "$SMPROGRAMS\${GUIDE_LINK}"
  nsExec::ExecToStack '"$SYSDIR\schtasks.exe" /Delete /TN "${TASK_NAME}" /F'
  Pop $0
  Pop $1
  DetailPrint "Aufgabe „${TASK_NAME}“ löschen: schtasks $0 $1"
  DeleteRegKey HKLM "${ACTIVE_SETUP_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    ; Run in place (_?=), the uninstaller cannot delete its own file while it runs: a hidden cmd
    ; deletes it once it has ended, then the folder if nothing else is left in it.
    ExecShell "" '"$SYSDIR\cmd.exe"' '/d /q /c "cd /d "$SYSDIR" & for /l %i in (1,1,30) do (del /f /q "$INSTDIR\uninstall.exe" 2>nul & if not exist "$INSTDIR\uninstall.exe" (ping -n 2 127.0.0.1 >nul & rmdir "$INSTDIR" 2>nul & exit) & ping -n 2 127.0.0.1 >nul)"' SW_HIDE
  ${EndIf}
SectionEnd
