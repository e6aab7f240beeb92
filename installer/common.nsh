; Shared by the setup program (duvelin.nsi) and the per-user step (duvelin-benutzer.nsi). The helpers
; here are macros called through CallArtificialFunction, so installer and uninstaller can both use
; them without a second "un." copy.

!include LogicLib.nsh
!include FileFunc.nsh
!include Util.nsh

!define SETTINGS_KEY "Software\orbanel\duvelin\Settings"
; The user's folder below the local application data: the data folder, the user's task definition and
; the log of the per-user step. The program deletes every file in its data folder at each start, so the
; data folder must be a folder of its own.
!define USER_SUBFOLDER "Duvelin"
!define DATA_SUBFOLDER "Duvelin\Daten"
; The one scheduled task of a user's automatic runs.
!define TASK_NAME "Duvelin"
; The per-user step in the program folder; Active Setup starts it at each user's next logon.
!define USER_STEP "duvelin-benutzer.exe"
; What the setup did, one dated line each, in UTF-16 with a byte-order mark (Notepad reads it).
!define LOG_NAME "Installation.log"

; Log <file> <line>: shows the line in the details list and appends it, dated, to the log file.
!macro Log FILE LINE
  Push `${LINE}`
  Push `${FILE}`
  ${CallArtificialFunction} AppendLogBody
!macroend
!macro AppendLogBody
  Exch $R0 ; file
  Exch
  Exch $R1 ; line
  Push $R2
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  DetailPrint "$R1"
  ${GetTime} "" "L" $0 $1 $2 $3 $4 $5 $6
  ClearErrors
  ${If} ${FileExists} "$R0"
    FileOpen $R2 "$R0" a
    ${IfNot} ${Errors}
      FileSeek $R2 0 END
    ${EndIf}
  ${Else}
    FileOpen $R2 "$R0" w
    ${IfNot} ${Errors}
      FileWriteUTF16LE /BOM $R2 ""
    ${EndIf}
  ${EndIf}
  ${IfNot} ${Errors}
    FileWriteUTF16LE $R2 "$2-$1-$0 $4:$5:$6  $R1$\r$\n"
    FileClose $R2
  ${EndIf}
  ClearErrors
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
  Pop $R2
  Pop $R1
  Pop $R0
!macroend

; FileSha256 <file> <result variable>: the SHA-256 of the file's bytes as 64 lower-case hex digits,
; or "" when the file cannot be read.
!macro FileSha256 FILE RESULT
  Push `${FILE}`
  ${CallArtificialFunction} FileSha256Body
  Pop ${RESULT}
!macroend
!macro FileSha256Body
  Exch $R0 ; file, then the result
  Push $R1 ; file handle
  Push $R2 ; crypto provider
  Push $R3 ; hash object
  Push $R4 ; buffer
  Push $R5 ; bytes read, byte value
  Push $R6 ; result
  Push $R7 ; index
  Push $R8
  StrCpy $R6 ""
  StrCpy $R2 0
  StrCpy $R3 0
  StrCpy $R4 0
  ClearErrors
  FileOpen $R1 "$R0" r
  ${If} ${Errors}
    Goto sha256_done
  ${EndIf}
  ; PROV_RSA_AES 24, CRYPT_VERIFYCONTEXT 0xF0000000, CALG_SHA_256 0x800C
  System::Call 'advapi32::CryptAcquireContextW(*p .R2, p 0, p 0, i 24, i 0xF0000000) i .R5'
  ${If} $R5 = 0
    StrCpy $R2 0
    Goto sha256_close
  ${EndIf}
  System::Call 'advapi32::CryptCreateHash(p R2, i 0x800C, p 0, i 0, *p .R3) i .R5'
  ${If} $R5 = 0
    StrCpy $R3 0
    Goto sha256_close
  ${EndIf}
  System::Alloc 65536
  Pop $R4
  ${Do}
    System::Call 'kernel32::ReadFile(p R1, p R4, i 65536, *i 0 R5, p 0) i .R8'
    ${If} $R8 = 0
      Goto sha256_close ; a read error: no result
    ${EndIf}
    ${IfThen} $R5 = 0 ${|} ${ExitDo} ${|}
    System::Call 'advapi32::CryptHashData(p R3, p R4, i R5, i 0) i .R8'
    ${IfThen} $R8 = 0 ${|} Goto sha256_close ${|}
  ${Loop}
  ; HP_HASHVAL 2: 32 bytes into the buffer.
  System::Call 'advapi32::CryptGetHashParam(p R3, i 2, p R4, *i 32, i 0) i .R8'
  ${IfThen} $R8 = 0 ${|} Goto sha256_close ${|}
  StrCpy $R7 0
  ${Do}
    IntPtrOp $R8 $R4 + $R7
    System::Call '*$R8(&i1 .R5)'
    IntOp $R5 $R5 & 0xFF
    IntFmt $R5 "%02x" $R5
    StrCpy $R6 "$R6$R5"
    IntOp $R7 $R7 + 1
  ${LoopUntil} $R7 = 32
