#include "themes/theme_commands.h"

#include "packages/package.h"
#include "settings/config.h"
#include "settings/text.h"
#include "themes/UntNewTheme.h"
#include "themes/theme.h"
#include "widgets/lifecycle.h"
#include "widgets/plugin_calls.h"
#include "widgets/theme_sections.h"

namespace lmf {

namespace {

std::string FileNameOf(const std::string& path) { return path.substr(path.find_last_of("\\/:") + 1); }

void OpenThemeFile(Program& p) {
  FileDialogOptions options;
  options.folder = ThemesDir(p.app);
  options.title = "Please select Themes file...";
  options.filter = "Themes file(*.lmfTheme)|*.lmfTheme";
  options.defaultExt = kThemeExtensionWord;
  std::string path;
  if (!p.ports.dialogs->OpenFile(options, path)) return;
  // Only the name counts: the theme is always taken from Themes\.
  std::string name = UpperAscii(FileNameOf(path));
  CloseCurrentTheme(p);
  SwitchTheme(p, name);
}

void NewTheme(Program& p) {
  TfrmNewTheme form(p);
  if (p.ports.dialogs->ShowNewTheme(form) != kModalOk) return;
  CloseCurrentTheme(p);
  std::string name = form.ThemeName() + kThemeExtension;
  p.theme.ThemeAuthor = form.Author();
  SaveTheme(p, name, false);
  LoadTheme(p, name);
  SaveConfig(p);
}

void MakePackage(Program& p) {
  const std::string& current = p.cfg.curThemeName;
  FileDialogOptions options;
  options.filter = "Themes file (*.lmfThemePkg)|*.lmfThemePkg";
  options.defaultExt = "lmfThemePkg";
  options.title = "Make current Themes to a Package...";
  options.fileName = ThemeBaseName(current);
  options.folder = p.app.AppDir + "package\\";
  p.ports.files->MakeFolder(options.folder);
  std::string path;
  if (!p.ports.dialogs->SaveFile(options, path)) return;
  // Packing reports nothing, neither success nor failure.
  try {
    WriteThemePackage(p, current, path);
  } catch (...) {
    TraceIgnored(p, "Writing the theme package");
  }
}

void OpenThemeItem(Program& p, const std::string& caption) {
  std::string name = !caption.empty() && caption[0] == '&' ? caption.substr(1) : caption;
  if (!p.ports.files->Exists(ThemePath(p, name))) return;
  CloseCurrentTheme(p);
  SwitchTheme(p, name);
}

}  // namespace

void CloseCurrentTheme(Program& p) {
  SaveTheme(p, p.cfg.curThemeName, false);
  auto& list = p.lists.RunningPluginList;
  // By position: a box shown for one photo may let requests change the list.
  for (std::size_t i = 0; i < list.size(); ++i) {
    try {
      CallAlphaOutPlugin(p, *list[i], 255);
    } catch (...) {
      TraceIgnored(p, "Fading a photo out before the theme closes");  // it is stopped next all the same
    }
  }
  StopAllPlugins(p);
}

void ThemeMenuClick(Program& p, int tag, const std::string& caption) {
  switch (tag) {
    case kThemeOpen: OpenThemeFile(p); break;
    case kThemeSave:
      SaveTheme(p, p.cfg.curThemeName, true);
      SaveConfig(p);
      break;
    case kThemeNew: NewTheme(p); break;
    case kThemeMakePackage: MakePackage(p); break;
    case kThemeManage: p.ports.shell->OpenFolder(ThemesDir(p.app)); break;
    case kThemeFile: OpenThemeItem(p, caption); break;
    default: break;
  }
}

}  // namespace lmf
