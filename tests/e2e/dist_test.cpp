// What we ship, as a user meets it: the package maker's packages installed by
// the host, the setup (silent install, upgrade, uninstall with the host
// running) and the portable zip. The setup and the zip are the ones
// scripts/dist made for this build's machine (x86_64 here, i686 under 32-bit
// Wine).
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "adapters/libzip/zip_libzip.h"
#include "tests/e2e/e2e_util.h"

namespace lmf::e2e {
namespace {

constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumifold";
constexpr char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kAppKey[] = "Software\\Tarvenix\\Lumifold";
#ifdef _WIN64
constexpr char kSuffix[] = "-x64";
#else
constexpr char kSuffix[] = "";
#endif

std::string Dist(const std::string& kind) {
  return WinPath(LMF_DIST_DIR) + "\\Lumifold-" LMF_VERSION + kSuffix + "-" + kind;
}

bool FileThere(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A value as text (REG_SZ) or decimal (REG_DWORD); "<none>" when missing.
std::string RegValue(const char* key, const char* name, HKEY root = HKEY_CURRENT_USER) {
  HKEY k;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return "<none>";
  char data[2048] = {};
  DWORD type = 0, size = sizeof data - 1;
  LONG rc = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS) return "<none>";
  if (type == REG_DWORD) return std::to_string(*reinterpret_cast<DWORD*>(data));
  return data;
}

bool KeyThere(HKEY root, const std::string& key) {
  HKEY k;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// Runs a command line and waits for its end; its exit code, -1 on a timeout.
int RunWait(std::string cmd, int ms = 120000) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -2;
  CloseHandle(pi.hThread);
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

HostProcess StartExe(const std::string& exe) {
  std::string cmd = "\"" + exe + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return HostProcess();
  CloseHandle(pi.hThread);
  return HostProcess(pi.hProcess, pi.dwProcessId);
}

// A text of the file's version resource (US English, Windows Latin 1).
std::string VersionText(const std::string& file, const char* name) {
  DWORD ignored = 0, size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
  std::string info(size, '\0');
  if (!size || !GetFileVersionInfoA(file.c_str(), 0, size, &info[0])) return "<none>";
  char* text = nullptr;
  UINT length = 0;
  std::string path = std::string("\\StringFileInfo\\040904E4\\") + name;
  if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&text), &length) || !text) return "<none>";
  return text;
}

// Every file and folder below `dir`, one a line.
std::string Listing(const std::string& dir) {
  std::string out;
  WIN32_FIND_DATAA f;
  HANDLE h = FindFirstFileA((dir + "*").c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    std::string name = f.cFileName;
    if (name == "." || name == "..") continue;
    out += dir + name + "\n";
    if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) out += Listing(dir + name + "\\");
  } while (FindNextFileA(h, &f));
  FindClose(h);
  return out;
}

std::string KnownFolder(int csidl) {
  char path[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, csidl, nullptr, 0, path);
  return path;
}

// The uninstaller copies itself away and returns at once; it is done when
// its own file is gone.
bool Uninstall(const std::string& dir, const std::string& args) {
  const std::string command = RegValue(kUninstallKey, "UninstallString");
  if (command != "\"" + dir + "uninstall.exe\"") return false;
  if (RunWait(command + " " + args) != 0) return false;
  return WaitFor([&] { return !FileThere(dir + "uninstall.exe") && !KeyThere(HKEY_CURRENT_USER, kUninstallKey); },
                 60000);
}

// What setup always puts in place.
const char* const kProgramFiles[] = {"Lumifold.exe", "uninstall.exe", "Res\\systray.ico", "Res\\Icon_32.png",
                                     "Res\\LMFWidget.ico", "Res\\lmfThemePkg.ico"};

class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_ = Dist("setup.exe");
    if (!FileThere(setup_)) GTEST_SKIP() << setup_ << " is missing: scripts/dist makes it";
    ASSERT_FALSE(FindHostWindow()) << "a host of another test still runs";
  }
  std::string setup_;
};

