; Authenticode signatures of the setup program and of the uninstaller it carries. scripts/build-setup
; defines SIGN_COMMAND when it is given a certificate: a command line that, with a file's path added as
; its last argument, signs that file in place and exits non-zero when it cannot. makensis runs it on the
; uninstaller before packing it (so the uninstall.exe the setup writes is signed as built) and on the
; finished setup program; a failed signature fails the build. Without SIGN_COMMAND nothing is signed.

!ifdef SIGN_COMMAND
  !uninstfinalize '${SIGN_COMMAND} "%1"' = 0
  !finalize '${SIGN_COMMAND} "%1"' = 0
!endif
