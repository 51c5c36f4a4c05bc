// The registry values the host writes at every start, read back as the shell
// and other programs read them.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_util.h"

namespace lmf::e2e {
namespace {

constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// The value's text, or "<none>" when the key or value is missing.
std::string Value(const std::string& key, const char* name) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return "<none>";
  char data[2048] = {};
  DWORD size = sizeof data - 1, type = 0;
  LONG rc = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS) return "<none>";
  return type == REG_SZ ? std::string(data) : "<type " + std::to_string(type) + ">";
}

// Starts the host and returns once its start-up has finished.
HostProcess StartAndSettle(const AppFolder& app) {
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  EXPECT_NE(main, nullptr);
  DWORD_PTR answer = 0;
  if (main) SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer);
  return host;
}

TEST(Registry, EveryStartWritesTheFolderTheRunValueAndBothFileTypes) {
  // Gone before the start: the host puts them back.
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Classes\\Lumifold.LMFWidget");
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Classes\\.LMFWidget");
  // The values name Lumifold.exe whatever the running file is called.
  AppFolder app("registry", "Renamed.exe");
  HostProcess host = StartAndSettle(app);
  const std::string dir = Upper(app.Dir());
  const std::string command = "\"" + dir + "Lumifold.exe\" \"%1\"";

  EXPECT_EQ(Value("Software\\Tarvenix\\Lumifold", "AppPath"), dir);
  EXPECT_EQ(Value(kRunKey, "Lumifold"), dir + "Lumifold.exe");  // autostart is on by default
  struct Row {
    std::string key, data;
  } const rows[] = {
      {".lmfThemePkg", "Lumifold.lmfThemePkg"},
      {"Lumifold.lmfThemePkg", "LumifoldThemeInstallPackage"},
      {"Lumifold.lmfThemePkg\\DefaultIcon", dir + "res\\lmfThemePkg.ico"},
      {"Lumifold.lmfThemePkg\\Shell\\Open", "&Open"},
      {"Lumifold.lmfThemePkg\\Shell\\Open\\Command", command},
      {".LMFWidget", "Lumifold.LMFWidget"},
      {"Lumifold.LMFWidget", "LumifoldWidgetInstallPackage"},
      {"Lumifold.LMFWidget\\DefaultIcon", dir + "res\\LMFWidget.ico"},
      {"Lumifold.LMFWidget\\Shell\\Open", "&Open"},
      {"Lumifold.LMFWidget\\Shell\\Open\\Command", command},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    EXPECT_EQ(Value("Software\\Classes\\" + r.key, nullptr), r.data);
  }
  host.Kill();
  RegDeleteKeyValueA(HKEY_CURRENT_USER, kRunKey, "Lumifold");
}

TEST(Registry, AutostartOffRemovesTheRunValueAndFindsNothingTheNextTime) {
  AppFolder app("registry-off");
  app.Write("config.ini", "[CONFIG]\r\nautostart=0\r\n");
  HKEY run = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &run, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(run, "Lumifold", 0, REG_SZ, reinterpret_cast<const BYTE*>("old"), 4);
  RegCloseKey(run);

  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    HostProcess host = StartAndSettle(app);
    EXPECT_EQ(Value(kRunKey, "Lumifold"), "<none>");
    MessageBoxInfo box;
    EXPECT_FALSE(host.WaitForMessageBox(box, 300)) << box.text;
    EXPECT_TRUE(host.Running());
  }
}

}  // namespace
}  // namespace lmf::e2e