TEST_F(Setup, SilentInstallStartsAndUninstallEndsTheRunningHostAndKeepsUserData) {
  const std::string dir = KnownFolder(CSIDL_LOCAL_APPDATA) + "\\Programs\\Lumifold\\";
  ASSERT_EQ(RunWait("\"" + setup_ + "\" /S"), 0);
  for (const char* f : kProgramFiles) EXPECT_TRUE(FileThere(dir + f)) << f;
  const std::string shortcut = KnownFolder(CSIDL_PROGRAMS) + "\\Lumifold.lnk";
  EXPECT_TRUE(FileThere(shortcut));
  EXPECT_NE(ReadAll(dir + "config.ini").find("autostart=1"), std::string::npos);

  const std::string exe = dir + "Lumifold.exe";
  EXPECT_EQ(RegValue(kUninstallKey, "DisplayName"), "Lumifold");
  EXPECT_EQ(RegValue(kUninstallKey, "DisplayVersion"), LMF_VERSION);
  EXPECT_EQ(RegValue(kUninstallKey, "Publisher"), "Tarvenix");
  EXPECT_EQ(RegValue(kUninstallKey, "DisplayIcon"), exe + ",0");
  EXPECT_EQ(RegValue(kUninstallKey, "UninstallString"), "\"" + dir + "uninstall.exe\"");
  EXPECT_EQ(RegValue(kUninstallKey, "QuietUninstallString"), "\"" + dir + "uninstall.exe\" /S");
  EXPECT_EQ(RegValue(kUninstallKey, "InstallLocation"), dir.substr(0, dir.size() - 1));
  EXPECT_GT(std::stoul(RegValue(kUninstallKey, "EstimatedSize")), 100u);  // kB: the program alone is larger
  EXPECT_EQ(RegValue(kUninstallKey, "NoModify"), "1");
  EXPECT_EQ(RegValue(kUninstallKey, "NoRepair"), "1");
  EXPECT_EQ(RegValue(kRunKey, "Lumifold"), exe);
  EXPECT_EQ(VersionText(exe, "FileVersion"), LMF_VERSION);
  EXPECT_EQ(VersionText(exe, "ProductVersion"), LMF_VERSION);

  // The host starts from there and registers itself; the user makes a theme.
  HostProcess host = StartExe(exe);
  ASSERT_TRUE(HostAnswers(host.WaitForMainWindow()));  // its start, registry included, is done
  EXPECT_EQ(RegValue(kAppKey, "AppPath"), Upper(dir));
  EXPECT_EQ(RegValue(kRunKey, "Lumifold"), Upper(dir) + "Lumifold.exe");
  std::ofstream(dir + "Themes\\Mine.lmfTheme", std::ios::binary) << "[Info]\r\nNumberOfFrimlet=0\r\n";

  // Uninstalling while it runs ends it through its message loop (code 0).
  ASSERT_TRUE(Uninstall(dir, "/S"));
  EXPECT_EQ(host.WaitExit(20000), 0);
  for (const char* f : kProgramFiles) EXPECT_FALSE(FileThere(dir + f)) << f;
  EXPECT_FALSE(FileThere(shortcut));
  EXPECT_EQ(RegValue(kRunKey, "Lumifold"), "<none>");
  EXPECT_EQ(RegValue(kAppKey, "AppPath"), "<none>");
  for (const char* type : {"Lumifold.LMFWidget", "Lumifold.lmfThemePkg"})
    EXPECT_NE(RegValue((std::string(type) + "\\Shell\\Open\\Command").c_str(), "", HKEY_CLASSES_ROOT),
              "\"" + exe + "\" \"%1\"")
        << type;
  EXPECT_EQ(ReadAll(dir + "Themes\\Mine.lmfTheme"), "[Info]\r\nNumberOfFrimlet=0\r\n");
  EXPECT_TRUE(FileThere(dir + "config.ini"));
  DeleteFileA((dir + "Themes\\Mine.lmfTheme").c_str());
  DeleteFileA((dir + "config.ini").c_str());
}

TEST_F(Setup, UpgradeOverARunningHostKeepsUserDataAndStartsItAgain) {
  AppFolder scratch("setup-upgrade");
  const std::string dir = scratch.Path("Lumifold\\");
  ASSERT_EQ(RunWait("\"" + setup_ + "\" /S /D=" + dir.substr(0, dir.size() - 1)), 0);
  ASSERT_TRUE(FileThere(dir + "Lumifold.exe"));
  // The user turns log-on start off and makes a theme of their own.
  std::ofstream(dir + "config.ini", std::ios::binary) << "[CONFIG]\r\nautostart=0\r\n\r\n[Mine]\r\nkept=1\r\n";
  std::ofstream(dir + "Themes\\Mine.lmfTheme", std::ios::binary) << "[Info]\r\nNumberOfFrimlet=0\r\n";
  HostProcess host = StartExe(dir + "Lumifold.exe");
  ASSERT_TRUE(HostAnswers(host.WaitForMainWindow()));
  EXPECT_EQ(RegValue(kRunKey, "Lumifold"), "<none>");

  ASSERT_EQ(RunWait("\"" + setup_ + "\" /S"), 0);  // found where it is installed
  EXPECT_EQ(host.WaitExit(20000), 0);
  EXPECT_EQ(RegValue(kUninstallKey, "InstallLocation"), dir.substr(0, dir.size() - 1));
  EXPECT_TRUE(WaitFor([] { return FindHostWindow() != nullptr; }, 20000)) << "the host was not started again";
  EXPECT_TRUE(HostAnswers(FindHostWindow()));
  EXPECT_EQ(ReadAll(dir + "Themes\\Mine.lmfTheme"), "[Info]\r\nNumberOfFrimlet=0\r\n");
  const std::string config = ReadAll(dir + "config.ini");
  EXPECT_NE(config.find("autostart=0"), std::string::npos) << config;
  EXPECT_NE(config.find("[Mine]\r\nkept=1"), std::string::npos) << config;
  EXPECT_EQ(RegValue(kRunKey, "Lumifold"), "<none>");

  // Asked to, the uninstaller takes the user's data as well: nothing is left.
  ASSERT_TRUE(Uninstall(dir, "/S /REMOVEUSERDATA"));
  EXPECT_TRUE(WaitFor([] { return FindHostWindow() == nullptr; }, 20000));
  EXPECT_FALSE(FileThere(dir)) << Listing(dir);
}

