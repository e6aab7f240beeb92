; Setup program of Duvelin for 64-bit Windows. It installs duvelin.exe, its 32-bit ODBC helper
; duvelin-odbc32.exe, the statement file and the per-user step into the program-files folder for every
; user of the computer, adds a Start-menu entry and registers an uninstaller. The settings each user
; needs ("SQLStatements", "Data" and the data folder) are written by the per-user step, which always
; runs as that user and never elevated: for the user who starts the setup right after the install, for
; every other user at their next logon (Active Setup). The same run can create that user's scheduled
; task of the automatic runs.
;
; Run by a user without administrator rights, the setup starts itself again elevated (Windows asks
; for an administrator's password) for the machine-wide part, waits for it, and then runs the per-user
; step itself, as the user who started it. So the settings and the task are that user's, not the
; administrator's.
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
; 6 no administrator rights.
;
; Built by scripts/build-setup, which defines:
;   VERSION            the program's version, e.g. 1.0
;   VERSION4           the same as four numbers, e.g. 1.0.0.0 (the version resource needs four)
;   EXE                duvelin.exe, the 64-bit program
;   HELPER             duvelin-odbc32.exe, the 32-bit ODBC helper
;   USERSTEP           the per-user step (built from duvelin-benutzer.nsi)
;   STATEMENTS         the statement file to install
;   STATEMENTS_SHA256  its SHA-256, lower-case hex
;   ICON               the program's icon
;   OUTFILE            the setup program to write

!ifndef VERSION | VERSION4 | EXE | HELPER | USERSTEP | STATEMENTS | STATEMENTS_SHA256 | ICON | OUTFILE
  !error "VERSION, VERSION4, EXE, HELPER, USERSTEP, STATEMENTS, STATEMENTS_SHA256, ICON and OUTFILE must be defined (see scripts/build-setup)"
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
!include TextFunc.nsh
!include "${__FILEDIR__}\common.nsh"
!include "${__FILEDIR__}\signing.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Duvelin"
!define ACTIVE_SETUP_KEY "Software\Microsoft\Active Setup\Installed Components\Duvelin"
!searchreplace ACTIVE_SETUP_VERSION "${VERSION4}" "." ","
!define STATEMENTS_NEW "statements.sql.neu"
!define HELPER_NAME "duvelin-odbc32.exe"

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
Var ResultFile ; set in the elevated run: where it tells the starting run the folder and the task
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
  ${GetOptions} $R0 "/ELEVATED=" $R1
  ${IfNot} ${Errors}
    StrCpy $ResultFile $R1 ; the elevated run started below by a run without rights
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
Function RunElevatedThenUserStep
  InitPluginsDir
  StrCpy $R9 "$PLUGINSDIR\ergebnis.txt"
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
  !insertmacro RunAsAdmin '$R8 /ELEVATED="$R9" /D=$INSTDIR' $R7
  ${If} $R7 = -1
    MessageBox MB_ICONSTOP "Duvelin wird für alle Benutzer dieses Computers installiert und braucht dafür die Rechte eines Administrators." /SD IDOK
    SetErrorLevel 6
    Quit
  ${EndIf}
  ${If} $R7 <> 0
    SetErrorLevel $R7
    Quit
  ${EndIf}
  ; The elevated run wrote two lines: the program folder and the task time (empty for none).
  ClearErrors
  FileOpen $R6 $R9 r
  FileReadUTF16LE $R6 $R5
  FileReadUTF16LE $R6 $R4
  FileClose $R6
  ${If} ${Errors}
  ${AndIf} $R5 == ""
    MessageBox MB_ICONSTOP "Die Installation hat kein Ergebnis hinterlassen ($R9)." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  ${TrimNewLines} $R5 $INSTDIR
  ${TrimNewLines} $R4 $TaskTime
  Call RunUserStep
  Quit
FunctionEnd

; Runs the per-user step for the user running this setup, with the task when one was chosen, and
; sets the exit status from it.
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

Section "Duvelin" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  StrCpy $Log "$INSTDIR\${LOG_NAME}"
  StrCpy $R1 "duvelin.exe"
  Call EnsureNotRunning
  StrCpy $R1 "${HELPER_NAME}"
  Call EnsureNotRunning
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
  ${If} ${Errors}
    !insertmacro Log $Log "Die Programmdateien in $INSTDIR konnten nicht geschrieben werden. Die Installation wurde abgebrochen."
    SetErrorLevel 2
    Abort
  ${EndIf}
  Call InstallStatements
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The Start-menu entry is for every user of the machine, as the program is.
  SetShellVarContext all
  CreateShortcut "$SMPROGRAMS\Duvelin.lnk" "$INSTDIR\duvelin.exe" "" "$INSTDIR\duvelin.exe" 0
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
  !insertmacro Log $Log "Duvelin ${VERSION} ist installiert."

  ${If} $ResultFile != ""
    ; Elevated for a user without rights: that user's run does the per-user step.
    FileOpen $0 $ResultFile w
    FileWriteUTF16LE $0 "$INSTDIR$\r$\n$TaskTime$\r$\n"
    FileClose $0
  ${Else}
    Call RunUserStep
  ${EndIf}
SectionEnd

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
    !insertmacro RunAsAdmin $R1 $R2
    ${If} $R2 = -1
      MessageBox MB_ICONSTOP "Zum Deinstallieren von Duvelin braucht es die Rechte eines Administrators." /SD IDOK
      StrCpy $R2 6
    ${EndIf}
    SetErrorLevel $R2
    Quit
  ${EndIf}
FunctionEnd

; Removes what the setup program put into the program folder (a statement file the customer changed
; stays), the Start-menu entry, the scheduled task, Active Setup's entry and the uninstaller's
; registration. The users' settings and data folders stay.
Section "Uninstall"
  Delete "$INSTDIR\duvelin.exe"
  Delete "$INSTDIR\${HELPER_NAME}"
  Delete "$INSTDIR\${USER_STEP}"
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
  nsExec::ExecToStack '"$SYSDIR\schtasks.exe" /Delete /TN "${TASK_NAME}" /F'
  Pop $0
  Pop $1
  DetailPrint "Aufgabe „${TASK_NAME}“ löschen: schtasks $0 $1"
  DeleteRegKey HKLM "${ACTIVE_SETUP_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
