; Lumifold setup: a per-user install into %LOCALAPPDATA%\Programs\Lumifold,
; no elevation. Built by scripts/dist with makensis:
;   makensis -DVERSION=1.2.511 -DARCH=x86|amd64 -DSTAGE=<folder> -DOUTFILE=<setup.exe> Lumifold.nsi
; STAGE holds program\ (what setup owns and the uninstaller removes),
; userdata\ (the first config.ini and the demo theme: put in place only when
; missing, kept on uninstall) and uninstall-files.nsh (the Delete and RMDir
; lines for program\, made from the same tree).
;
; Silent: /S, /D=<folder> (last on the line). The uninstaller takes /S and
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
!include "Sections.nsh"

Var HostWasRunning

!define MUI_ICON "${STAGE}/program/Res/systray.ico"
!define MUI_UNICON "${STAGE}/program/Res/systray.ico"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\Lumifold.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run Lumifold"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Ends a running host the way a second copy of the program reaches it: the
; window of class TfrmMainLMF, told with the shell's "TaskbarCreated" message,
; which makes the host save its settings and theme, stop its photos and leave
; its message loop. Then waits for its process to end; no process is killed.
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
  SendMessage $0 $3 0 0 /TIMEOUT=15000
  StrCpy $4 1
  ${If} $2 != 0
    System::Call 'kernel32::WaitForSingleObject(p r2, i 15000) i .r4'
    System::Call 'kernel32::CloseHandle(p r2)'
  ${Else}
    ; Without a process handle the window's going is the sign.
    ${For} $5 1 150
      Sleep 100
      FindWindow $6 "TfrmMainLMF"
      ${If} $6 == 0
        StrCpy $4 0
        ${Break}
      ${EndIf}
    ${Next}
  ${EndIf}
  ${If} $4 != 0
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Lumifold is still running. Close it from its tray menu (Exit), then retry." /SD IDCANCEL IDRETRY retry
    Abort "Lumifold is still running."
  ${EndIf}
FunctionEnd
!macroend
!insertmacro END_RUNNING_HOST ""
!insertmacro END_RUNNING_HOST "un."

Section "Lumifold" SecProgram
  SectionIn RO
  Call EndRunningHost
  SetOutPath "$INSTDIR"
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
Section "Start Lumifold when I log on" SecLogOn
SectionEnd

Section "-Apply choices"
  ${If} ${SectionIsSelected} ${SecLogOn}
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
  ; An upgrade keeps the user's log-on choice.
  ReadINIStr $0 "$INSTDIR\config.ini" "CONFIG" "autostart"
  ${If} $0 == "0"
    !insertmacro UnselectSection ${SecLogOn}
  ${EndIf}
FunctionEnd

; Uninstall ----------------------------------------------------------------

Section "un.Lumifold" UnSecProgram
  SectionIn RO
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
  DeleteRegKey HKCU "${UNINST_KEY}"
SectionEnd

Section /o "un.Also remove my themes and settings" UnSecUserData
  RMDir /r "$INSTDIR\Themes"
  RMDir /r "$INSTDIR\plugins"
  RMDir /r "$INSTDIR\Res"
  RMDir /r "$INSTDIR\package"
  Delete "$INSTDIR\config.ini"
SectionEnd

Section "-un.Folder"
  ; Only empty folders go: what the user keeps keeps its folder.
  RMDir "$INSTDIR\package"
  RMDir "$INSTDIR\Themes"
  RMDir "$INSTDIR"
SectionEnd

; Removes the association of one package type (extension, type name on the
; stack) when its open command still starts this installation's program. A
; user writes classes to HKCU\Software\Classes, an administrator's host to
; HKLM; both are looked at.
Function un.RemoveFileType
  Exch $0  ; extension
  Exch
  Exch $1  ; type
  Push $2
  ReadRegStr $2 HKCR "$1\Shell\Open\Command" ""
  ${If} $2 == '"$INSTDIR\Lumifold.exe" "%1"'
    DeleteRegKey HKCU "Software\Classes\$1"
    DeleteRegKey HKLM "Software\Classes\$1"
    ReadRegStr $2 HKCR "$0" ""
    ${If} $2 == "$1"
      DeleteRegKey HKCU "Software\Classes\$0"
      DeleteRegKey HKLM "Software\Classes\$0"
    ${EndIf}
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEUSERDATA" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecUserData}
  ${EndIf}
FunctionEnd
