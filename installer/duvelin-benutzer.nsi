; The per-user step of Duvelin: gives the user who runs it the settings an installation provides
; ("SQLStatements" and "Data", the data folder created) and, with /TASK=HH:MM, the scheduled task of
; the automatic runs. It runs without a window and without administrator rights, as the user whose
; settings it writes: Active Setup starts it at each user's next logon, and the setup program starts
; it for the user who installs. It lives in the program folder; the statement file is the one beside
; it. Built by scripts/build-setup, which defines VERSION, VERSION4, ICON and OUTFILE.
;
; Exit status: 0 done; 5 a setting or the data folder could not be written; 4 the task could not be
; created; 2 a wrong option. Every step is logged to %LOCALAPPDATA%\Duvelin\Installation.log.

!ifndef VERSION | VERSION4 | ICON | OUTFILE
  !error "VERSION, VERSION4, ICON and OUTFILE must be defined (see scripts/build-setup)"
!endif

Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SilentInstall silent
SetCompressor /SOLID lzma

!include "${__FILEDIR__}\common.nsh"

Name "Duvelin"
Caption "Duvelin ${VERSION} einrichten"
OutFile "${OUTFILE}"
Icon "${ICON}"
BrandingText "Duvelin ${VERSION}"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1031 "ProductName" "Duvelin"
VIAddVersionKey /LANG=1031 "CompanyName" "orbanel"
VIAddVersionKey /LANG=1031 "FileDescription" "Duvelin ${VERSION}: Einstellungen des Benutzers"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "LegalCopyright" "orbanel"

Var Log
Var Status

; ProvideSetting <name> <value>: writes the settings value unless the user already has one, and
; pushes 1 when it wrote it, 0 when it kept the user's, -1 when writing failed. An empty string counts
; as not set, because the program creates every setting it reads empty when it is missing. A value of
; another type, or one too long to read, is the user's and is kept.
!macro ProvideSetting NAME VALUE
  Push `${VALUE}`
  Push `${NAME}`
  Call ProvideSetting
!macroend

Function ProvideSetting
  Exch $R0 ; name
  Exch
  Exch $R1 ; value
  Push $R2
  Push $R3
  StrCpy $R3 0
  ; ReadRegStr alone cannot tell a missing value from one it cannot read, so look for the name first.
  ${Do}
    ClearErrors
    EnumRegValue $R2 HKCU "${SETTINGS_KEY}" $R3
    ${If} ${Errors}
    ${OrIf} $R2 == ""
      Goto write ; no such value, or no key at all
    ${EndIf}
    ${IfThen} $R2 == $R0 ${|} ${ExitDo} ${|}
    IntOp $R3 $R3 + 1
  ${Loop}
  ClearErrors
  ReadRegStr $R2 HKCU "${SETTINGS_KEY}" $R0
  ${If} ${Errors}
  ${OrIf} $R2 != ""
    StrCpy $R2 0
    Goto done
  ${EndIf}
write:
  ClearErrors
  WriteRegStr HKCU "${SETTINGS_KEY}" $R0 $R1
  ${If} ${Errors}
    StrCpy $R2 -1
  ${Else}
    StrCpy $R2 1
  ${EndIf}
done:
  ClearErrors
  ; Restore the caller's registers and leave only the result on the stack.
  Pop $R3
  Exch $R2
  Exch
  Pop $R1
  Exch
  Pop $R0
FunctionEnd

