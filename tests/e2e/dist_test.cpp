// What we ship, as a user meets it: the package maker's packages installed by
// the host, the setup (silent install, upgrade, uninstall with the host
// running) and the portable zip. The setup and the zip are the ones
// scripts/dist made for this build's machine (x86_64 here, i686 under 32-bit
// Wine).
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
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

// Runs a command line and waits for its end; its exit code, -1 on a timeout,
// -2 when it cannot be started (Wine now and then refuses a start for a
// moment: tried three times).
int RunWait(std::string cmd, int ms = 120000) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  for (int attempt = 1; !CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
       ++attempt) {
    std::fprintf(stderr, "cannot start %s (error %lu)\n", cmd.c_str(), GetLastError());
    if (attempt == 3) return -2;
    Sleep(500);
  }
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

// The photos of the first theme that setup or the zip brings (the demo theme
// of the samples, when the build made them): one visible window each, on top
// of the host's own, which are hidden.
void ExpectThemeShown(const std::string& dir, DWORD pid) {
  const std::string config = ReadAll(dir + "config.ini");
  const std::size_t at = config.find("curThemeName=");
  if (at == std::string::npos) return;  // a build without samples ships no theme
  const std::string theme = config.substr(at + 13, config.find_first_of("\r\n", at) - at - 13);
  const UINT photos = GetPrivateProfileIntA("Info", "NumberOfFrimlet", 0, (dir + "Themes\\" + theme).c_str());
  ASSERT_GT(photos, 0u) << theme;
  int visible = 0;
  EXPECT_TRUE(WaitFor([&] { return (visible = CountProcessWindows(pid, nullptr, true)) >= static_cast<int>(photos); },
                      20000))
      << visible << " of " << photos << " photos of " << theme << " shown";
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
  ExpectThemeShown(dir, host.pid());
  EXPECT_EQ(RegValue("Software\\Classes\\Lumifold.LMFWidget\\Shell\\Open\\Command", ""),
            "\"" + Upper(dir) + "Lumifold.exe\" \"%1\"");
  std::ofstream(dir + "Themes\\Mine.lmfTheme", std::ios::binary) << "[Info]\r\nNumberOfFrimlet=0\r\n";

  // Uninstalling while it runs ends it through its message loop (code 0).
  ASSERT_TRUE(Uninstall(dir, "/S"));
  EXPECT_EQ(host.WaitExit(20000), 0);
  for (const char* f : kProgramFiles) EXPECT_FALSE(FileThere(dir + f)) << f;
  EXPECT_FALSE(FileThere(shortcut));
  EXPECT_EQ(RegValue(kRunKey, "Lumifold"), "<none>");
  EXPECT_EQ(RegValue(kAppKey, "AppPath"), "<none>");
  for (const char* key : {"Lumifold.LMFWidget\\Shell\\Open\\Command", "Lumifold.lmfThemePkg\\Shell\\Open\\Command",
                          ".LMFWidget", ".lmfThemePkg"})
    EXPECT_EQ(RegValue(("Software\\Classes\\" + std::string(key)).c_str(), ""), "<none>") << key;
  EXPECT_EQ(ReadAll(dir + "Themes\\Mine.lmfTheme"), "[Info]\r\nNumberOfFrimlet=0\r\n");
  EXPECT_TRUE(FileThere(dir + "config.ini"));
  WIN32_FIND_DATAA f;
  HANDLE themes = FindFirstFileA((dir + "Themes\\*").c_str(), &f);
  if (themes != INVALID_HANDLE_VALUE) {
    do DeleteFileA((dir + "Themes\\" + f.cFileName).c_str());
    while (FindNextFileA(themes, &f));
    FindClose(themes);
  }
  DeleteFileA((dir + "config.ini").c_str());
  for (const char* folder : {"Themes", "package", ""}) RemoveDirectoryA((dir + folder).c_str());
  EXPECT_FALSE(FileThere(dir)) << Listing(dir);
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

void PutFile(const std::string& path, const std::string& data) {
  for (std::size_t slash = path.find('\\', 3); slash != std::string::npos; slash = path.find('\\', slash + 1))
    CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
  std::ofstream(path, std::ios::binary) << data;
}

// A folder chosen with /D= that already holds folders and settings of the
// same names: "Also remove my themes and settings" takes none of them.
TEST_F(Setup, RemovingUserDataTakesOnlyWhatSetupMade) {
  AppFolder scratch("setup-shared");
  const std::string dir = scratch.Path("Shared\\");
  const char* const theirs[] = {"Themes\\Theirs.lmfTheme", "plugins\\Theirs\\FRIMLET.ini", "Res\\theirs.png",
                                "package\\theirs.lmfThemePkg", "config.ini"};
  for (const char* f : theirs) PutFile(dir + f, "theirs");
  ASSERT_EQ(RunWait("\"" + setup_ + "\" /S /NOLOGON /D=" + dir.substr(0, dir.size() - 1)), 0);
  ASSERT_TRUE(FileThere(dir + "Lumifold.exe"));
  ASSERT_TRUE(Uninstall(dir, "/S /REMOVEUSERDATA"));
  for (const char* f : theirs) EXPECT_TRUE(FileThere(dir + f)) << f << "\n" << Listing(dir);
  EXPECT_FALSE(FileThere(dir + "Lumifold.exe"));
  EXPECT_FALSE(FileThere(dir + "uninstall.ini"));
}

// Without "Also remove my themes and settings" the widgets the user installed
// stay, and a portable copy's log-on value is another installation's.
TEST_F(Setup, UninstallKeepsInstalledWidgetsAndAnotherCopysLogOnValue) {
  AppFolder scratch("setup-keeps");
  const std::string dir = scratch.Path("Lumifold\\");
  ASSERT_EQ(RunWait("\"" + setup_ + "\" /S /D=" + dir.substr(0, dir.size() - 1)), 0);
  ASSERT_EQ(RegValue(kRunKey, "Lumifold"), dir + "Lumifold.exe");
  PutFile(dir + "plugins\\Mine\\FRIMLET.ini", "[Info]\r\nName=Mine\r\ndllName=mine.dll\r\n");
  PutFile(dir + "Res\\Dll\\mine.dll", "dll");
  const std::string portable = "C:\\PORTABLE\\LUMIFOLD\\Lumifold.exe";
  HKEY run = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &run, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(run, "Lumifold", 0, REG_SZ, reinterpret_cast<const BYTE*>(portable.c_str()),
                 static_cast<DWORD>(portable.size() + 1));
  ASSERT_TRUE(Uninstall(dir, "/S"));
  EXPECT_EQ(RegValue(kRunKey, "Lumifold"), portable);
  RegDeleteValueA(run, "Lumifold");
  RegCloseKey(run);
  EXPECT_TRUE(FileThere(dir + "plugins\\Mine\\FRIMLET.ini"));
  EXPECT_TRUE(FileThere(dir + "Res\\Dll\\mine.dll"));
  EXPECT_FALSE(FileThere(dir + "Lumifold.exe"));
}

// "class: caption" of each top-level window of the process, one a line.
struct TopWindowSearch {
  DWORD pid;
  std::string out;
};

BOOL CALLBACK DescribeTopWindow(HWND wnd, LPARAM lp) {
  auto* s = reinterpret_cast<TopWindowSearch*>(lp);
  DWORD owner = 0;
  GetWindowThreadProcessId(wnd, &owner);
  if (owner != s->pid) return TRUE;
  char cls[256] = {}, caption[256] = {};
  GetClassNameA(wnd, cls, sizeof cls);
  GetWindowTextA(wnd, caption, sizeof caption);
  s->out += std::string(cls) + ": " + caption + (IsWindowVisible(wnd) ? " (visible)" : "") + "\n";
  return TRUE;
}

std::string TopWindows(DWORD pid) {
  TopWindowSearch search{pid, ""};
  EnumWindows(DescribeTopWindow, reinterpret_cast<LPARAM>(&search));
  return search.out;
}

// The setup's and the uninstaller's own windows, as a user goes through them.
class Wizard {
 public:
  // The top-level dialog with that caption, once it shows. The wizard puts
  // each page's subtitle after it (a blank on most pages).
  bool Open(const char* caption) {
    return WaitFor(
        [&] {
          for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", nullptr); w;
               w = FindWindowExA(nullptr, w, "#32770", nullptr)) {
            char text[256] = {};
            GetWindowTextA(w, text, sizeof text);
            std::string t = text;
            while (!t.empty() && t.back() == ' ') t.pop_back();
            if (t == caption && IsWindowVisible(w)) {
              wnd_ = w;
              return true;
            }
          }
          return false;
        },
        30000);
  }
  // A check box of the current page, once it shows.
  HWND CheckBox(const char* caption) {
    HWND box = nullptr;
    WaitFor([&] { return (box = FindChild(wnd_, "Button", caption)) != nullptr && IsWindowVisible(box); }, 20000);
    return box;
  }
  // "Next", "Install", "Uninstall", "Finish", "Close": the button the Enter key presses, once enabled.
  bool Next() {
    HWND button = GetDlgItem(wnd_, IDOK);
    if (!WaitFor([&] { return button && IsWindowEnabled(button); }, 60000)) return false;
    return PostMessageA(wnd_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(button)) != 0;
  }

 private:
  HWND wnd_ = nullptr;
};

