// The theme operations on the running photos: loading a theme's photos,
// saving its header (and having the photos save their sections under their
// numbers), switching to another theme. The file itself is the theme-file
// module's (widgets/theme_file.h).
#pragma once

#include <string>

namespace lmf {

class PhotoDesk;
class RunningPhotos;
class ThemeFile;

// Makes `name` the current theme and lists its photos, none started.
void LoadTheme(RunningPhotos& photos, ThemeFile& themeFile, const std::string& name);
// Writes the header of theme `name` and records where its photos stand in
// its layouts file; with `renumber`, every photo is then told its number and
// writes its section.
void SaveTheme(RunningPhotos& photos, ThemeFile& themeFile, PhotoDesk& desk, const std::string& name,
               bool renumber);
// LoadTheme, then every photo started (each that cannot start is passed
// over) and put in its place for the current displays.
void SwitchTheme(RunningPhotos& photos, ThemeFile& themeFile, PhotoDesk& desk, const std::string& name);

}  // namespace lmf
