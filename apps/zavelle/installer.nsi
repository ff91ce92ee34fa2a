; The Windows installer (UTF-8, made with -INPUTCHARSET UTF8), a 64-bit program like the
; game: the program for the current user only, no administrator rights asked for; a
; Start-menu entry; an uninstaller that removes the program and leaves the player's settings
; (language, play time, login, machine identity) unless asked to remove them too: the
; "settings" choice on its page, or /PURGE on its command line.
;   makensis -DEXE=path\to\zavelle.exe -DOUTFILE=zavelle-setup.exe -DVERSION=1.0
;            -DICON=341.ico -DPICTURE=installer-finish.bmp installer.nsi
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!ifndef EXE
  !error "give the program with -DEXE=..."
!endif
!ifndef OUTFILE
  !define OUTFILE "zavelle-setup.exe"
!endif
!ifndef VERSION
  !define VERSION "1.0"
!endif
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zavelle"
!define SETTINGS_KEY "SOFTWARE\ovuno\Zavelle"
!define IDENTITY_KEY "SOFTWARE\ovuno\ComputerID"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

Name "Zavelle"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Zavelle"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Zavelle ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; The game's own picture on the finish pages, not the installer's stock one.
!ifdef PICTURE
  !define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURE}"
  !define MUI_UNWELCOMEFINISHPAGE_BITMAP "${PICTURE}"
!endif
!define MUI_FINISHPAGE_RUN "$INSTDIR\zavelle.exe"
; The language chosen here is kept, so that the uninstaller speaks it too.
!define MUI_LANGDLL_REGISTRY_ROOT HKCU
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "InstallerLanguage"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "Swedish"
!insertmacro MUI_LANGUAGE "English"

LangString SettingsName ${LANG_ENGLISH} "My settings"
LangString SettingsName ${LANG_SWEDISH} "Mina inställningar"
LangString SettingsText ${LANG_ENGLISH} "Also remove the language, the play time and the last login."
LangString SettingsText ${LANG_SWEDISH} "Ta också bort språket, speltiden och senaste inloggningen."
LangString ProgramName ${LANG_ENGLISH} "Zavelle"
LangString ProgramName ${LANG_SWEDISH} "Zavelle"
LangString ProgramText ${LANG_ENGLISH} "The game and its Start-menu entry."
LangString ProgramText ${LANG_SWEDISH} "Spelet och dess post i Start-menyn."

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "Zavelle"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "ovuno"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Zavelle installer"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "ovuno"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"

Function .onInit
  SetShellVarContext current
  !insertmacro MUI_LANGDLL_DISPLAY
FunctionEnd

Section "Zavelle" SecProgram
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "/oname=zavelle.exe" "${EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Zavelle.lnk" "$INSTDIR\zavelle.exe" "" "$INSTDIR\zavelle.exe" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Zavelle"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "ovuno"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\zavelle.exe$\",0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallerLanguage" $LANGUAGE
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  ; The installer's language is the game's first one (0 Swedish, 1 English); a player's
  ; own choice from an earlier install stays.
  ClearErrors
  ReadRegDWORD $0 HKCU "${SETTINGS_KEY}" "language"
  ${If} ${Errors}
    ${If} $LANGUAGE == ${LANG_ENGLISH}
      WriteRegDWORD HKCU "${SETTINGS_KEY}" "language" 1
    ${Else}
      WriteRegDWORD HKCU "${SETTINGS_KEY}" "language" 0
    ${EndIf}
  ${EndIf}
SectionEnd

Section "un.$(ProgramName)" SecUnProgram
  SectionIn RO
  SetShellVarContext current
  Delete "$SMPROGRAMS\Zavelle.lnk"
  Delete "$INSTDIR\zavelle.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.$(SettingsName)" SecSettings
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  DeleteRegKey HKCU "${IDENTITY_KEY}"
  DeleteRegKey /ifempty HKCU "SOFTWARE\ovuno"
SectionEnd

Function un.onInit
  SetShellVarContext current
  !insertmacro MUI_UNGETLANGUAGE
  ; /PURGE: the settings go too, also in a silent run.
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/PURGE" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecSettings}
  ${EndIf}
FunctionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecUnProgram} $(ProgramText)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecSettings} $(SettingsText)
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END