; XmlText <text>: the text with & < > " ' written as XML entities.
Function XmlText
  Exch $R0
  Push $R1 ; result
  Push $R2 ; character
  Push $R3 ; index
  StrCpy $R1 ""
  StrCpy $R3 0
  ${Do}
    StrCpy $R2 $R0 1 $R3
    ${IfThen} $R2 == "" ${|} ${ExitDo} ${|}
    ${Select} $R2
      ${Case} "&"
        StrCpy $R2 "&amp;"
      ${Case} "<"
        StrCpy $R2 "&lt;"
      ${Case} ">"
        StrCpy $R2 "&gt;"
      ${Case} '"'
        StrCpy $R2 "&quot;"
      ${Case} "'"
        StrCpy $R2 "&apos;"
    ${EndSelect}
    StrCpy $R1 "$R1$R2"
    IntOp $R3 $R3 + 1
  ${Loop}
  StrCpy $R0 $R1
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; NextStart <HH:MM>: the next local date and time at HH:MM as YYYY-MM-DDTHH:MM:00, today when that
; time is still to come, otherwise tomorrow, so that no start before the task existed can count as
; missed.
Function NextStart
  Exch $R0
  Push $R1 ; SYSTEMTIME
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  Push $R7
  ; Digit by digit: a leading zero would make NSIS read the number as octal.
  StrCpy $R2 $R0 1
  StrCpy $R4 $R0 1 1
  IntOp $R2 $R2 * 10
  IntOp $R2 $R2 + $R4
  StrCpy $R3 $R0 1 3
  StrCpy $R4 $R0 1 4
  IntOp $R3 $R3 * 10
  IntOp $R3 $R3 + $R4
  System::Call '*(&i16) p .R1'
  System::Call 'kernel32::GetLocalTime(p R1)'
  System::Call '*$R1(&i2, &i2, &i2, &i2, &i2 .R4, &i2 .R5)'
  IntOp $R4 $R4 * 60
  IntOp $R4 $R4 + $R5
  IntOp $R5 $R2 * 60
  IntOp $R5 $R5 + $R3
  ${If} $R5 <= $R4
    ; Tomorrow: one day (in 100-ns units) on from now, through the file time.
    System::Call 'kernel32::SystemTimeToFileTime(p R1, *l .R6)'
    System::Int64Op $R6 + 864000000000
    Pop $R6
    System::Call 'kernel32::FileTimeToSystemTime(*l R6, p R1)'
  ${EndIf}
  System::Call '*$R1(&i2 .R5, &i2 .R6, &i2, &i2 .R7)'
  System::Free $R1
  IntFmt $R6 "%02d" $R6
  IntFmt $R7 "%02d" $R7
  IntFmt $R2 "%02d" $R2
  IntFmt $R3 "%02d" $R3
  StrCpy $R0 "$R5-$R6-$R7T$R2:$R3:00"
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; CreateTask <HH:MM>: writes the task definition into the user's folder and registers it for this
; user with schtasks; sets $Status to 4 when that fails.
Function CreateTask
  Exch $R0 ; time
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  ; NameSamCompatible (2): DOMAIN\user, what the task's principal names.
  StrCpy $R1 ""
  System::Call 'secur32::GetUserNameExW(i 2, w .R1, *i ${NSIS_MAX_STRLEN}) i .R2'
  ${If} $R2 = 0
  ${OrIf} $R1 == ""
    ReadEnvStr $R1 USERDOMAIN
    ReadEnvStr $R2 USERNAME
    StrCpy $R1 "$R1\$R2"
  ${EndIf}
  Push $R1
  Call XmlText
  Pop $R2
  Push "$EXEDIR\duvelin.exe"
  Call XmlText
  Pop $R3
  Push $R0
  Call NextStart
  Pop $R4

  StrCpy $R5 "$LOCALAPPDATA\${USER_SUBFOLDER}\Aufgabe-${TASK_NAME}.xml"
  ClearErrors
  FileOpen $R6 $R5 w
  ${If} ${Errors}
    !insertmacro Log $Log "Die Aufgabendatei $R5 kann nicht geschrieben werden; die Aufgabe „${TASK_NAME}“ wurde nicht angelegt."
    StrCpy $Status 4
    Goto done
  ${EndIf}
  FileWriteUTF16LE /BOM $R6 '<?xml version="1.0" encoding="UTF-16"?>$\r$\n'
  FileWriteUTF16LE $R6 '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">$\r$\n'
  FileWriteUTF16LE $R6 '  <RegistrationInfo>$\r$\n'
  FileWriteUTF16LE $R6 '    <Description>Liest die Kalmora-Datenbank und lädt die Daten ins Portal (duvelin.exe -a kalmora). Eine verpasste Ausführung wird nachgeholt.</Description>$\r$\n'
  FileWriteUTF16LE $R6 '  </RegistrationInfo>$\r$\n'
  FileWriteUTF16LE $R6 '  <Triggers>$\r$\n'
  FileWriteUTF16LE $R6 '    <CalendarTrigger>$\r$\n'
  FileWriteUTF16LE $R6 '      <StartBoundary>$R4</StartBoundary>$\r$\n'
  FileWriteUTF16LE $R6 '      <Enabled>true</Enabled>$\r$\n'
  FileWriteUTF16LE $R6 '      <ScheduleByDay>$\r$\n'
  FileWriteUTF16LE $R6 '        <DaysInterval>1</DaysInterval>$\r$\n'
  FileWriteUTF16LE $R6 '      </ScheduleByDay>$\r$\n'
  FileWriteUTF16LE $R6 '    </CalendarTrigger>$\r$\n'
  FileWriteUTF16LE $R6 '  </Triggers>$\r$\n'
  FileWriteUTF16LE $R6 '  <Principals>$\r$\n'
  FileWriteUTF16LE $R6 '    <Principal id="Author">$\r$\n'
  FileWriteUTF16LE $R6 '      <UserId>$R2</UserId>$\r$\n'
  FileWriteUTF16LE $R6 '      <LogonType>InteractiveToken</LogonType>$\r$\n'
  FileWriteUTF16LE $R6 '      <RunLevel>LeastPrivilege</RunLevel>$\r$\n'
  FileWriteUTF16LE $R6 '    </Principal>$\r$\n'
  FileWriteUTF16LE $R6 '  </Principals>$\r$\n'
  FileWriteUTF16LE $R6 '  <Settings>$\r$\n'
  FileWriteUTF16LE $R6 '    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>$\r$\n'
  FileWriteUTF16LE $R6 '    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>$\r$\n'
  FileWriteUTF16LE $R6 '    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>$\r$\n'
  FileWriteUTF16LE $R6 '    <StartWhenAvailable>true</StartWhenAvailable>$\r$\n'
  FileWriteUTF16LE $R6 '    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>$\r$\n'
  FileWriteUTF16LE $R6 '    <WakeToRun>true</WakeToRun>$\r$\n'
  FileWriteUTF16LE $R6 '    <ExecutionTimeLimit>PT12H</ExecutionTimeLimit>$\r$\n'
  FileWriteUTF16LE $R6 '    <Enabled>true</Enabled>$\r$\n'
  FileWriteUTF16LE $R6 '  </Settings>$\r$\n'
  FileWriteUTF16LE $R6 '  <Actions Context="Author">$\r$\n'
  FileWriteUTF16LE $R6 '    <Exec>$\r$\n'
  FileWriteUTF16LE $R6 '      <Command>"$R3"</Command>$\r$\n'
  FileWriteUTF16LE $R6 '      <Arguments>-a kalmora</Arguments>$\r$\n'
  FileWriteUTF16LE $R6 '    </Exec>$\r$\n'
  FileWriteUTF16LE $R6 '  </Actions>$\r$\n'
  FileWriteUTF16LE $R6 '</Task>$\r$\n'
  FileClose $R6

  ; /F replaces a task of that name, such as one of an earlier installation.
  StrCpy $R6 '"$SYSDIR\schtasks.exe" /Create /XML "$R5" /TN "${TASK_NAME}" /F'
  !insertmacro Log $Log "Aufgabe „${TASK_NAME}“ für $R1, täglich um $R0: $R6"
  nsExec::ExecToStack $R6
  Pop $R2 ; exit status, or "error"
  Pop $R3 ; output
  ${If} $R2 == 0
    !insertmacro Log $Log "Die Aufgabe „${TASK_NAME}“ wurde angelegt."
  ${Else}
    !insertmacro Log $Log "Die Aufgabe „${TASK_NAME}“ konnte nicht angelegt werden (schtasks: $R2): $R3"
    StrCpy $Status 4
  ${EndIf}
