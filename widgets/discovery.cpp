/*
 * Fills the plugin lists from disk: a rescan drops the old records, walks the entries of the
 * plugins folder and files one record for each description whose DLL exists.
 */
#include "widgets/discovery.h"

#include "settings/UntPub.h"
#include "settings/ini_file.h"
#include "settings/text.h"

namespace lmf {

void ReadPluginIni(Files& files, const std::string& dllDir, const std::string& iniPath, PluginLists& lists) {
  IniFile ini = LoadIni(files, iniPath);
  auto rec = std::make_unique<TPluginDllInfo>();
  rec->IniPath = iniPath;
  rec->Name = ini.ReadString("Info", "Name", "unknow");
  rec->Author = ini.ReadString("Info", "Author", "unknow");
  rec->Notes = NotesToLines(ini.ReadString("Info", "Notes", " "), "|");
  rec->Version = ini.ReadInteger("Info", "Version", 100);
  rec->DllName = ini.ReadString("Info", "dllName", "");
  rec->DllPath = dllDir + rec->DllName;
  rec->Visible = ini.ReadBool("Info", "Visible", true);
  // With an empty name DllPath would be just dllDir, so the name is tested before the path.
  if (Trim(rec->DllName).empty() || !files.Exists(rec->DllPath)) return;
  // This list only borrows the record; InstalledPluginList takes ownership on the next line. The
  // pointer must be taken first, since the move leaves rec empty.
  if (rec->Visible) lists.VisiblePluginList.push_back(rec.get());
  lists.InstalledPluginList.push_back(std::move(rec));
}

void ScanPlugins(Files& files, const std::string& dllDir, const std::string& folder, PluginLists& lists) {
  lists.ClearInstalled();
  for (const std::string& entry : files.List(folder, "*.*")) {
    if (entry == "." || entry == "..") continue;
    std::string ini = folder + entry + "\\FRIMLET.ini";
    if (files.Exists(ini)) ReadPluginIni(files, dllDir, UpperAscii(ini), lists);
  }
}

void RescanInstalledPlugins(Files& files, const AppValues& app, PluginLists& lists) {
  ScanPlugins(files, app.DllDir, app.AppDir + "plugins\\", lists);
}

}  // namespace lmf