bool Checked(HWND box) { return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void Click(HWND box) { SendMessageA(box, BM_CLICK, 0, 0); }

TEST_F(Setup, TheWindowsAskForLogOnStartAndTheUserData) {
  AppFolder scratch("setup-windows");
  const std::string dir = scratch.Path("Lumifold\\");
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string cmd = "\"" + setup_ + "\" /D=" + dir.substr(0, dir.size() - 1);
  ASSERT_TRUE(CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  CloseHandle(pi.hThread);
  HostProcess setup(pi.hProcess, pi.dwProcessId);
  Wizard w;
  ASSERT_TRUE(w.Open("Lumifold Setup")) << TopWindows(setup.pid());
  ASSERT_TRUE(w.Next());  // the folder
  HWND logOn = w.CheckBox("Start Lumifold when I log on");
  ASSERT_NE(logOn, nullptr);
  EXPECT_TRUE(Checked(logOn));
  Click(logOn);
  ASSERT_TRUE(w.Next());  // install
  HWND run = w.CheckBox("Run Lumifold");
  ASSERT_NE(run, nullptr);
  EXPECT_TRUE(Checked(run));
  Click(run);
  ASSERT_TRUE(w.Next());  // finish
  ASSERT_EQ(setup.WaitExit(30000), 0);
  EXPECT_NE(ReadAll(dir + "config.ini").find("autostart=0"), std::string::npos);
  EXPECT_EQ(RegValue(kRunKey, "Lumifold"), "<none>");
  EXPECT_EQ(FindHostWindow(), nullptr);

  ASSERT_EQ(RunWait("\"" + dir + "uninstall.exe\""), 0);  // hands over to its copy and returns
  Wizard u;
  ASSERT_TRUE(u.Open("Lumifold Uninstall"));
  ASSERT_TRUE(u.Next());  // confirm
  HWND userData = u.CheckBox("Also remove my themes and settings");
  ASSERT_NE(userData, nullptr);
  EXPECT_FALSE(Checked(userData));
  Click(userData);
  ASSERT_TRUE(u.Next());  // uninstall
  ASSERT_TRUE(WaitFor([] { return !KeyThere(HKEY_CURRENT_USER, kUninstallKey); }, 60000));
  ASSERT_TRUE(u.Next());  // close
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
  ExpectThemeShown(dir, host.pid());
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

// The Windows lmfpack (CNG) checks a catalogue that the native lmfpack
// (libcrypto) signed, and makes and checks one of its own: both systems'
// cryptography agree on keys, signatures and their text.
TEST(Lmfpack, CatalogueSignaturesAgreeWithTheNativeBuild) {
  AppFolder app("lmfpack-catalogue");
  const std::string fixtures = WinPath(LMF_FIXTURES_DIR) + "\\catalogue\\";
  const std::string lmfpack = "\"" + BuildDir() + "lmfpack.exe\" ";
  app.Write("catalogue.json", ReadAll(fixtures + "signed\\catalogue.json"));
  app.Write("catalogue.json.sig", ReadAll(fixtures + "signed\\catalogue.json.sig"));
  const std::string json = "\"" + app.Path("catalogue.json") + "\"";
  const std::string demoPub = " --key \"" + fixtures + "demo.key.pub\"";
  EXPECT_EQ(RunWait(lmfpack + "verify " + json + demoPub), 0);
  std::string tampered = app.Read("catalogue.json");
  tampered[tampered.find("\"name\": \"") + 9] ^= 1;
  app.Write("catalogue.json", tampered);
  EXPECT_EQ(RunWait(lmfpack + "verify " + json + demoPub), 2);

  // Keys, a catalogue and a signature made here with CNG.
  app.Write("src\\Boxed\\FRIMLET.ini", "[Info]\r\nName=Boxed\r\nAuthor=Ann\r\nVersion=7\r\ndllName=boxed.dll\r\n");
  app.Write("src\\Boxed\\Icon_32.png", "png");
  ASSERT_TRUE(CreateDirectoryA(app.Path("pkgs").c_str(), nullptr));
  ASSERT_EQ(RunWait(lmfpack + "widget \"" + app.Path("src\\Boxed") + "\" -o \"" + app.Path("pkgs\\Boxed.LMFWidget") + "\""), 0);
  ASSERT_EQ(RunWait(lmfpack + "keygen -o \"" + app.Path("pub") + "\""), 0);
  ASSERT_EQ(RunWait(lmfpack + "catalogue \"" + app.Path("pkgs") + "\" --base-url https://example.org/w -o " + json), 0);
  ASSERT_EQ(RunWait(lmfpack + "sign " + json + " --key \"" + app.Path("pub") + "\""), 0);
  EXPECT_EQ(RunWait(lmfpack + "verify " + json + " --key \"" + app.Path("pub.pub") + "\""), 0);
  EXPECT_EQ(RunWait(lmfpack + "verify " + json + demoPub), 2);
  // The demo key signs here too, and what it signs holds.
  ASSERT_EQ(RunWait(lmfpack + "sign " + json + " --key \"" + fixtures + "demo.key\""), 0);
  EXPECT_EQ(RunWait(lmfpack + "verify " + json + demoPub), 0);
  EXPECT_EQ(app.Read("catalogue.json.sig").size(), 89u);
}

}  // namespace
}  // namespace lmf::e2e
