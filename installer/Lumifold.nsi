; Lumifold setup: a per-user install into %LOCALAPPDATA%\Programs\Lumifold,
; no elevation. Built by scripts/dist with makensis:
;   makensis -DVERSION=<version> -DARCH=x86|amd64 -DSTAGE=<folder> -DOUTFILE=<setup.exe> Lumifold.nsi
; VERSION is the project version of CMakeLists.txt, which scripts/dist reads
; from the build; the version resources and the uninstall entry show it.
; STAGE holds program\ (what setup owns and the uninstaller removes),
; userdata\ (the first config.ini and the demo theme: put in place only when
; missing, kept on uninstall) and uninstall-files.nsh (the Delete and RMDir
; lines for program\, made from the same tree).
;
; Silent: /S, /D=<folder> (last on the line), /NOLOGON (the same as
; unticking "Start Lumifold when I log on"). The uninstaller takes /S and
; /REMOVEUSERDATA (the same as ticking "Also remove my themes and settings").

Unicode true
!ifndef VERSION
  !error "VERSION, ARCH, STAGE and OUTFILE are given by scripts/dist"
!endif
!ifndef ARCH
  !error "ARCH missing"
!endif
!ifndef STAGE
  !error "STAGE missing"
!endif
!ifndef OUTFILE
  !error "OUTFILE missing"
!endif
!if "${ARCH}" == "amd64"
  Target amd64-unicode
!else
  Target x86-unicode
!endif

!define PRODUCT "Lumifold"
!define PUBLISHER "Tarvenix"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumifold"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define APP_KEY "Software\Tarvenix\Lumifold"
!define UNINSTALLER "uninstall.exe"

Name "${PRODUCT}"
Caption "Lumifold Setup"
UninstallCaption "Lumifold Uninstall"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Lumifold"
; An installed copy is upgraded where it is.
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
ManifestDPIAware true
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "nsDialogs.nsh"

Var HostWasRunning
Var LogOn           ; 1: start at log-on
Var LogOnBox
Var RemoveUserData  ; 1: the uninstaller removes themes, widgets and settings too
Var RemoveUserDataBox

!define MUI_ICON "${STAGE}/program/Res/systray.ico"
!define MUI_UNICON "${STAGE}/program/Res/systray.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\Lumifold.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run Lumifold"
!insertmacro MUI_PAGE_DIRECTORY
Page custom OptionsPageCreate OptionsPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.OptionsPageCreate un.OptionsPageLeave
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Ends a running host by sending its window of class TfrmMainLMF the
; registered "TaskbarCreated" message, the one the shell broadcasts when its
; taskbar comes back: on it the host saves its settings and theme, stops its
; photos and leaves its message loop. Then waits for its process to end; no
; process is killed.
!macro END_RUNNING_HOST un
Function ${un}EndRunningHost
  StrCpy $HostWasRunning 0
  retry:
  FindWindow $0 "TfrmMainLMF"
  ${If} $0 == 0
    Return
  ${EndIf}
  StrCpy $HostWasRunning 1
  System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1) i'
  ; SYNCHRONIZE: enough to wait for the end, nothing more.
  System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r1) p .r2'
  System::Call 'user32::RegisterWindowMessageW(w "TaskbarCreated") i .r3'
  ; A host still in its start has not learnt the message yet: ask again,
  ; for up to 15 s in all.
  StrCpy $4 1
  ${For} $5 1 6
    SendMessage $0 $3 0 0 /TIMEOUT=15000
    ${If} $2 != 0
      System::Call 'kernel32::WaitForSingleObject(p r2, i 2500) i .r4'
    ${Else}
      ; Without a process handle the window's going is the sign.
      Sleep 2500
      IsWindow $0 +2
      StrCpy $4 0
    ${EndIf}
    ${If} $4 == 0
      ${Break}
    ${EndIf}
  ${Next}
  ${If} $2 != 0
    System::Call 'kernel32::CloseHandle(p r2)'
  ${EndIf}
  ${If} $4 != 0
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Lumifold is still running. Close it from its tray menu (Exit), then retry." /SD IDCANCEL IDRETRY retry
    Abort "Lumifold is still running."
  ${EndIf}
FunctionEnd
!macroend
!insertmacro END_RUNNING_HOST ""
!insertmacro END_RUNNING_HOST "un."

