// Shared helpers and program-wide values of the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lmf_version.h"
#include "platform/ports.h"
#include "sdk/lumifold_messages.h"  // the host messages WM_HOST_*, shared with the widgets

namespace lmf {

inline constexpr const char* kAppTitle = LMF_APP_TITLE;  // from the project's version
inline constexpr const char* kMutexName = "Lumifold";
inline constexpr const char* kMainWindowClass = "TfrmMainLMF";
inline constexpr const char* kMainWindowCaption = "Options";
// The main window's outer size at 96 dpi, as the options window.
inline constexpr int kMainWindowWidth = 319;
inline constexpr int kMainWindowHeight = 393;
// Theme files: Themes\ + name + kThemeExtension.
inline constexpr const char* kThemeExtension = ".lmfTheme";
inline constexpr const char* kThemeExtensionWord = "lmfTheme";  // without its dot, for listings and dialogs
// The theme file's name without its last characters, as many as the
// extension has (whatever they are); empty for a name no longer than that.
std::string ThemeBaseName(const std::string& themeFileName);

// Values set once at start and read everywhere.
struct AppValues {
  std::string AppDir;          // exe folder, trailing backslash, upper case
  std::string DllDir;          // AppDir + "Res\Dll\"
  std::string Title = kAppTitle;
  std::string PackageArgPath;  // first command-line argument
  std::string PackageIniPath;  // FRIMLET.ini of a widget package installed at start
  WindowHandle MainWindowHandle = 0;
  WindowHandle AppWindowHandle = 0;  // the application's hidden tool window
  unsigned TaskbarMessage = 0;       // registered "TaskbarCreated"; 0 never matches
};

// The settings of config.ini, one value per key, named after its key.
struct Settings {
  bool autostart = true;
  bool enableAlarmSupport = true;
  std::int32_t HotKeyMain = 32891;       // Alt+F12
  std::int32_t HotKeyAddPlugin = 16507;  // Ctrl+F12
  std::int32_t maskAlphaValue = 150;
  std::string TrayICOPath;
  std::string Version = "1300";
  std::string curThemeName = "Default.lmfTheme";
  bool EnabledTrayICO = true;
  bool EnalbedExitAlarm = true;
  bool bProxy = false;
  std::string ProxyIP;
  std::string ProxyUserName;
  std::string ProxyPwd;
  std::int32_t ProxyPort = 8080;
  // Photos hide while a program covers their monitor whole.
  bool HideForFullScreen = true;
  // Programs (file names, "a.exe;b.exe") for which every photo hides while
  // they are in front.
  std::string HideForPrograms;
  // The widget catalogue: its address, the publisher keys it must be signed
  // with (";" between them; "" for the project's key), the daily check for
  // updates, and when that last ran (seconds since 1970).
  std::string CatalogueUrl = "https://lumifold.example/catalogue/catalogue.json";
  std::string CatalogueKeys;
  bool CheckForUpdates = true;
  std::int64_t LastUpdateCheck = 0;
};

// The current theme's header values (curThemeName lives in Settings).
struct ThemeValues {
  std::string ThemeAuthor;
  std::int32_t ThemeVersion = 120;
};

// The ids the two global hot keys are registered under; 0 for a key not
// registered.
struct HotKeyIds {
  int MaskHotKeyIndex = 0;
  int ConfigHotKeyIndex = 0;
};

// Sets AppDir and DllDir from the executable's full path.
void SetAppPaths(AppValues& app, const std::string& exePath);
// The themes folder: AppDir + "Themes\", with its trailing backslash.
std::string ThemesDir(const AppValues& app);

// Called inside a catch block whose error the product goes on without (the
// rules say so for that step): names the step and the error for a debugger.
void TraceIgnored(const Ports& ports, const char* step);
// The line TraceIgnored traces: "Lumifold: <step> failed and was passed over:
// <error>". Only inside a catch block.
std::string PassedOverText(const char* step);

// "a|b" -> "a\r\nb"; see the rules in the .cpp.
std::string NotesToLines(const std::string& text, const std::string& separator);

// Names of the entries of `folder` matching "*." + ext, in directory order.
std::vector<std::string> ListFilesByExt(Files& files, const std::string& folder, const std::string& ext);

std::string CurrentUserName(System& system);

}  // namespace lmf
