// Packages opened from the shell: the program started with a package's path,
// with and without a running host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/libzip/zip_libzip.h"
#include "tests/e2e/e2e_util.h"

namespace lmf::e2e {
namespace {

constexpr char kTitle[] = "Lumifold 1.2  (Build 511) ";

std::string Pack(const std::vector<ZipSource>& entries) {
  std::string bytes;
  EXPECT_TRUE(LibZip().Make(entries, 6, bytes));
  return bytes;
}

const std::vector<ZipSource> kWidget = {
    {"plugins/Boxed/", ""},
    {"plugins/Boxed/FRIMLET.ini", "[Info]\r\nName=Boxed\r\ndllName=boxed.dll\r\n"},
    {"plugins/Boxed/face.png", "png"},
};

// The box the process shows, checked and dismissed.
void ExpectBox(const HostProcess& process, const char* text) {
  MessageBoxInfo box;
  ASSERT_TRUE(process.WaitForMessageBox(box)) << text;
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.caption, kTitle);
  DismissMessageBox(box);
}

TEST(Packages, WidgetPackageGoesToTheRunningHost) {
  AppFolder app("pkg-widget-host");
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  app.Write("in\\boxed.lmfwidget", Pack(kWidget));

  HostProcess second = app.Start({app.Path("in\\boxed.lmfwidget")});
  // The host rescans and tells the user; the second copy shows nothing.
  ExpectBox(host, "Photo skin install succeed.");
  EXPECT_EQ(second.WaitExit(), 0);
  EXPECT_EQ(CountMainWindows(second.pid()), 0);
  EXPECT_EQ(app.Read("plugins\\Boxed\\face.png"), "png");
  EXPECT_TRUE(host.Running());
}

// A folder whose name the ANSI code page cannot spell (Greek letters under a
// Western-European one), as a user's profile folder may be: the host runs
// from the folder's short name, so its photos start, the application path it
// writes has no "?" in it, and packages install there.
TEST(Packages, AFolderNamedInAnotherScriptRunsFromItsShortName) {
  AppFolder app("pkg-greek");
  app.CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\clock.dll");
  app.Write("plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=Clock\r\ndllName=clock.dll\r\n");
  app.Write("Themes\\Default.lmfTheme", "[Info]\r\nNumberOfFrimlet=1\r\n\r\n[frimlet-0]\r\nWidgetIniPath=plugins\\Clock\\"
                                         "FRIMLET.ini\r\nName=Clock\r\ndllName=clock.dll\r\n");
  AppFolder outside("pkg-greek-in");
  outside.Write("boxed.LMFWidget", Pack(kWidget));

  // The folder takes its Greek name for the test and its own back after it,
  // once the hosts have ended.
  const std::string ansiDir = app.Dir().substr(0, app.Dir().size() - 1);
  const std::wstring wideDir = std::wstring(ansiDir.begin(), ansiDir.begin() + ansiDir.rfind('\\') + 1) +
                               L"\x03a6\x03c9\x03c4\x03cc-" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(MoveFileW(std::wstring(ansiDir.begin(), ansiDir.end()).c_str(), wideDir.c_str()));
  struct Back {
    std::wstring from, to;
    ~Back() { MoveFileW(from.c_str(), to.c_str()); }
  } back{wideDir, std::wstring(ansiDir.begin(), ansiDir.end())};
  char unspeakable[MAX_PATH] = {};
  BOOL lossy = FALSE;
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wideDir.c_str(), -1, unspeakable, sizeof unspeakable, nullptr,
                      &lossy);
  if (!lossy) GTEST_SKIP() << "this code page spells Greek letters";
  wchar_t shortDir[MAX_PATH] = {};
  ASSERT_GT(GetShortPathNameW(wideDir.c_str(), shortDir, MAX_PATH), 0u);
  std::string expected;
  for (const wchar_t* c = shortDir; *c; ++c) expected += static_cast<char>(*c);
  expected = Upper(expected) + "\\";