; The program builds every path on its folder as single-byte text: a folder
; whose name the system's code page cannot spell works only through its short
; name. Checked once the folder exists, before anything is put in it; $0 is
; the folder as the program would see it ("" when it cannot).
Function CheckFolderSpelling
  StrCpy $0 "$INSTDIR"
  System::Call 'kernel32::WideCharToMultiByte(i 0, i 0x400, w r0, i -1, p 0, i 0, p 0, *i 0 r1) i .r2'
  ${If} $1 == 0
    Return
  ${EndIf}
  System::Call 'kernel32::GetShortPathNameW(w "$INSTDIR", w .r0, i ${NSIS_MAX_STRLEN}) i .r2'
  ${If} $2 != 0
    System::Call 'kernel32::WideCharToMultiByte(i 0, i 0x400, w r0, i -1, p 0, i 0, p 0, *i 0 r1) i .r2'
    ${If} $1 == 0
      Return
    ${EndIf}
  ${EndIf}
  RMDir "$INSTDIR"
  MessageBox MB_OK|MB_ICONSTOP "Lumifold cannot run from this folder: $INSTDIR. Install it in a folder whose name uses only the characters of your system's language." /SD IDOK
  Abort "Lumifold cannot run from this folder."
FunctionEnd

; What "Also remove my themes and settings" may take later: the user's
; folders only where this setup made them. A folder chosen with /D= may hold
; another program's Themes or Res already, and those stay. Noted at the first
; install into a folder; an upgrade keeps the note.
!macro NOTE_MADE NAME
  ${IfNot} ${FileExists} "$INSTDIR\${NAME}"
    WriteINIStr "$INSTDIR\uninstall.ini" "Made" "${NAME}" "1"
  ${EndIf}
!macroend

Section "Lumifold" SecProgram
  SectionIn RO
  Call EndRunningHost
  SetOutPath "$INSTDIR"
  Call CheckFolderSpelling
  ${IfNot} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    !insertmacro NOTE_MADE "Themes"
    !insertmacro NOTE_MADE "plugins"
    !insertmacro NOTE_MADE "Res"
    !insertmacro NOTE_MADE "package"
    !insertmacro NOTE_MADE "config.ini"
  ${EndIf}
  File /r "${STAGE}/program/*.*"
  ; The settings, the themes and the installed widgets are the user's: an
  ; upgrade puts the first ones in place only where there are none.
  SetOverwrite off
  File /nonfatal /r "${STAGE}/userdata/*.*"
  SetOverwrite on
  CreateDirectory "$INSTDIR\Themes"
  CreateDirectory "$INSTDIR\package"
  CreateDirectory "$INSTDIR\Res\Dll"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\Lumifold.lnk" "$INSTDIR\Lumifold.exe"

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\Lumifold.exe,0"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

; The host writes or removes its log-on value at every start from the
; "autostart" setting, so the choice goes into config.ini as well.
Section "-Apply choices"
  ${If} $LogOn == 1
    WriteINIStr "$INSTDIR\config.ini" "CONFIG" "autostart" "1"
    WriteRegStr HKCU "${RUN_KEY}" "Lumifold" "$INSTDIR\Lumifold.exe"
  ${Else}
    WriteINIStr "$INSTDIR\config.ini" "CONFIG" "autostart" "0"
    DeleteRegValue HKCU "${RUN_KEY}" "Lumifold"
  ${EndIf}
  ; A silent upgrade starts again the host it ended; the finish page offers
  ; "Run Lumifold" otherwise.
  ${If} ${Silent}
  ${AndIf} $HostWasRunning == 1
    Exec '"$INSTDIR\Lumifold.exe"'
  ${EndIf}
SectionEnd

Function .onInit
  ; On by default, as the setting is; an upgrade keeps the user's choice.
  StrCpy $LogOn 1
  ReadINIStr $0 "$INSTDIR\config.ini" "CONFIG" "autostart"
  ${If} $0 == "0"
    StrCpy $LogOn 0
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NOLOGON" $1
  ${IfNot} ${Errors}
    StrCpy $LogOn 0
  ${EndIf}
FunctionEnd

Function OptionsPageCreate
  !insertmacro MUI_HEADER_TEXT "Options" "Choose how Lumifold starts."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateCheckbox} 0 0 100% 12u "Start Lumifold when I log on"
  Pop $LogOnBox
  ${If} $LogOn == 1
    ${NSD_Check} $LogOnBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function OptionsPageLeave
  ${NSD_GetState} $LogOnBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $LogOn 1
  ${Else}
    StrCpy $LogOn 0
  ${EndIf}
