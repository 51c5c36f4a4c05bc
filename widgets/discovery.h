// Discovery of the installed widgets under plugins\.
#pragma once

#include <string>

#include "widgets/plugin_info.h"

namespace lmf {

class Files;
struct AppValues;

// Rebuilds VisiblePluginList and InstalledPluginList from every folder of
// `folder` (ending in a backslash) that holds a FRIMLET.ini; running records
// are not touched.
void ScanPlugins(Files& files, const std::string& dllDir, const std::string& folder, PluginLists& lists);

// ScanPlugins over AppDir + "plugins\" into the program's lists.
void RescanInstalledPlugins(Files& files, const AppValues& app, PluginLists& lists);

// Reads one description and files it; a record without an existing DLL is
// dropped silently.
void ReadPluginIni(Files& files, const std::string& dllDir, const std::string& iniPath, PluginLists& lists);

}  // namespace lmf
