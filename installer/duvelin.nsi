; Setup program of Duvelin for 64-bit Windows. It installs duvelin.exe, the statement file and the
; per-user step into the program-files folder for every user of the computer, adds a Start-menu entry
; and registers an uninstaller. The settings each user needs ("SQLStatements", "Data" and the data
; folder) are written by the per-user step, which always runs as that user and never elevated: for the
; user who starts the setup right after the install, for every other user at their next logon (Active
; Setup). The same run can create that user's scheduled task of the automatic runs.
;
; Run by a user without administrator rights, the setup starts itself again elevated (Windows asks
; for an administrator's password) for the machine-wide part, waits for it, and then runs the per-user
; step itself, as the user who started it. So the settings and the task are that user's, not the
; administrator's.
;
; It carries the program twice, as a 64-bit and as a 32-bit program, and installs the one whose
; bitness sees the ODBC data source "duvelin" with its driver installed: ODBC data sources and drivers
; exist per bitness, and many business databases have a driver of one bitness only. Where both or
; neither do, it installs the 64-bit program and says which ODBC administrator to use.
;
; Options: /S silent; /BITS=32 or /BITS=64 that program, whatever the data source; /TASK=HH:MM the daily task at that time (the task page offers 02:00; a silent
; install makes a task only with this option); /NOTASK no task; /D=<folder> (last) another program
; folder.
; Exit status: 0 done; 1 cancelled; 2 aborted or a wrong option; 3 Duvelin was running (nothing
; changed); 4 the task could not be created; 5 the user's settings could not be written;
; 6 no administrator rights.
;
; Built by scripts/build-setup, which defines:
;   VERSION            the program's version, e.g. 1.0
;   VERSION4           the same as four numbers, e.g. 1.0.0.0 (the version resource needs four)
;   EXE64, EXE32       the 64-bit and the 32-bit duvelin.exe
;   USERSTEP           the per-user step (built from duvelin-benutzer.nsi)
;   STATEMENTS         the statement file to install
;   STATEMENTS_SHA256  its SHA-256, lower-case hex
;   ICON               the program's icon
;   OUTFILE            the setup program to write

!ifndef VERSION | VERSION4 | EXE64 | EXE32 | USERSTEP | STATEMENTS | STATEMENTS_SHA256 | ICON | OUTFILE
  !error "VERSION, VERSION4, EXE64, EXE32, USERSTEP, STATEMENTS, STATEMENTS_SHA256, ICON and OUTFILE must be defined (see scripts/build-setup)"
!endif

; A 64-bit setup program: it reads the registry as programs of either bitness see it (SetRegView).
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

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Duvelin"
!define ACTIVE_SETUP_KEY "Software\Microsoft\Active Setup\Installed Components\Duvelin"
!searchreplace ACTIVE_SETUP_VERSION "${VERSION4}" "." ","
!define STATEMENTS_NEW "statements.sql.neu"
!define DATA_SOURCE "duvelin"
!define ODBC_ADMIN_64 "%WINDIR%\System32\odbcad32.exe"
!define ODBC_ADMIN_32 "%WINDIR%\SysWOW64\odbcad32.exe"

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
Var Bits       ; 64 or 32: the program installed
Var BitsWhy    ; why: option, seen (by that bitness only), both or none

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
  ${If} ${Errors}
    Call ChooseBits
  ${ElseIf} $R1 == 32
  ${OrIf} $R1 == 64
    StrCpy $Bits $R1
    StrCpy $BitsWhy option
    ; The run without rights passes its own choice on to the elevated run, with the reason.
    ClearErrors
    ${GetOptions} $R0 "/BITSWHY=" $R1
    ${IfNot} ${Errors}
      StrCpy $BitsWhy $R1
    ${EndIf}
  ${Else}
    MessageBox MB_ICONSTOP "Falsche Angabe bei /BITS=: „$R1“. Erlaubt sind /BITS=32 und /BITS=64." /SD IDOK
    SetErrorLevel 2
    Quit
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

; $0: 32 or 64. Sets $1 to 1 when a program of that bitness sees the data source "duvelin" with its
; driver installed, else 0. As the driver manager does, the user's data source (HKCU, the same for
; both bitnesses) comes before the computer's (HKLM, one per bitness); its entry in "ODBC Data
; Sources" names the driver, which must be registered in that bitness' ODBCINST.INI with a driver
; file that exists. Changes $2 to $4.
Function SeesDataSource
  ${If} $0 = 32
    SetRegView 32
  ${Else}
    SetRegView 64
  ${EndIf}
  StrCpy $1 0
  ; $2: the driver's name
  ClearErrors
  ReadRegStr $2 HKCU "Software\ODBC\ODBC.INI\${DATA_SOURCE}" "Driver"
  ${IfNot} ${Errors}
    ReadRegStr $2 HKCU "Software\ODBC\ODBC.INI\ODBC Data Sources" "${DATA_SOURCE}"
  ${Else}
    ClearErrors
    ReadRegStr $2 HKLM "Software\ODBC\ODBC.INI\${DATA_SOURCE}" "Driver"
    ${IfNot} ${Errors}
      ReadRegStr $2 HKLM "Software\ODBC\ODBC.INI\ODBC Data Sources" "${DATA_SOURCE}"
    ${Else}
      StrCpy $2 ""
    ${EndIf}
  ${EndIf}
  ${If} $2 != ""
    ReadRegStr $3 HKLM "Software\ODBC\ODBCINST.INI\$2" "Driver"
    ExpandEnvStrings $3 $3
    ${If} $0 = 32
      ; A 32-bit program's System32 is SysWOW64.
      StrLen $4 "$WINDIR\System32\"
      StrCpy $2 $3 $4
      ${If} $2 == "$WINDIR\System32\"
        StrCpy $2 $3 "" $4
        StrCpy $3 "$WINDIR\SysWOW64\$2"
      ${EndIf}
    ${EndIf}
    ${If} $3 != ""
    ${AndIf} ${FileExists} $3
      StrCpy $1 1
    ${EndIf}
  ${EndIf}
  SetRegView lastused
