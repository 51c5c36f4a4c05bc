// config.ini: what LoadConfig makes of a file and what SaveConfig writes.
#include <gtest/gtest.h>

#include <functional>

#include "settings/config.h"
#include "settings/ini_file.h"
#include "tests/fakes/fakes.h"

namespace lmf {
namespace {

using test::FakeHost;

// Runs LoadConfig and SaveConfig against a FakeHost, which supplies the files and the password
// protection. Most tests put a text at this path, load it, perhaps change a setting in memory,
// save, and compare the file that results. Saving works on the file already there: known keys are
// updated in place, missing ones are added and foreign ones stay. The expected texts are therefore
// exact down to order and line ends.
constexpr char kConfig[] = "C:\\APP\\config.ini";

// The whole file as a first save must leave it, in this order, with CRLF line ends and a blank
// line after each section. Hot keys are written in decimal: 32891 is 0x807B and 16507 is 0x407B.
const char kFirstSave[] =
    "[CONFIG]\r\n"
    "autostart=1\r\n"
    "enableAlarmSupport=1\r\n"
    "HotKeyMain=32891\r\n"
    "HotKeyAddPlugin=16507\r\n"
    "maskAlphaValue=150\r\n"
    "TrayICOPath=\r\n"
    "curThemeName=Default.lmfTheme\r\n"
    "EnabledTrayICO=1\r\n"
    "EnalbedExitAlarm=1\r\n"
    "\r\n"
    "[NETCONN]\r\n"
    "bProxy=0\r\n"
    "ProxyIP=\r\n"
    "ProxyUserName=\r\n"
    "ProxyPwd=\r\n"
    "ProxyPort=8080\r\n"
    "\r\n";

TEST(Config, NoFileGivesTheDefaultsAndTheFirstSaveWritesFourteenKeys) {
  FakeHost host;
  host.p.cfg.autostart = false;  // defaults must come from LoadConfig, not from construction
  host.p.cfg.curThemeName = "x";
  LoadConfig(host.p.ports, host.p.app, host.p.cfg);
  const Settings& c = host.p.cfg;
  EXPECT_TRUE(c.autostart);
  EXPECT_TRUE(c.enableAlarmSupport);
  EXPECT_EQ(c.HotKeyMain, 0x807B);
  EXPECT_EQ(c.HotKeyAddPlugin, 0x407B);
  EXPECT_EQ(c.maskAlphaValue, 150);
  EXPECT_EQ(c.TrayICOPath, "");
  // Version gets a default in memory but is absent from the text saved below.
  EXPECT_EQ(c.Version, "1300");
  EXPECT_EQ(c.curThemeName, "Default.lmfTheme");
  EXPECT_TRUE(c.EnabledTrayICO);
  EXPECT_TRUE(c.EnalbedExitAlarm);
  EXPECT_FALSE(c.bProxy);
  EXPECT_EQ(c.ProxyPwd, "");
  EXPECT_EQ(c.ProxyPort, 8080);
  // Loading alone must not create the file; only a save does.
  EXPECT_FALSE(host.files.Has(kConfig));

  SaveConfig(host.p.ports, host.p.app, host.p.cfg);
  EXPECT_EQ(host.files.Get(kConfig), kFirstSave);
}

TEST(Config, ValuesAsReadAndAsWrittenBack) {
  struct Case {
    const char* line;        // in [CONFIG]
    const char* key;
    // Turns the setting into text, so that numbers, flags and strings fit into one table.
    std::function<std::string(const Settings&)> read;
    std::string expectedRead;
    std::string writtenLine;  // "" = as given
  };
  auto i = [](std::int32_t v) { return std::to_string(v); };
  // Numbers may be written in hexadecimal with 0x or $ and come back in decimal: 0x8041 is 32833.
  // Text that is no number gives the default, 150 for maskAlphaValue. An empty curThemeName stays
  // empty and does not fall back to the default theme.
  const Case cases[] = {
      {"HotKeyMain=0x8041", "HotKeyMain", [&](const Settings& c) { return i(c.HotKeyMain); }, "32833",
       "HotKeyMain=32833"},
      {"HotKeyAddPlugin=$4041", "HotKeyAddPlugin", [&](const Settings& c) { return i(c.HotKeyAddPlugin); }, "16449",
       "HotKeyAddPlugin=16449"},
      {"maskAlphaValue=abc", "maskAlphaValue", [&](const Settings& c) { return i(c.maskAlphaValue); }, "150",
       "maskAlphaValue=150"},
      {"autostart=yes", "autostart", [](const Settings& c) { return c.autostart ? "true" : "false"; }, "true",
       "autostart=1"},
      {"autostart=2", "autostart", [](const Settings& c) { return c.autostart ? "true" : "false"; }, "true",
       "autostart=1"},
      {"autostart=0", "autostart", [](const Settings& c) { return c.autostart ? "true" : "false"; }, "false", ""},
      {"curThemeName=", "curThemeName", [](const Settings& c) { return c.curThemeName; }, "", ""},
      {"  CURTHEMENAME =  Night.lmfTheme  ", "curThemeName", [](const Settings& c) { return c.curThemeName; },
       "Night.lmfTheme", "CURTHEMENAME=Night.lmfTheme"},
      {"TrayICOPath=C:\\missing.ico", "TrayICOPath", [](const Settings& c) { return c.TrayICOPath; },
       "C:\\missing.ico", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FakeHost host;
    // The section name is in lower case on purpose: it must be found all the same, and keep that
    // spelling when saved.
    host.files.Put(kConfig, std::string("[config]\r\n") + c.line + "\r\n");
    LoadConfig(host.p.ports, host.p.app, host.p.cfg);
    EXPECT_EQ(c.read(host.p.cfg), c.expectedRead);
    SaveConfig(host.p.ports, host.p.app, host.p.cfg);
    std::string written = host.files.Get(kConfig);
    std::string expectedLine = c.writtenLine.empty() ? std::string(c.line) : c.writtenLine;
    // The key keeps its place (first line of the section) and its spelling.
    EXPECT_EQ(written.rfind("[config]\r\n" + expectedLine + "\r\n", 0), 0u) << written;
  }
}

// A save goes through the existing file, so what the program does not know must come out as it
// went in, while comments are lost.
TEST(Config, UnknownKeysSurviveCommentsGoAndVersionIsNeverAdded) {
  FakeHost host;
  const std::string file =
      "; written by hand\r\n"
      "[CONFIG]\r\n"
      "Version=1250\r\n"
      "MyOwnKey=kept\r\n"
      "; another comment\r\n"
      "autostart=0\r\n"
      "[Extra]\r\n"
      "a=1\r\n";
  host.files.Put(kConfig, file);
  LoadConfig(host.p.ports, host.p.app, host.p.cfg);
  EXPECT_EQ(host.p.cfg.Version, "1250");
  host.p.cfg.Version = "9999";  // never written, even when changed in memory
  SaveConfig(host.p.ports, host.p.app, host.p.cfg);
  // The second save works on the output of the first and must change nothing more, neither adding
  // blank lines nor repeating keys.
  SaveConfig(host.p.ports, host.p.app, host.p.cfg);
  // Missing keys are added at the end of their own section, after autostart, and the missing
  // section [NETCONN] goes to the end of the file.
  EXPECT_EQ(host.files.Get(kConfig),
            "[CONFIG]\r\nVersion=1250\r\nMyOwnKey=kept\r\nautostart=0\r\nenableAlarmSupport=1\r\n"
            "HotKeyMain=32891\r\nHotKeyAddPlugin=16507\r\nmaskAlphaValue=150\r\nTrayICOPath=\r\n"
            "curThemeName=Default.lmfTheme\r\nEnabledTrayICO=1\r\nEnalbedExitAlarm=1\r\n\r\n"
            "[Extra]\r\na=1\r\n\r\n"
            "[NETCONN]\r\nbProxy=0\r\nProxyIP=\r\nProxyUserName=\r\nProxyPwd=\r\nProxyPort=8080\r\n\r\n");

  // The same without a file at the start, where the second save finds the file that the first one
  // made.
  FakeHost fresh;
  LoadConfig(fresh.p.ports, fresh.p.app, fresh.p.cfg);
  SaveConfig(fresh.p.ports, fresh.p.app, fresh.p.cfg);
  SaveConfig(fresh.p.ports, fresh.p.app, fresh.p.cfg);
  EXPECT_EQ(fresh.files.Get(kConfig).find("Version"), std::string::npos);
}

// Loading removes the protection and saving puts it back, so "P:secret" does not become
// "P:P:secret". A password typed by hand is used as it is and protected at the next save, and an
// empty one stays empty.
TEST(Config, ProxyPasswordIsStoredProtectedAndTypedPlainTextIsAccepted) {
  struct Case {
    const char* stored;
    const char* read;
    const char* saved;
  };
  // The fake protection writes "P:" + the text.
  const Case cases[] = {{"hunter2", "hunter2", "P:hunter2"},
                        {"P:secret", "secret", "P:secret"},
                        {"", "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    FakeHost host;
    host.files.Put(kConfig, std::string("[NETCONN]\r\nbProxy=1\r\nProxyIP=10.0.0.1\r\nProxyUserName=bob\r\n"
                                        "ProxyPwd=") + c.stored + "\r\nProxyPort=3128\r\n");
    LoadConfig(host.p.ports, host.p.app, host.p.cfg);
    EXPECT_EQ(host.p.cfg.ProxyPwd, c.read);
    SaveConfig(host.p.ports, host.p.app, host.p.cfg);
    EXPECT_EQ(host.files.Get(kConfig).rfind(std::string("[NETCONN]\r\nbProxy=1\r\nProxyIP=10.0.0.1\r\n"
                                                        "ProxyUserName=bob\r\nProxyPwd=") +
                                                c.saved + "\r\nProxyPort=3128\r\n",
                                            0),
              0u);
  }
}

// When the protection fails at a save the password is still never written in
// the clear: the protected one the file holds is kept, else none is stored;
// the other settings are saved. A stored value that cannot be unprotected is
// taken as typed.
TEST(Config, ProxyPasswordWhenProtectionFails) {
  struct Case {
    const char* name;
    bool protectFails, unprotectFails;
    const char* stored;
    const char* read;
    const char* saved;
  } const cases[] = {
      {"protection fails, the protected password on disk is kept", true, false, "P:old", "old", "P:old"},
      {"protection fails, a hand-typed password is dropped", true, false, "typed", "typed", ""},
      {"both fail: nothing is known to be protected", true, true, "P:old", "P:old", ""},
      {"unprotection fails: the stored text is the password", false, true, "P:old", "P:old", "P:P:old"},
  };
  // In the third case "P:old" cannot be unprotected, so it might be plain text and is not kept. In
  // the last one it is taken as the password itself and protected once more, which gives
  // "P:P:old".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    // Both switches are set before loading, because LoadConfig already tries to unprotect the
    // stored password.
    host.system.protectFails = c.protectFails;
    host.system.unprotectFails = c.unprotectFails;
    host.files.Put(kConfig, std::string("[CONFIG]\r\nmaskAlphaValue=99\r\n[NETCONN]\r\nProxyPwd=") + c.stored +
                                "\r\n");
    LoadConfig(host.p.ports, host.p.app, host.p.cfg);
    EXPECT_EQ(host.p.cfg.ProxyPwd, c.read);
    host.p.cfg.maskAlphaValue = 120;
    // Changes the password in memory, so that keeping the old one from the file can be told apart
    // from writing the new one.
    if (c.protectFails) host.p.cfg.ProxyPwd = "new secret";
    EXPECT_NO_THROW(SaveConfig(host.p.ports, host.p.app, host.p.cfg));
    const IniFile saved(host.files.Get(kConfig));
    EXPECT_EQ(saved.ReadString("NETCONN", "ProxyPwd", "<none>"), c.saved);
    EXPECT_EQ(host.files.Get(kConfig).find("secret"), std::string::npos);
    EXPECT_EQ(saved.ReadInteger("CONFIG", "maskAlphaValue", 0), 120);
  }
}

TEST(Config, FailedSaveThrowsTheSystemTextAndChangesNothing) {
  FakeHost host;
  host.files.Put(kConfig, "[CONFIG]\r\nmaskAlphaValue=99\r\n");
  LoadConfig(host.p.ports, host.p.app, host.p.cfg);
  host.p.cfg.maskAlphaValue = 200;
  // The path in lower case; kConfig spells the same file in capitals.
  host.files.failWrites.insert("c:\\app\\config.ini");
  try {
    SaveConfig(host.p.ports, host.p.app, host.p.cfg);
    // Reached only if SaveConfig returns without throwing.
    ADD_FAILURE() << "no SaveError";
  } catch (const SaveError& e) {
    EXPECT_STREQ(e.what(), "Access is denied.");
  }
  EXPECT_EQ(host.files.Get(kConfig), "[CONFIG]\r\nmaskAlphaValue=99\r\n");
  // The changed setting stays in memory after the failure, so a later save can still write it.
  EXPECT_EQ(host.p.cfg.maskAlphaValue, 200);
}

}  // namespace
}  // namespace lmf
