// Packages: widget and theme packages opened from the shell, and the theme
// packages the Make package command writes. Both are ZIP archives whose entry
// names are paths relative to AppDir.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lmf {

struct AppValues;
struct Ports;
struct ZipEntryInfo;

// Installs the package named by `path` into AppDir. Returns whether start-up
// goes on: false only after an install error. A missing file or a file of
// another kind is left alone. Leaves PackageIniPath set for a widget package
// that holds a FRIMLET.ini.
bool InstallPackage(const Ports& ports, AppValues& app, const std::string& path);

// The install itself, without any box: the package at `path` (a widget
// package or a theme package, whatever its file's name) goes into AppDir
// whole, with every check of InstallPackage, or not at all. False with one
// readable line in `error`. Sets PackageIniPath as InstallPackage does.
bool InstallPackageQuietly(const Ports& ports, AppValues& app, const std::string& path, bool widgetPackage,
                           std::string& error);

// The files installing the package at `path` would write, as full paths in
// AppDir, by the installer's own plan. False when the package is no readable
// archive or would be refused.
bool PackageTargets(const Ports& ports, const AppValues& app, const std::string& path, bool widgetPackage,
                    std::vector<std::string>& targets);

// Finishes or undoes an install that a kill or a power cut interrupted, so
// AppDir holds the old files or the new ones; waits while another copy of
// the program installs. Called at start, before anything reads plugins\, and
// by InstallPackage before it installs. False when the interrupted install
// could not be resolved (it is tried again next time).
bool ResolveInterruptedInstall(const Ports& ports, const AppValues& app);

// The path below AppDir an entry name may be written to, with "\" between
// folders ("plugins\Clock\FRIMLET.ini", "plugins\Clock\" for a folder entry);
// empty for a name that is absolute, names a drive, a UNC path, a stream or a
// device, or climbs above AppDir.
std::string SafeEntryPath(const std::string& entryName);

// What installing the entry writes: its path below AppDir as SafeEntryPath
// gives it, a folder's ending in "\"; empty for an entry the installer passes
// over (a name SafeEntryPath refuses, a symbolic link). The package maker
// checks its packages with this same rule.
std::string EntryTarget(const ZipEntryInfo& entry);

// The FILE_ATTRIBUTE_* bits (read-only, hidden, system, archive) an entry's
// stored attributes give its file; FILE_ATTRIBUTE_NORMAL when none.
std::uint32_t EntryFileAttributes(std::uint8_t hostSystem, std::uint32_t externalAttributes);

// Writes the theme package of the theme file `themeName` to `packagePath`:
// Themes/<theme>.lmfTheme and, when there is one, Themes/<theme>.jpg. An
// existing package is replaced whole; nothing is written when neither file
// exists or anything fails.
bool WriteThemePackage(const Ports& ports, const AppValues& app, const std::string& themeName,
                       const std::string& packagePath);

}  // namespace lmf
