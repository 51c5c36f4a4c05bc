// The theme file as the running photos share it: its path, the section each
// photo keeps its state in, the header the host writes, and telling the
// photos their numbers. The widget lifecycle and the theme commands both
// build on these; themes/theme.h has the theme operations themselves.
#pragma once

#include <string>

namespace lmf {

struct Program;
class IniFile;

std::string ThemePath(const Program& p, const std::string& name);
// "frimlet-" + index: the section photo `index` keeps its state in.
std::string PhotoSection(int index);
// Puts the header (Author, GlimraVersion, NumberOfFrimlet = the running
// photos) into `ini`.
void PutThemeInfo(const Program& p, IniFile& ini);
// Writes the header into the theme file, read afresh so that every section
// the photos wrote survives. False when the file could not be written.
bool SaveThemeInfo(Program& p, const std::string& name);
// Tells every running photo its position (ChangePluginListNum), so that each
// writes its section under it. Every photo is told even when one faults; the
// first fault is passed on afterwards.
void RenumberPhotos(Program& p);

}  // namespace lmf
