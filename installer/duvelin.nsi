; Setup program of Duvelin for 64-bit Windows: installs duvelin.exe and the statement file into the
; program-files folder, adds a Start-menu entry, gives the installing user the settings an installation
; provides, and registers an uninstaller. Built by scripts/build-setup, which defines:
;   VERSION     the program's version, e.g. 1.0
;   VERSION4    the same as four numbers, e.g. 1.0.0.0 (the version resource needs four)
;   EXE         the duvelin.exe to install
;   STATEMENTS  the statement file to install
;   ICON        the program's icon
;   OUTFILE     the setup program to write

!ifndef VERSION | VERSION4 | EXE | STATEMENTS | ICON | OUTFILE
  !error "VERSION, VERSION4, EXE, STATEMENTS, ICON and OUTFILE must be defined (see scripts/build-setup)"
!endif

; A 64-bit setup program: the program is one, and it needs no 32-bit Windows layer to run.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define SETTINGS_KEY "Software\orbanel\duvelin\Settings"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Duvelin"
; The folder below the user's local application data that becomes the data folder. The program
; deletes every file in its data folder at each start, so it must be a folder of its own.
!define DATA_SUBFOLDER "Duvelin\Daten"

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

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

; ProvideSetting <name> <value>: writes the settings value unless the user already has one, and
; pushes 1 when it wrote it, 0 when it kept the user's. An empty string counts as not set, because
; the program creates every setting it reads empty when it is missing. A value of another type, or
; one too long to read, is the user's and is kept.
!macro ProvideSetting NAME VALUE
  Push "${VALUE}"
  Push "${NAME}"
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
  WriteRegStr HKCU "${SETTINGS_KEY}" $R0 $R1
  StrCpy $R2 1
done:
  ; Restore the caller's registers and leave only the result on the stack.
  Pop $R3
  Exch $R2
  Exch
  Pop $R1
  Exch
  Pop $R0
FunctionEnd

Section "Duvelin" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "/oname=duvelin.exe" "${EXE}"
  File "/oname=statements.sql" "${STATEMENTS}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The Start-menu entry is for every user of the machine, as the program is.
  SetShellVarContext all
  CreateShortcut "$SMPROGRAMS\Duvelin.lnk" "$INSTDIR\duvelin.exe" "" "$INSTDIR\duvelin.exe" 0
  SetShellVarContext current

  ; The settings of the user who installs, and their data folder, with its trailing backslash.
  !insertmacro ProvideSetting "SQLStatements" "$INSTDIR\statements.sql"
  Pop $0
  !insertmacro ProvideSetting "Data" "$LOCALAPPDATA\${DATA_SUBFOLDER}\"
  Pop $0
  ${If} $0 == 1
    CreateDirectory "$LOCALAPPDATA\${DATA_SUBFOLDER}"
  ${EndIf}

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
SectionEnd

; Removes only what the setup program put into the program folder, the Start-menu entry and the
; uninstaller's registration. The user's settings and data folder stay.
Section "Uninstall"
  Delete "$INSTDIR\duvelin.exe"
  Delete "$INSTDIR\statements.sql"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Duvelin.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
