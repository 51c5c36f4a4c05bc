/*
 * Carries the settings between config.ini and the Settings struct by way of an in-memory INI file.
 * Loading sets every field, taking the struct's own initial value where a key is absent or a
 * number does not parse. Saving reads the file afresh, changes values in that copy and writes the
 * whole text back, so sections and keys unknown to this code survive. The proxy password goes
 * through Unprotect on the way in and Protect on the way out.
 */
#include "settings/config.h"

#include <cstdlib>

#include "settings/UntPub.h"
#include "settings/ini_file.h"
#include "settings/text.h"

namespace lmf {

namespace {
// Joined without a separator because AppDir ends in a backslash; AppDir must be set before a load
// or save.
std::string ConfigPath(const AppValues& app) { return app.AppDir + "config.ini"; }
}  // namespace

// A missing or unreadable file reads as empty, so it gives the defaults and no error.
void LoadConfig(const Ports& ports, const AppValues& app, Settings& cfg) {
  IniFile ini = LoadIni(*ports.files, ConfigPath(app));
  Settings d;  // the defaults
  Settings& c = cfg;
  c.autostart = ini.ReadBool("CONFIG", "autostart", d.autostart);
  c.enableAlarmSupport = ini.ReadBool("CONFIG", "enableAlarmSupport", d.enableAlarmSupport);
  c.HotKeyMain = ini.ReadInteger("CONFIG", "HotKeyMain", d.HotKeyMain);
  c.HotKeyAddPlugin = ini.ReadInteger("CONFIG", "HotKeyAddPlugin", d.HotKeyAddPlugin);
  c.maskAlphaValue = ini.ReadInteger("CONFIG", "maskAlphaValue", d.maskAlphaValue);
  c.TrayICOPath = ini.ReadString("CONFIG", "TrayICOPath", d.TrayICOPath);
  c.Version = ini.ReadString("CONFIG", "Version", d.Version);
  // The default stands in for an absent key only: a line "curThemeName=" with nothing after it
  // yields an empty name.
  c.curThemeName = ini.ReadString("CONFIG", "curThemeName", d.curThemeName);
  c.EnabledTrayICO = ini.ReadBool("CONFIG", "EnabledTrayICO", d.EnabledTrayICO);
  c.EnalbedExitAlarm = ini.ReadBool("CONFIG", "EnalbedExitAlarm", d.EnalbedExitAlarm);
  c.HideForFullScreen = ini.ReadBool("CONFIG", "HideForFullScreen", d.HideForFullScreen);
  c.HideForPrograms = ini.ReadString("CONFIG", "HideForPrograms", d.HideForPrograms);
  c.CatalogueUrl = ini.ReadString("CONFIG", "CatalogueUrl", d.CatalogueUrl);
  c.CatalogueKeys = ini.ReadString("CONFIG", "CatalogueKeys", d.CatalogueKeys);
  c.CheckForUpdates = ini.ReadBool("CONFIG", "CheckForUpdates", d.CheckForUpdates);
  {
    // Seconds since 1970 outgrow 32 bits in 2038: read as a 64-bit decimal.
    const std::string last = Trim(ini.ReadString("CONFIG", "LastUpdateCheck", ""));
    char* end = nullptr;
    const long long value = last.empty() ? 0 : std::strtoll(last.c_str(), &end, 10);
    // The whole text must be a number: "12x" stops the parse at "x", so *end is not 0 and the
    // default is taken, as it is for "-5".
    c.LastUpdateCheck = !last.empty() && end && *end == 0 && value >= 0 ? value : d.LastUpdateCheck;
  }
  c.bProxy = ini.ReadBool("NETCONN", "bProxy", d.bProxy);
  c.ProxyIP = ini.ReadString("NETCONN", "ProxyIP", d.ProxyIP);
  c.ProxyUserName = ini.ReadString("NETCONN", "ProxyUserName", d.ProxyUserName);
  std::string stored = ini.ReadString("NETCONN", "ProxyPwd", d.ProxyPwd);
  // A password typed into the file by hand cannot be unprotected: take it as
  // it stands; the next save protects it.
  if (stored.empty() || !ports.system->Unprotect(stored, c.ProxyPwd)) c.ProxyPwd = stored;
  c.ProxyPort = ini.ReadInteger("NETCONN", "ProxyPort", d.ProxyPort);
}

void SaveConfig(const Ports& ports, const AppValues& app, const Settings& cfg) {
  const std::string path = ConfigPath(app);
  // Version is not among the keys written below, so the file keeps whatever it has there.
  IniFile ini = LoadIni(*ports.files, path);
  const Settings& c = cfg;
  std::string protectedPwd;
  // An empty password skips Protect and is stored as an empty value, which clears an earlier one.
  if (!c.ProxyPwd.empty() && !ports.system->Protect(c.ProxyPwd, protectedPwd)) {
    // Never in the clear: keep the protected password the file holds, or
    // none when what it holds is not one.
    protectedPwd = ini.ReadString("NETCONN", "ProxyPwd", "");
    // Unprotect serves only as a test here; the text it yields is dropped.
    std::string ignored;
    if (!ports.system->Unprotect(protectedPwd, ignored)) protectedPwd.clear();
  }
  // In a new file the order of first writes sets the layout: CONFIG is created here, NETCONN at
  // bProxy, and later CONFIG keys still join the first section.
  ini.WriteBool("CONFIG", "autostart", c.autostart);
  ini.WriteBool("CONFIG", "enableAlarmSupport", c.enableAlarmSupport);
  ini.WriteInteger("CONFIG", "HotKeyMain", c.HotKeyMain);
  ini.WriteInteger("CONFIG", "HotKeyAddPlugin", c.HotKeyAddPlugin);
  ini.WriteInteger("CONFIG", "maskAlphaValue", c.maskAlphaValue);
  ini.WriteString("CONFIG", "TrayICOPath", c.TrayICOPath);
  ini.WriteString("CONFIG", "curThemeName", c.curThemeName);
  ini.WriteBool("NETCONN", "bProxy", c.bProxy);
  ini.WriteString("NETCONN", "ProxyIP", c.ProxyIP);
  ini.WriteString("NETCONN", "ProxyUserName", c.ProxyUserName);
  ini.WriteString("NETCONN", "ProxyPwd", protectedPwd);
  ini.WriteInteger("NETCONN", "ProxyPort", c.ProxyPort);
  ini.WriteBool("CONFIG", "EnabledTrayICO", c.EnabledTrayICO);
  ini.WriteBool("CONFIG", "EnalbedExitAlarm", c.EnalbedExitAlarm);
  // The photo desk's two settings appear in the file once they are changed
  // from their defaults, and stay there.
  if (!c.HideForFullScreen || ini.ValueExists("CONFIG", "HideForFullScreen"))
    ini.WriteBool("CONFIG", "HideForFullScreen", c.HideForFullScreen);
  // An emptied list must overwrite an existing key, or the old programs would return at the next
  // load.
  if (!c.HideForPrograms.empty() || ini.ValueExists("CONFIG", "HideForPrograms"))
    ini.WriteString("CONFIG", "HideForPrograms", c.HideForPrograms);
  // So do the catalogue's.
  const Settings d;
  // While the key is absent and the value is the default, nothing is written, so the file goes on
  // following the built-in default.
  if (c.CatalogueUrl != d.CatalogueUrl || ini.ValueExists("CONFIG", "CatalogueUrl"))
    ini.WriteString("CONFIG", "CatalogueUrl", c.CatalogueUrl);
  if (c.CatalogueKeys != d.CatalogueKeys || ini.ValueExists("CONFIG", "CatalogueKeys"))
    ini.WriteString("CONFIG", "CatalogueKeys", c.CatalogueKeys);
  if (c.CheckForUpdates != d.CheckForUpdates || ini.ValueExists("CONFIG", "CheckForUpdates"))
    ini.WriteBool("CONFIG", "CheckForUpdates", c.CheckForUpdates);
  // Written as text because WriteInteger takes only 32 bits.
  if (c.LastUpdateCheck != d.LastUpdateCheck || ini.ValueExists("CONFIG", "LastUpdateCheck"))
    ini.WriteString("CONFIG", "LastUpdateCheck", std::to_string(c.LastUpdateCheck));
  std::string error;
  // Until here only the local copy has changed; this is the one write to disk.
  if (!ports.files->Write(path, ini.Text(), error)) throw SaveError(error);
}

}  // namespace lmf