  auto start = [&](const std::wstring& args) {
    std::wstring line = L"\"" + wideDir + L"\\Lumifold.exe\"" + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, wideDir.c_str(), &si, &pi))
      return HostProcess();
    CloseHandle(pi.hThread);
    return HostProcess(pi.hProcess, pi.dwProcessId);
  };
  HostProcess host = start(L"");
  ASSERT_TRUE(host.Started());
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  EXPECT_TRUE(WaitFor([&] { return FindProcessWindow(host.pid(), "LmfTestWidget", false) != nullptr; }))
      << "the photo did not start";
  HKEY key = nullptr;
  char value[1024] = {};
  DWORD size = sizeof value - 1;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tarvenix\\Lumifold", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  RegQueryValueExA(key, "AppPath", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  EXPECT_EQ(std::string(value), expected);

  const std::string package = outside.Path("boxed.LMFWidget");
  HostProcess second = start(L" \"" + std::wstring(package.begin(), package.end()) + L"\"");
  ASSERT_TRUE(second.Started());
  ExpectBox(host, "Photo skin install succeed.");
  EXPECT_EQ(second.WaitExit(), 0);
  EXPECT_NE(GetFileAttributesW((wideDir + L"\\plugins\\Boxed\\face.png").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(host.Running());
}

TEST(Packages, WidgetPackageWithoutDescriptionShowsTheRunningHost) {
  AppFolder app("pkg-nodesc-host");
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  app.Write("in\\pics.LMFWidget", Pack({{"plugins/Pics/a.png", "a"}}));

  HostProcess second = app.Start({app.Path("in\\pics.LMFWidget")});
  ExpectBox(second, "Lumifold is running.");
  EXPECT_EQ(second.WaitExit(), 0);
  EXPECT_EQ(app.Read("plugins\\Pics\\a.png"), "a");
}

TEST(Packages, ThemePackageWithHostEndsAfterItsBox) {
  AppFolder app("pkg-theme-host");
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  app.Write("in\\t.lmfThemePkg", Pack({{"Themes/Beach.lmfTheme", "[Info]\r\n"}}));

  HostProcess second = app.Start({app.Path("in\\t.lmfThemePkg")});
  ExpectBox(second, "Install sccuess.");
  EXPECT_EQ(second.WaitExit(), 0);
  EXPECT_EQ(app.Read("Themes\\Beach.lmfTheme"), "[Info]\r\n");
  // The host was not told: it shows nothing.
  MessageBoxInfo none;
  EXPECT_FALSE(host.WaitForMessageBox(none, 300));
}

TEST(Packages, ThemePackageWithoutHostStartsWithThePreviousTheme) {
  AppFolder app("pkg-theme-nohost");
  app.Write("config.ini", "[CONFIG]\r\ncurThemeName=Old.lmfTheme\r\n");
  app.Write("in\\t.LMFTHEMEPKG", Pack({{"Themes/Beach.lmfTheme", "[Info]\r\n"}}));
  HostProcess first = app.Start({app.Path("in\\t.LMFTHEMEPKG")});
  ExpectBox(first, "Install sccuess.");
  ASSERT_NE(first.WaitForMainWindow(), nullptr);
  EXPECT_TRUE(app.Exists("Themes\\Beach.lmfTheme"));
  EXPECT_NE(app.Read("config.ini").find("curThemeName=Old.lmfTheme"), std::string::npos);
}

TEST(Packages, WidgetPackageWithoutHostInstallsSilentlyAndStarts) {
  AppFolder app("pkg-widget-nohost");
  app.Write("in\\boxed.LMFWidget", Pack(kWidget));
  HostProcess first = app.Start({app.Path("in\\boxed.LMFWidget")});
  ASSERT_NE(first.WaitForMainWindow(), nullptr);
  MessageBoxInfo none;
  EXPECT_FALSE(first.WaitForMessageBox(none, 300));
  EXPECT_TRUE(app.Exists("plugins\\Boxed\\FRIMLET.ini"));
}

TEST(Packages, TextFileNamedAsPackageIsAnUnpackError) {
  AppFolder app("pkg-unpack-error");
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  app.Write("in\\x.LMFWidget", "This is just a text file.\r\n");

  HostProcess second = app.Start({app.Path("in\\x.LMFWidget")});
  ExpectBox(second, "Unpack error.");
  EXPECT_EQ(second.WaitExit(), 0);
  EXPECT_EQ(CountMainWindows(second.pid()), 0);
  MessageBoxInfo none;
  EXPECT_FALSE(host.WaitForMessageBox(none, 300));  // the host is not told

  // Without a host, no host starts either.
  host.Kill();
  HostProcess alone = app.Start({app.Path("in\\x.LMFWidget")});
  ExpectBox(alone, "Unpack error.");
  EXPECT_EQ(alone.WaitExit(), 0);
  EXPECT_EQ(CountMainWindows(alone.pid()), 0);
}

TEST(Packages, PathTraversalLeavesNothingOutside) {
  AppFolder app("pkg-traversal");
  std::string parent = app.Dir().substr(0, app.Dir().rfind('\\', app.Dir().size() - 2) + 1);
  std::string outside = parent + "lmf-outside-" + std::to_string(GetCurrentProcessId()) + ".txt";
  std::string name = outside.substr(parent.size());
  std::string drive = "C:/lmf-e2e-" + name;
  app.Write("in\\evil.LMFWidget", Pack({{"../" + name, "x"},
                                         {"plugins/../../" + name, "x"},
                                         {"plugins\\..\\..\\" + name, "x"},
                                         {drive, "x"},
                                         {"plugins/Good/FRIMLET.ini:stream", "x"},
                                         {"plugins/Good/FRIMLET.ini", "[Info]\r\nName=Good\r\n"}}));
  HostProcess first = app.Start({app.Path("in\\evil.LMFWidget")});
  ASSERT_NE(first.WaitForMainWindow(), nullptr);
  EXPECT_TRUE(app.Exists("plugins\\Good\\FRIMLET.ini"));
  EXPECT_EQ(GetFileAttributesA(outside.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(("C:\\lmf-e2e-" + name).c_str()), INVALID_FILE_ATTRIBUTES);
  // Only the good entry's files and the folders the test made are there.
  EXPECT_EQ(GetFileAttributesA(app.Path("plugins\\Good\\FRIMLET.ini:stream").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Starts a program of the machine Wine runs on (e.g. "/bin/ln") with the
// arguments, each a Windows path turned into its Unix path when it starts
// with a drive; false when that is not possible (not under Wine).
bool RunUnix(const std::string& program, const std::vector<std::string>& args) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  const auto toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!toUnix) return false;
  std::string command = program;
  for (const std::string& arg : args) {
    std::string unix = arg;
    if (arg.size() > 2 && arg[1] == ':') {
      const std::wstring wide(arg.begin(), arg.end());
      char* converted = toUnix(wide.c_str());
      if (!converted) return false;
      unix = converted;
      HeapFree(GetProcessHeap(), 0, converted);
    }
    command += " \"" + unix + "\"";
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  // Wine cannot wait for a Unix program: the caller waits for its effect.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

// Makes `link` a symbolic link to `target` (a file, or a folder: a junction
// to the program): through the system where it makes one, else (Wine, whose
// call makes nothing) with the Unix ln of the machine.
bool MakeLink(const std::string& link, const std::string& target, bool folder) {
  CreateSymbolicLinkA(link.c_str(), target.c_str(), folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
  auto made = [&] { return GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES; };
  if (made()) return true;
  return RunUnix("/bin/ln", {"-s", target, link}) && WaitFor(made, 5000);
}

// Takes the link away, never what it leads to.
void RemoveLink(const std::string& link) {
  if (DeleteFileA(link.c_str()) || RemoveDirectoryA(link.c_str())) return;
  RunUnix("/bin/rm", {"-f", link});
  WaitFor([&] { return GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES; }, 5000);
}

// An entry whose target is itself a link (to a file elsewhere, or a
// junction in place of a folder) is skipped: what the link leads to stays as
// it was, the link stays a link, and the rest of the package is installed.
TEST(Packages, AnEntryWhoseTargetIsALinkIsSkipped) {
  AppFolder app("pkg-link-target");
  AppFolder elsewhere("pkg-link-elsewhere");
  elsewhere.Write("face.png", "elsewhere");
  elsewhere.Write("folder\\kept.txt", "kept");
  app.Write("plugins\\Linked\\FRIMLET.ini", "[Info]\r\nName=Old\r\n");
  ASSERT_TRUE(MakeLink(app.Path("plugins\\Linked\\face.png"), elsewhere.Path("face.png"), false));
  ASSERT_TRUE(MakeLink(app.Path("plugins\\Junction"), elsewhere.Path("folder"), true));
  app.Write("in\\linked.LMFWidget", Pack({{"plugins/Linked/FRIMLET.ini", "[Info]\r\nName=Linked\r\n"},
                                          {"plugins/Linked/face.png", "packaged"},
                                          {"plugins/Junction/", ""},
                                          {"plugins/Junction/x.png", "packaged"}}));
  HostProcess first = app.Start({app.Path("in\\linked.LMFWidget")});
  ASSERT_NE(first.WaitForMainWindow(), nullptr);
  first.Kill();
  EXPECT_EQ(app.Read("plugins\\Linked\\FRIMLET.ini"), "[Info]\r\nName=Linked\r\n");
  EXPECT_EQ(elsewhere.Read("face.png"), "elsewhere");
  EXPECT_EQ(app.Read("plugins\\Linked\\face.png"), "elsewhere");  // still the link
  EXPECT_FALSE(elsewhere.Exists("folder\\x.png"));
  EXPECT_EQ(elsewhere.Read("folder\\kept.txt"), "kept");
  RemoveLink(app.Path("plugins\\Linked\\face.png"));
  RemoveLink(app.Path("plugins\\Junction"));
}

TEST(Packages, ReadOnlyFileInTheWayIsReplaced) {
  AppFolder app("pkg-readonly");
  app.Write("plugins\\Boxed\\face.png", "old");
  SetFileAttributesA(app.Path("plugins\\Boxed\\face.png").c_str(), FILE_ATTRIBUTE_READONLY);
  app.Write("in\\boxed.LMFWidget", Pack(kWidget));
  HostProcess first = app.Start({app.Path("in\\boxed.LMFWidget")});
  ASSERT_NE(first.WaitForMainWindow(), nullptr);
  EXPECT_EQ(app.Read("plugins\\Boxed\\face.png"), "png");
  // Our writer stores no attributes: the file is a normal one now.
  EXPECT_FALSE(GetFileAttributesA(app.Path("plugins\\Boxed\\face.png").c_str()) & FILE_ATTRIBUTE_READONLY);
}

// Packages written by the ZIP tools users have (Info-ZIP to a file, to a pipe
// and with zip64 records, libarchive's bsdtar, 7-Zip, Java's jar, Python):
// each goes to the running host whole.
TEST(Packages, ArchivesOfCommonToolsInstall) {
  AppFolder app("pkg-tools");
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  const std::string fixtures = BuildDir() + "zip-fixtures\\";
  for (const char* name : {"infozip.zip", "infozip-pipe.zip", "infozip-zip64.zip", "bsdtar.zip", "7zip.zip",
                           "jar.zip", "stored.zip", "descriptors.zip", "zip64.zip"}) {
    SCOPED_TRACE(name);
    HANDLE f = CreateFileA((fixtures + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    std::string bytes(GetFileSize(f, nullptr), '\0');
    DWORD got = 0;
    ReadFile(f, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(f);
    ASSERT_EQ(got, bytes.size());
    SetFileAttributesA(app.Path("Res\\Dll\\clock.dll").c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(app.Path("Res\\Dll\\clock.dll").c_str());
    DeleteFileA(app.Path("plugins\\Clock\\FRIMLET.ini").c_str());
    app.Write(std::string("in\\") + name + ".LMFWidget", bytes);

    HostProcess second = app.Start({app.Path(std::string("in\\") + name + ".LMFWidget")});
    ExpectBox(host, "Photo skin install succeed.");
    EXPECT_EQ(second.WaitExit(), 0);
    EXPECT_EQ(app.Read("plugins\\Clock\\FRIMLET.ini"), "[Info]\r\nName=Clock\r\ndllName=clock.dll\r\n");
    EXPECT_EQ(app.Read("plugins\\Clock\\face.png").size(), 10240u);
    EXPECT_EQ(app.Read("Res\\Dll\\clock.dll").substr(0, 2), "MZ");
    EXPECT_EQ(app.Read("Res\\Dll\\clock.dll").size(), 6002u);
  }
}

// A package that cannot go in whole goes in not at all: the running photo's
// DLL cannot be replaced, so its new description is not left beside it, and
// the read-only and hidden files it replaced before it got to the DLL are
// read-only and hidden again.
TEST(Packages, APackageThatCannotReplaceALoadedDllChangesNothing) {
  AppFolder app("pkg-loaded-dll");
  app.CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\Clock.dll");
  const std::string ini = "[Info]\r\nName=Clock\r\ndllName=Clock.dll\r\n";
  app.Write("plugins\\Clock\\FRIMLET.ini", ini);
  app.Write("plugins\\Clock\\face.png", "old face");
  ASSERT_TRUE(SetFileAttributesA(app.Path("plugins\\Clock\\FRIMLET.ini").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesA(app.Path("plugins\\Clock\\face.png").c_str(), FILE_ATTRIBUTE_HIDDEN));
  app.Write("Themes\\Default.lmfTheme",
            "[Info]\r\nNumberOfFrimlet=1\r\n\r\n[frimlet-0]\r\nWidgetIniPath=plugins\\Clock\\FRIMLET.ini\r\n"
            "Name=Clock\r\ndllName=Clock.dll\r\n");
  const std::string dllBefore = app.Read("Res\\Dll\\Clock.dll");
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return FindProcessWindow(host.pid(), "LmfTestWidget", true) != nullptr; }));
  app.Write("in\\clock.LMFWidget", Pack({{"plugins/Clock/FRIMLET.ini", "[Info]\r\nName=Clock 2\r\ndllName=Clock.dll\r\n"},
                                          {"plugins/Clock/face.png", "new face"},
                                          {"plugins/Clock/New/face.png", "png"},
                                          {"Res/Dll/Clock.dll", "MZ new"}}));
  HostProcess second = app.Start({app.Path("in\\clock.LMFWidget")});
  ExpectBox(second, "Unpack error.");
  EXPECT_EQ(second.WaitExit(), 0);
  EXPECT_EQ(app.Read("plugins\\Clock\\FRIMLET.ini"), ini);
  EXPECT_EQ(app.Read("Res\\Dll\\Clock.dll"), dllBefore);
  EXPECT_EQ(app.Read("plugins\\Clock\\face.png"), "old face");
  EXPECT_EQ(GetFileAttributesA(app.Path("plugins\\Clock\\FRIMLET.ini").c_str()) &
                (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesA(app.Path("plugins\\Clock\\face.png").c_str()) &
                (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  EXPECT_FALSE(app.Exists("plugins\\Clock\\New\\face.png"));
  EXPECT_EQ(GetFileAttributesA(app.Path("plugins\\Clock\\New").c_str()), INVALID_FILE_ATTRIBUTES);
  WIN32_FIND_DATAA fd;
  for (const char* pattern : {"plugins\\Clock\\*~", "Res\\Dll\\*~"}) {
    HANDLE find = FindFirstFileA(app.Path(pattern).c_str(), &fd);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE) << fd.cFileName;  // no temporary file or copy left
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
  }
  EXPECT_TRUE(host.Running());
}

// The host installed a package at its own start and holds the install lock
// no longer: a copy opened with another package beside it installs, hands
// the news over and ends.
TEST(Packages, ACopyWithAPackageBesideAHostThatInstalledOneAtItsStartEnds) {
  AppFolder app("pkg-after-host-install");
  app.Write("in\\boxed.LMFWidget", Pack(kWidget));
  HostProcess host = app.Start({app.Path("in\\boxed.LMFWidget")});
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  EXPECT_EQ(app.Read("plugins\\Boxed\\face.png"), "png");
  app.Write("in\\other.LMFWidget", Pack({{"plugins/Other/FRIMLET.ini", "[Info]\r\nName=Other\r\ndllName=boxed.dll\r\n"},
                                          {"plugins/Other/face.png", "other"}}));
  HostProcess second = app.Start({app.Path("in\\other.LMFWidget")});
  ExpectBox(host, "Photo skin install succeed.");
  EXPECT_EQ(second.WaitExit(), 0);
  EXPECT_EQ(app.Read("plugins\\Other\\face.png"), "other");
  EXPECT_TRUE(host.Running());
}

// A start after a kill between two renames of an install (the description
// already the new one, the DLL still waiting under its temporary name)
// finishes the install before it reads plugins\, and the widget starts.
TEST(Packages, AStartFinishesAnInstallCutOffBetweenTwoRenames) {
  AppFolder app("pkg-cut-off");
  app.CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\Clock.dll");
  app.CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\Clock2.dll.new~");
  app.Write("plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=Clock 2\r\ndllName=Clock2.dll\r\n");
  app.Write("plugins\\Clock\\FRIMLET.ini.old~", "[Info]\r\nName=Clock\r\ndllName=Clock.dll\r\n");
  app.Write("install.journal~", "Phase=commit\r\nFile=00000080,00000080,plugins\\Clock\\FRIMLET.ini\r\n"
                                "File=00000080,FFFFFFFF,Res\\Dll\\Clock2.dll\r\n");
  app.Write("Themes\\Default.lmfTheme",
            "[Info]\r\nNumberOfFrimlet=1\r\n\r\n[frimlet-0]\r\nWidgetIniPath=plugins\\Clock\\FRIMLET.ini\r\n"
            "Name=Clock 2\r\ndllName=Clock2.dll\r\n");
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  EXPECT_TRUE(WaitFor([&] { return FindProcessWindow(host.pid(), "LmfTestWidget", true) != nullptr; }));
  EXPECT_TRUE(app.Exists("Res\\Dll\\Clock2.dll"));
  for (const char* left : {"install.journal~", "plugins\\Clock\\FRIMLET.ini.old~", "Res\\Dll\\Clock2.dll.new~"})
    EXPECT_FALSE(app.Exists(left)) << left;
}

}  // namespace
}  // namespace lmf::e2e