FunctionEnd

; Uninstall ----------------------------------------------------------------

Section "un.Lumifold"
  Call un.EndRunningHost
  !include "${STAGE}/uninstall-files.nsh"
  Delete "$INSTDIR\${UNINSTALLER}"
  Delete "$SMPROGRAMS\Lumifold.lnk"

  ; The host's own registry values, only where they still name this folder.
  ReadRegStr $0 HKCU "${RUN_KEY}" "Lumifold"
  ${If} $0 == "$INSTDIR\Lumifold.exe"
    DeleteRegValue HKCU "${RUN_KEY}" "Lumifold"
  ${EndIf}
  ReadRegStr $0 HKCU "${APP_KEY}" "AppPath"
  ${If} $0 == "$INSTDIR\"
    DeleteRegValue HKCU "${APP_KEY}" "AppPath"
    DeleteRegKey /ifempty HKCU "${APP_KEY}"
    DeleteRegKey /ifempty HKCU "Software\Tarvenix"
  ${EndIf}
  Push "Lumifold.lmfThemePkg"
  Push ".lmfThemePkg"
  Call un.RemoveFileType
  Push "Lumifold.LMFWidget"
  Push ".LMFWidget"
  Call un.RemoveFileType
SectionEnd

!macro REMOVE_IF_MADE NAME
  ReadINIStr $0 "$INSTDIR\uninstall.ini" "Made" "${NAME}"
  ${If} $0 == "1"
    RMDir /r "$INSTDIR\${NAME}"
  ${EndIf}
!macroend

; Only what setup or the program made here: the note setup wrote at the first
; install says which of these folders and files were not there before it.
Section "-un.User data"
  ${If} $RemoveUserData != 1
    Return
  ${EndIf}
  !insertmacro REMOVE_IF_MADE "Themes"
  !insertmacro REMOVE_IF_MADE "plugins"
  !insertmacro REMOVE_IF_MADE "Res"
  !insertmacro REMOVE_IF_MADE "package"
  ReadINIStr $0 "$INSTDIR\uninstall.ini" "Made" "config.ini"
  ${If} $0 == "1"
    Delete "$INSTDIR\config.ini"
  ${EndIf}
SectionEnd

Section "-un.Folder"
  Delete "$INSTDIR\uninstall.ini"
  ; Only empty folders go: what the user keeps keeps its folder.
  RMDir "$INSTDIR\package"
  RMDir "$INSTDIR\Themes"
  RMDir "$INSTDIR"
  ; Last, so the entry stays for another try when anything before failed.
  DeleteRegKey HKCU "${UNINST_KEY}"
SectionEnd

; Removes the association of one package type (extension, type name on the
; stack) when its open command still starts this installation's program. The
; host registers its types among the user's own classes.
Function un.RemoveFileType
  Exch $0  ; extension
  Exch
  Exch $1  ; type
  Push $2
  ReadRegStr $2 HKCU "Software\Classes\$1\Shell\Open\Command" ""
  ${If} $2 == '"$INSTDIR\Lumifold.exe" "%1"'
    DeleteRegKey HKCU "Software\Classes\$1"
    ReadRegStr $2 HKCU "Software\Classes\$0" ""
    ${If} $2 == "$1"
      DeleteRegKey HKCU "Software\Classes\$0"
    ${EndIf}
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Function un.onInit
  StrCpy $RemoveUserData 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEUSERDATA" $1
  ${IfNot} ${Errors}
    StrCpy $RemoveUserData 1
  ${EndIf}
FunctionEnd

Function un.OptionsPageCreate
  !insertmacro MUI_HEADER_TEXT "Your themes and settings" "Lumifold keeps them unless you say otherwise."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateCheckbox} 0 0 100% 12u "Also remove my themes and settings"
  Pop $RemoveUserDataBox
  ${NSD_CreateLabel} 12u 16u -12u 36u "That is: your themes, the widgets you installed, the theme packages you made and your settings (config.ini), as far as setup made their folders in $INSTDIR."
  Pop $0
  ${If} $RemoveUserData == 1
    ${NSD_Check} $RemoveUserDataBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function un.OptionsPageLeave
  ${NSD_GetState} $RemoveUserDataBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $RemoveUserData 1
  ${Else}
    StrCpy $RemoveUserData 0
  ${EndIf}
FunctionEnd
