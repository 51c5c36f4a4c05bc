/*
 * Derives the application's folders from the path of its executable and offers small helpers for
 * theme names, notes, file lists and error traces. SetAppPaths must run before ThemesDir, which
 * builds on the AppDir it stores. Files, user name and tracing are reached through the objects
 * passed in.
 */
#include "settings/UntPub.h"

#include "settings/text.h"

namespace lmf {

// The slash stays, so folder names can be appended directly: "C:\Lumi\host.exe" gives AppDir
// "C:\LUMI\". With no slash AppDir is empty and DllDir relative.
void SetAppPaths(AppValues& app, const std::string& exePath) {
  size_t slash = exePath.find_last_of("\\/");
  std::string folder = slash == std::string::npos ? std::string() : exePath.substr(0, slash + 1);
  app.AppDir = UpperAscii(folder);
  app.DllDir = app.AppDir + "Res\\Dll\\";
}

std::string ThemesDir(const AppValues& app) { return app.AppDir + "Themes\\"; }

// Cuts by length alone; a name no longer than the extension gives an empty string.
std::string ThemeBaseName(const std::string& themeFileName) {
  const std::size_t extension = std::char_traits<char>::length(kThemeExtension);
  return themeFileName.size() > extension ? themeFileName.substr(0, themeFileName.size() - extension) : std::string();
}

void TraceIgnored(const Ports& ports, const char* step) {
  if (ports.process) ports.process->Trace(PassedOverText(step));
}

std::string PassedOverText(const char* step) {
  return std::string("Lumifold: ") + step + " failed and was passed over: " + CaughtErrorText();
}

std::string NotesToLines(const std::string& text, const std::string& separator) {
  // An empty separator would match without moving pos on, so the loop would never end.
  if (separator.empty() || text.find(separator) == std::string::npos) return text;
  std::string joined;
  joined.reserve(text.size() + 16);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = text.find(separator, pos);
    if (next == std::string::npos) next = text.size();
    joined.append(text, pos, next - pos);
    joined += "\r\n";
    pos = next + separator.size();
  }
  return Trim(joined);
}

std::vector<std::string> ListFilesByExt(Files& files, const std::string& folder, const std::string& ext) {
  return files.List(folder, "*." + ext);
}

std::string CurrentUserName(System& system) { return system.UserName(); }

}  // namespace lmf
