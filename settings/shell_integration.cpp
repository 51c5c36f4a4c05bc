#include "settings/shell_integration.h"

#include <string>

#include "settings/UntPub.h"

namespace lmf {

namespace {

constexpr const char* kAppPathKey = "Software\\Tarvenix\\Lumifold";
constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kRunValue = "Lumifold";
// The shell starts whatever file these values name, so they always name the
// product's own file name, whatever the running copy is called.
constexpr const char* kExeName = "Lumifold.exe";

struct PackageType {
  const char* extension;
  const char* typeKey;
  const char* description;
  const char* icon;  // below AppDir
};

constexpr PackageType kPackageTypes[] = {
    {".lmfThemePkg", "Lumifold.lmfThemePkg", "LumifoldThemeInstallPackage", "res\\lmfThemePkg.ico"},
    {".LMFWidget", "Lumifold.LMFWidget", "LumifoldWidgetInstallPackage", "res\\LMFWidget.ico"},
};

}  // namespace

void RegisterAppPath(const Ports& ports, const AppValues& app) {
  // The file types are registered even when the folder could not be recorded.
  ports.registry->SetString(RegRoot::CurrentUser, kAppPathKey, "AppPath", app.AppDir);
  RegisterFileTypes(ports, app);
}

void RegisterFileTypes(const Ports& ports, const AppValues& app) {
  Registry& reg = *ports.registry;
  const std::string command = "\"" + app.AppDir + kExeName + "\" \"%1\"";
  for (const PackageType& t : kPackageTypes) {
    const std::string type = t.typeKey;
    const std::pair<std::string, std::string> rows[] = {
        {t.extension, type},
        {type, t.description},
        {type + "\\DefaultIcon", app.AppDir + t.icon},
        {type + "\\Shell\\Open", "&Open"},
        {type + "\\Shell\\Open\\Command", command},
    };
    // A row that cannot be written (no rights) ends the registration there,
    // and the shell is not told about a half-written association.
    for (const auto& [key, data] : rows)
      if (!reg.SetString(RegRoot::ClassesRoot, key, "", data)) return;
  }
  ports.shell->NotifyAssociationsChanged();
}

void SetAutoStart(Registry& registry, const AppValues& app, bool enabled) {
  if (enabled)
    registry.SetString(RegRoot::CurrentUser, kRunKey, kRunValue, app.AppDir + kExeName);
  else
    registry.DeleteValue(RegRoot::CurrentUser, kRunKey, kRunValue);
}

void OpenSkinsPage(Shell& shell) { shell.OpenPage(kSkinsPageAddress); }

}  // namespace lmf