TEST(Portable, UnpackedAnywhereItRuns) {
  const std::string zip = Dist("portable.zip");
  if (!FileThere(zip)) GTEST_SKIP() << zip << " is missing: scripts/dist makes it";
  AppFolder scratch("portable");
  auto archive = LibZip().Open(ReadAll(zip));
  ASSERT_TRUE(archive);
  std::string data;
  for (size_t i = 0; i < archive->Entries().size(); ++i) {
    std::string name = archive->Entries()[i].name;
    for (char& c : name)
      if (c == '/') c = '\\';
    if (name.back() == '\\') continue;
    ASSERT_TRUE(archive->Extract(i, data));
    scratch.Write("unpacked\\" + name, data);
  }
  const std::string dir = scratch.Path("unpacked\\Lumifold\\");
  HostProcess host = StartExe(dir + "Lumifold.exe");
  ASSERT_TRUE(HostAnswers(host.WaitForMainWindow()));
  EXPECT_EQ(RegValue(kAppKey, "AppPath"), Upper(dir));
  host.Kill();
  // Its log-on value would outlive the scratch folder.
  if (RegValue(kRunKey, "Lumifold") == Upper(dir) + "Lumifold.exe") RegDeleteKeyValueA(HKEY_CURRENT_USER, kRunKey, "Lumifold");
}

// A widget made with lmfpack (the build's own Windows console program)
// installs through the host and is offered in "Add Photo".
TEST(Lmfpack, PackageItMakesInstallsAndAppearsInAddPhoto) {
  AppFolder app("lmfpack-e2e");
  app.CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\Clock.dll");
  app.Write("plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=Clock\r\ndllName=Clock.dll\r\n");
  app.Write("Themes\\Default.lmfTheme",
            "[Info]\r\nNumberOfFrimlet=1\r\n\r\n[frimlet-0]\r\nWidgetIniPath=plugins\\Clock\\FRIMLET.ini\r\n"
            "Name=Clock\r\ndllName=Clock.dll\r\n");
  app.Write("src\\Boxed\\FRIMLET.ini", "[Info]\r\nName=Boxed\r\nAuthor=Ann\r\ndllName=boxed.dll\r\n");
  app.Write("src\\Boxed\\Icon_32.png", "png");
  std::string cmd = "\"" + BuildDir() + "lmfpack.exe\" widget \"" + app.Path("src\\Boxed") + "\" --dll \"" +
                    BuildDir() + "test-widgets\\test_widget.dll\" -o \"" + app.Path("Boxed.LMFWidget") + "\"";
#ifdef _WIN64
  // The 32-bit host is the default; the 64-bit DLL is refused for it.
  EXPECT_EQ(RunWait(cmd), 2);
  EXPECT_FALSE(app.Exists("Boxed.LMFWidget"));
  cmd += " --host x64";
#endif
  ASSERT_EQ(RunWait(cmd), 0);
  ASSERT_EQ(RunWait("\"" + BuildDir() + "lmfpack.exe\" check \"" + app.Path("Boxed.LMFWidget") + "\""), 0);

  HostProcess host = app.Start({app.Path("Boxed.LMFWidget")});
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  EXPECT_EQ(app.Read("plugins\\Boxed\\Icon_32.png"), "png");
  ASSERT_TRUE(WaitFor([&] { return !CallsNamed(ReadWidgetLog(app, "Res\\Dll\\Clock.log"), "InitPlugin").empty(); }));
  TrayMouse(host.pid(), WM_RBUTTONDOWN);
  std::vector<std::string> menu = OpenMenuOutline(app, host.pid(), {"Clock"});
  EXPECT_NE(std::find(menu.begin(), menu.end(), "  Boxed"), menu.end()) << ::testing::PrintToString(menu);
  Press({VK_ESCAPE});
}

}  // namespace
}  // namespace lmf::e2e
