/*
 * Moves the running photos between themes by handing the photo list whatever the theme file loads,
 * and writes the photo count back when a theme is saved.
 */
#include "themes/theme.h"

#include "desktop/photo_desk.h"
#include "widgets/running_photos.h"
#include "widgets/theme_file.h"

namespace lmf {

void LoadTheme(RunningPhotos& photos, ThemeFile& themeFile, const std::string& name) {
  photos.Replace(themeFile.Load(name));
}

void SaveTheme(RunningPhotos& photos, ThemeFile& themeFile, PhotoDesk& desk, const std::string& name,
               bool renumber) {
  const bool saved = themeFile.SaveInfo(name, static_cast<int>(photos.Count()));
  desk.Record(name);
  // After a failed header write the photos get no new numbers, although desk.Record has run either
  // way.
  if (saved && renumber) photos.Renumber();
}

void SwitchTheme(RunningPhotos& photos, ThemeFile& themeFile, PhotoDesk& desk, const std::string& name) {
  LoadTheme(photos, themeFile, name);
  photos.StartAll();  // passes over each photo that cannot start
  desk.PhotosStarted(name);
}

}  // namespace lmf