FunctionEnd

; Sets $Bits and $BitsWhy from the data sources that programs of each bitness see.
Function ChooseBits
  StrCpy $0 64
  Call SeesDataSource
  StrCpy $5 $1
  StrCpy $0 32
  Call SeesDataSource
  StrCpy $Bits 64
  ${If} $5 = 1
  ${AndIf} $1 = 1
    StrCpy $BitsWhy both
  ${ElseIf} $5 = 1
    StrCpy $BitsWhy seen
  ${ElseIf} $1 = 1
    StrCpy $Bits 32
    StrCpy $BitsWhy seen
  ${Else}
    StrCpy $BitsWhy none
  ${EndIf}
FunctionEnd

; Says in the log (and, where nothing sees the data source, in a message) which program is installed
; and why.
Function ReportBits
  ${Select} $BitsWhy
    ${Case} option
      !insertmacro Log $Log "Duvelin wird als $Bits-Bit-Programm installiert (/BITS=$Bits)."
    ${Case} seen
      !insertmacro Log $Log "Duvelin wird als $Bits-Bit-Programm installiert: Die ODBC-Datenquelle „${DATA_SOURCE}“ und ihr Treiber sind für $Bits-Bit-Programme eingerichtet."
    ${Case} both
      !insertmacro Log $Log "Duvelin wird als 64-Bit-Programm installiert: Die ODBC-Datenquelle „${DATA_SOURCE}“ ist für 64-Bit- und für 32-Bit-Programme eingerichtet; Duvelin liest die des ODBC-Administrators für 64 Bit (${ODBC_ADMIN_64})."
    ${CaseElse}
      StrCpy $R0 "Die ODBC-Datenquelle „${DATA_SOURCE}“ ist mit ihrem Treiber weder für 64-Bit- noch für 32-Bit-Programme eingerichtet. Duvelin wird als 64-Bit-Programm installiert. Richten Sie die Datenquelle im ODBC-Administrator für 64 Bit ein (${ODBC_ADMIN_64}). Gibt es für Ihre Datenbank nur einen 32-Bit-Treiber, richten Sie sie im ODBC-Administrator für 32 Bit ein (${ODBC_ADMIN_32}) und installieren Sie Duvelin danach noch einmal."
      !insertmacro Log $Log $R0
      MessageBox MB_ICONINFORMATION $R0 /SD IDOK
  ${EndSelect}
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
  ; The data sources of this user (HKCU) decide the bitness, not those of the administrator.
  StrCpy $R8 "$R8 /BITS=$Bits /BITSWHY=$BitsWhy"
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

; Stops the install while duvelin.exe runs (from the wizard, or a scheduled automatic run): its file
; cannot be replaced then. Interactively the user may close it and retry; a silent install fails with
; exit status 3, before anything has been changed.
Function EnsureNotRunning
  ${IfNot} ${FileExists} "$INSTDIR\duvelin.exe"
    Return
  ${EndIf}
  ${Do}
    ClearErrors
    FileOpen $R0 "$INSTDIR\duvelin.exe" a
    ${IfNot} ${Errors}
      FileClose $R0
      Return
    ${EndIf}
    ${If} ${Silent}
      ${ExitDo}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Duvelin läuft noch ($INSTDIR\duvelin.exe). Bitte beenden Sie das Programm und klicken Sie dann auf „Wiederholen“." IDRETRY retry
    ${ExitDo}
  retry:
  ${Loop}
  !insertmacro Log $Log "Duvelin läuft noch ($INSTDIR\duvelin.exe) und kann nicht ersetzt werden. Die Installation wurde abgebrochen, nichts wurde geändert."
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
  Call EnsureNotRunning
  !insertmacro Log $Log "Duvelin ${VERSION} wird installiert: $INSTDIR"
  Call ReportBits
  ClearErrors
  ${If} $Bits = 32
    File "/oname=duvelin.exe" "${EXE32}"
  ${Else}
    File "/oname=duvelin.exe" "${EXE64}"
  ${EndIf}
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