sha256_close:
  ${If} $R4 P<> 0
    System::Free $R4
  ${EndIf}
  ${If} $R3 P<> 0
    System::Call 'advapi32::CryptDestroyHash(p R3)'
  ${EndIf}
  ${If} $R2 P<> 0
    System::Call 'advapi32::CryptReleaseContext(p R2, i 0)'
  ${EndIf}
  FileClose $R1
sha256_done:
  ClearErrors
  StrCpy $R0 $R6
  Pop $R8
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
!macroend

; IsTime <text> <result variable>: 1 when the text is a time of day HH:MM (00:00 to 23:59), else 0.
!macro IsTime TEXT RESULT
  Push `${TEXT}`
  ${CallArtificialFunction} IsTimeBody
  Pop ${RESULT}
!macroend
!macro IsTimeBody
  Exch $R0
  Push $R1 ; result
  Push $R2 ; index
  Push $R3 ; character
  Push $R4 ; digit index
  Push $R5 ; hours, then minutes
  StrCpy $R1 0
  StrLen $R2 $R0
  StrCpy $R3 $R0 1 2
  ${If} $R2 = 5
  ${AndIf} $R3 == ":"
    StrCpy $R1 1
    ${For} $R2 0 4
      ${If} $R2 <> 2
        StrCpy $R3 $R0 1 $R2
        StrCpy $R4 0
        ${Do}
          StrCpy $R5 "0123456789" 1 $R4
          ${IfThen} $R5 == "" ${|} ${ExitDo} ${|}
          ${IfThen} $R5 == $R3 ${|} ${ExitDo} ${|}
          IntOp $R4 $R4 + 1
        ${Loop}
        ${IfThen} $R5 == "" ${|} StrCpy $R1 0 ${|}
      ${EndIf}
    ${Next}
    ${If} $R1 = 1
      ; Digit by digit: a leading zero would make NSIS read the number as octal.
      StrCpy $R3 $R0 1
      StrCpy $R4 $R0 1 1
      IntOp $R5 $R3 * 10
      IntOp $R5 $R5 + $R4
      ${IfThen} $R5 > 23 ${|} StrCpy $R1 0 ${|}
      StrCpy $R3 $R0 1 3
      ${IfThen} $R3 > 5 ${|} StrCpy $R1 0 ${|}
    ${EndIf}
  ${EndIf}
  StrCpy $R0 $R1
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
!macroend

; RunAsAdmin <program> <parameters> <result variable>: starts the program with administrator rights
; (the "runas" verb: Windows asks for them), waits for it and gives its exit status; -1 when it did not
; start (the prompt refused or cancelled).
!macro RunAsAdmin PROGRAM PARAMETERS RESULT
  Push `${PARAMETERS}`
  Push `${PROGRAM}`
  ${CallArtificialFunction} RunAsAdminBody
  Pop ${RESULT}
!macroend
!macro RunAsAdminBody
  Exch $R4 ; program
  Exch
  Exch $R0 ; parameters, then the result
  Push $R1 ; SHELLEXECUTEINFOW
  Push $R2
  Push $R3 ; process handle
  ; SHELLEXECUTEINFOW on 64-bit Windows, 112 bytes: cbSize, fMask, hwnd, lpVerb, lpFile,
  ; lpParameters, lpDirectory, nShow (+4 padding), hInstApp, lpIDList, lpClass, hkeyClass,
  ; dwHotKey (+4 padding), hIcon, hProcess. fMask 0x40 = SEE_MASK_NOCLOSEPROCESS.
  System::Call '*(i 112, i 0x40, p $HWNDPARENT, w "runas", w R4, w R0, p 0, i 1, i 0, p 0, p 0, p 0, p 0, i 0, i 0, p 0, p 0) p .R1'
  System::Call 'shell32::ShellExecuteExW(p R1) i .R2'
  StrCpy $R0 -1
  ${If} $R2 <> 0
    System::Call '*$R1(i, i, p, p, p, p, p, i, i, p, p, p, p, i, i, p, p .R3)'
    ${If} $R3 P<> 0
      System::Call 'kernel32::WaitForSingleObject(p R3, i -1)'
      System::Call 'kernel32::GetExitCodeProcess(p R3, *i .R0)'
      System::Call 'kernel32::CloseHandle(p R3)'
    ${EndIf}
  ${EndIf}
  System::Free $R1
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
  Exch
  Pop $R4
!macroend

; IsAdmin <result variable>: 1 when this process has administrator rights (an elevated token), else 0.
!macro IsAdmin RESULT
  System::Call 'shell32::IsUserAnAdmin() i .s'
  Pop ${RESULT}
  ${IfThen} ${RESULT} <> 0 ${|} StrCpy ${RESULT} 1 ${|}
!macroend