done:
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

Section
  SetShellVarContext current
  StrCpy $Status 0
  CreateDirectory "$LOCALAPPDATA\${USER_SUBFOLDER}"
  StrCpy $Log "$LOCALAPPDATA\${USER_SUBFOLDER}\${LOG_NAME}"
  ReadEnvStr $0 USERNAME
  !insertmacro Log $Log "Duvelin ${VERSION}: Einstellungen für den Benutzer $0"

  !insertmacro ProvideSetting "SQLStatements" "$EXEDIR\statements.sql"
  Pop $0
  ${Select} $0
    ${Case} 1
      !insertmacro Log $Log "„SQLStatements“ gesetzt: $EXEDIR\statements.sql"
    ${Case} 0
      !insertmacro Log $Log "„SQLStatements“ des Benutzers behalten."
    ${CaseElse}
      !insertmacro Log $Log "„SQLStatements“ kann nicht geschrieben werden."
      StrCpy $Status 5
  ${EndSelect}

  !insertmacro ProvideSetting "Data" "$LOCALAPPDATA\${DATA_SUBFOLDER}\"
  Pop $0
  ${Select} $0
    ${Case} 1
      CreateDirectory "$LOCALAPPDATA\${DATA_SUBFOLDER}"
      ${If} ${FileExists} "$LOCALAPPDATA\${DATA_SUBFOLDER}\*.*"
        !insertmacro Log $Log "„Data“ gesetzt, Datenordner angelegt: $LOCALAPPDATA\${DATA_SUBFOLDER}\"
      ${Else}
        !insertmacro Log $Log "Der Datenordner $LOCALAPPDATA\${DATA_SUBFOLDER}\ kann nicht angelegt werden."
        StrCpy $Status 5
      ${EndIf}
    ${Case} 0
      !insertmacro Log $Log "„Data“ des Benutzers behalten."
    ${CaseElse}
      !insertmacro Log $Log "„Data“ kann nicht geschrieben werden."
      StrCpy $Status 5
  ${EndSelect}

  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/TASK=" $2
  ${IfNot} ${Errors}
    !insertmacro IsTime $2 $3
    ${If} $3 = 1
      Push $2
      Call CreateTask
    ${Else}
      !insertmacro Log $Log "Falsche Uhrzeit für die Aufgabe: „$2“ (erwartet: HH:MM)"
      StrCpy $Status 2
    ${EndIf}
  ${EndIf}
  SetErrorLevel $Status
SectionEnd
