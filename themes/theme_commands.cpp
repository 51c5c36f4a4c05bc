/*
 * Carries out the Themes menu by taking the running photos, the theme file and the settings from
 * one theme to the next. A click is dispatched by its tag; the commands that change theme close
 * the current one, then load the other, and write the settings last. Closing saves under
 * cfg_.curThemeName, so it has to come before another theme is made current.
 */
#include "themes/theme_commands.h"

#include "packages/package.h"
#include "settings/config.h"
#include "settings/text.h"
#include "themes/UntNewTheme.h"
#include "themes/theme.h"
#include "widgets/running_photos.h"
#include "widgets/theme_file.h"

namespace lmf {

namespace {

// Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so a bare name comes back
// whole.
std::string FileNameOf(const std::string& path) { return path.substr(path.find_last_of("\\/:") + 1); }

}  // namespace

void ThemeCommands::OpenTheme(const std::string& name) {
  CloseCurrentTheme();
  SwitchTheme(photos_, themeFile_, desk_, name);
  SaveConfig(ports_, app_, cfg_);
}

void ThemeCommands::OpenThemeFile() {
  FileDialogOptions options;
  options.folder = ThemesDir(app_);
  options.title = "Please select Themes file...";
  options.filter = "Themes file(*.lmfTheme)|*.lmfTheme";
  options.defaultExt = kThemeExtensionWord;
  std::string path;
  if (!ports_.dialogs->OpenFile(options, path)) return;
  // Only the name counts: the theme is always taken from Themes\.
  OpenTheme(UpperAscii(FileNameOf(path)));
}

void ThemeCommands::NewTheme() {
  TfrmNewTheme form(ports_, app_);
  // Cancelling leaves the running theme untouched, since nothing has been closed yet.
  if (ports_.dialogs->ShowNewTheme(form) != kModalOk) return;
  CloseCurrentTheme();
  std::string name = form.ThemeName() + kThemeExtension;
  // Set only after CloseCurrentTheme has saved the old theme's header, and before the new one is
  // saved.
  themeFile_.Values().ThemeAuthor = form.Author();
  SaveTheme(photos_, themeFile_, desk_, name, false);
  LoadTheme(photos_, themeFile_, name);
  SaveConfig(ports_, app_, cfg_);
}

void ThemeCommands::MakePackage() {
  const std::string& current = cfg_.curThemeName;
  FileDialogOptions options;
  options.filter = "Themes file (*.lmfThemePkg)|*.lmfThemePkg";
  options.defaultExt = "lmfThemePkg";
  options.title = "Make current Themes to a Package...";
  options.fileName = ThemeBaseName(current);
  options.folder = app_.AppDir + "package\\";
  ports_.files->MakeFolder(options.folder);
  std::string path;
  if (!ports_.dialogs->SaveFile(options, path)) return;
  // Packing reports nothing, neither success nor failure.
  try {
    WriteThemePackage(ports_, app_, current, path);
  } catch (...) {
    TraceIgnored(ports_, "Writing the theme package");
  }
}

void ThemeCommands::OpenThemeItem(const std::string& caption) {
  // A leading '&' is the menu's accelerator mark: "&Sea" names the theme "Sea".
  std::string name = !caption.empty() && caption[0] == '&' ? caption.substr(1) : caption;
  // A name without a theme file is ignored here, before the current theme is closed.
  if (!ports_.files->Exists(themeFile_.Path(name))) return;
  OpenTheme(name);
}

void ThemeCommands::CloseCurrentTheme() {
  SaveTheme(photos_, themeFile_, desk_, cfg_.curThemeName, false);
  photos_.FadeOutNow();
  photos_.StopAll();
}

void ThemeCommands::ThemeMenuClick(int tag, const std::string& caption) {
  switch (tag) {
    case kThemeOpen: OpenThemeFile(); break;
    case kThemeSave:
      SaveTheme(photos_, themeFile_, desk_, cfg_.curThemeName, true);
      SaveConfig(ports_, app_, cfg_);
      break;
    case kThemeNew: NewTheme(); break;
    case kThemeMakePackage: MakePackage(); break;
    case kThemeManage: ports_.shell->OpenFolder(ThemesDir(app_)); break;
    case kThemeFile: OpenThemeItem(caption); break;
    default: break;
  }
}

}  // namespace lmf
