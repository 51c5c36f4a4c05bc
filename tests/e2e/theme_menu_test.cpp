// The theme commands as a user reaches them: through the tray menu's "Themes"
// submenu of the real host, its real dialogs and message boxes, and the files
// they leave behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "adapters/libzip/zip_libzip.h"
#include "tests/e2e/e2e_util.h"

namespace lmf::e2e {
namespace {

constexpr char kTitle[] = "Lumifold 1.2  (Build 511) ";
// The box for a name with a character a file name cannot hold.
constexpr wchar_t kForbiddenText[] = L"Please retry,Do not use these words\xFF1A\r \\ / : * ? \" < > | ";

// The theme text running the photos named, one section each.
std::string ThemeOf(const std::vector<std::string>& photos) {
  std::string theme = "[Info]\r\nAuthor=Tester\r\nGlimraVersion=7\r\nNumberOfFrimlet=" + std::to_string(photos.size()) +
                      "\r\n\r\n";
  for (size_t i = 0; i < photos.size(); ++i)
    theme += "[frimlet-" + std::to_string(i) + "]\r\nWidgetIniPath=plugins\\" + photos[i] + "\\FRIMLET.ini\r\nName=" +
             photos[i] + "\r\ndllName=" + photos[i] + ".dll\r\n\r\n";
  return theme;
}

// The entry names of the archive `archive`; none when it is no ZIP.
std::vector<std::string> EntryNames(const std::string& archive) {
  std::vector<std::string> names;
  if (auto zip = LibZip().Open(archive))
    for (auto& e : zip->Entries()) names.push_back(e.name);
  return names;
}

// An application folder with the test widget installed as "Clock" and
// "Frame"; Default.lmfTheme, the current theme, runs one Clock, and
// Garden.lmfTheme runs two Frames.
class ThemeApp : public AppFolder {
 public:
  explicit ThemeApp(const std::string& name) : AppFolder(name) {
    for (const char* widget : {"Clock", "Frame"}) {
      const std::string dll = std::string(widget) + ".dll";
      CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\" + dll);
      Write("plugins\\" + std::string(widget) + "\\FRIMLET.ini",
            "[Info]\r\nName=" + std::string(widget) + "\r\nAuthor=Tester\r\ndllName=" + dll + "\r\n");
    }
    Write("Themes\\Default.lmfTheme", ThemeOf({"Clock"}));
    Write("Themes\\Garden.lmfTheme", ThemeOf({"Frame", "Frame"}));
    Write("config.ini", "[CONFIG]\r\ncurThemeName=Default.lmfTheme\r\n");
  }
  std::vector<WidgetCall> Calls(const std::string& widget, const std::string& call) const {
    return CallsNamed(ReadWidgetLog(*this, "Res\\Dll\\" + widget + ".log"), call);
  }
  bool WaitForCalls(const std::string& widget, const std::string& call, size_t count) const {
    return WaitFor([&] { return Calls(widget, call).size() >= count; });
  }
  bool ConfigNames(const std::string& theme) const {
    return WaitFor([&] { return Read("config.ini").find("curThemeName=" + theme + "\r\n") != std::string::npos; });
  }
};

// The host started on the app, its first photo running.
HostProcess StartHost(const ThemeApp& app, const std::string& firstWidget = "Clock") {
  HostProcess host = app.Start();
  EXPECT_NE(host.WaitForMainWindow(), nullptr);
  EXPECT_TRUE(app.WaitForCalls(firstWidget, "InitPlugin", 1));
  return host;
}

// The message box of `process`, its Unicode text read and the box closed.
std::wstring BoxText(const HostProcess& process) {
  MessageBoxInfo box;
  if (!process.WaitForMessageBox(box)) return L"no box";
  EXPECT_EQ(box.caption, kTitle);
  std::wstring text = box.textW;
  DismissMessageBox(box);
  return text;
}

// A widget of its own folder, running on the Clock's DLL.
const std::vector<ZipSource> kBoxedWidget = {
    {"plugins/Boxed/FRIMLET.ini", "[Info]\r\nName=Boxed\r\ndllName=Clock.dll\r\n"}};

// Opens a package of `entries` named `file` as the shell does: a second copy
// of the program started with its path.
HostProcess OpenPackage(const ThemeApp& app, const std::string& file, const std::vector<ZipSource>& entries) {
  std::string bytes;
  EXPECT_TRUE(LibZip().Make(entries, 6, bytes));
  app.Write("in\\" + file, bytes);
  return app.Start({app.Path("in\\" + file)});
}

// The items of the Themes submenu, from an outline of the whole menu.
std::vector<std::string> ThemesSubmenu(const std::vector<std::string>& outline) {
  std::vector<std::string> items;
  auto it = std::find(outline.begin(), outline.end(), "Themes");
  if (it == outline.end()) return items;
  for (++it; it != outline.end() && it->rfind("  ", 0) == 0; ++it) items.push_back(it->substr(2));
  return items;
}

// Closes the open menu and waits until it is gone.
void CloseMenu(const HostProcess& host) {
  Press({VK_ESCAPE});
  EXPECT_TRUE(WaitFor([&] { return FindProcessWindow(host.pid(), "#32768", true) == nullptr; }));
}

// The Themes submenu's commands by position.
constexpr int kOpen = 0, kSave = 1, kNew = 2, kMakePackage = 3, kManage = 4;

// In the open tray menu, walks into the Themes submenu (its first item,
// "Open..." chosen), then down to the item at `item`, separators not counted.
void WalkToThemesItem(int item) {
  // Add Photo, Manage Photos..., Show case, Themes; into it.
  Press({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT});
  for (int i = 0; i < item; ++i) Press({VK_DOWN});
}

// Opens the tray menu and walks to the Themes submenu's item at `item`.
void IntoThemes(const HostProcess& host, int item) {
  TrayMouse(host.pid(), WM_RBUTTONDOWN);
  ASSERT_NE(WaitForPopupMenu(host.pid()), nullptr);
  WalkToThemesItem(item);
}

// Picks the theme item `caption` of the Themes submenu, after reading the
// menu to know where the directory listing put it. The submenu's items as
// they were read.
std::vector<std::string> PickThemeItem(const ThemeApp& app, const HostProcess& host,
                                       const std::vector<std::string>& widgets, const std::string& caption,
                                       const std::function<void()>& whileOpen = nullptr) {
  TrayMouse(host.pid(), WM_RBUTTONDOWN);
  auto themes = ThemesSubmenu(OpenMenuOutline(app, host.pid(), widgets));
  auto it = std::find_if(themes.begin(), themes.end(), [&](const std::string& s) { return s.rfind(caption, 0) == 0; });
  if (it == themes.end()) {
    CloseMenu(host);
    ADD_FAILURE() << caption << " not listed";
    return themes;
  }
  if (whileOpen) whileOpen();
  WalkToThemesItem(static_cast<int>(std::count_if(themes.begin(), it, [](const std::string& s) { return s != "-"; })));
  Press({VK_RETURN});
  return themes;
}

TEST(ThemesMenu, ListsTheCommandsAndEveryThemeFileCheckingOnlyTheCurrentOne) {
  ThemeApp app("themes-list");
  app.Write("Themes\\Holiday.LMFTHEME.txt", "not a theme");
  app.Write("Themes\\Folder.lmfTheme\\inside.txt", "a folder counts too");
  HostProcess host = StartHost(app);
  TrayMouse(host.pid(), WM_RBUTTONDOWN);
  auto themes = ThemesSubmenu(OpenMenuOutline(app, host.pid(), {"Clock"}));
  CloseMenu(host);
  ASSERT_GE(themes.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(themes.begin(), themes.begin() + 6),
            (std::vector<std::string>{"Open...", "Save", "New", "Make package", "Manage Themes", "-"}));
  std::vector<std::string> files(themes.begin() + 6, themes.end());
  std::sort(files.begin(), files.end());  // listing order is the file system's
  EXPECT_EQ(files, (std::vector<std::string>{"Default.lmfTheme [x]", "Folder.lmfTheme", "Garden.lmfTheme"}));
}

TEST(ThemesMenu, TheCheckMarkComparesWithCase) {
  ThemeApp app("themes-case");
  app.Write("config.ini", "[CONFIG]\r\ncurThemeName=default.lmfTheme\r\n");
  HostProcess host = StartHost(app);  // the file system finds default as Default
  TrayMouse(host.pid(), WM_RBUTTONDOWN);
  auto themes = ThemesSubmenu(OpenMenuOutline(app, host.pid(), {"Clock"}));
  CloseMenu(host);
  ASSERT_EQ(themes.size(), 8u);
  std::vector<std::string> files(themes.begin() + 6, themes.end());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Default.lmfTheme", "Garden.lmfTheme"}));
}

TEST(ThemesMenu, AThemeItemFadesAndStopsThePhotosAndStartsTheOtherTheme) {
  ThemeApp app("themes-item");
  HostProcess host = StartHost(app);
  PickThemeItem(app, host, {"Clock"}, "Garden.lmfTheme");
  ASSERT_TRUE(app.WaitForCalls("Frame", "InitPlugin", 2));
  auto fades = app.Calls("Clock", "AlphaOutPlugin");
  ASSERT_EQ(fades.size(), 1u);
  EXPECT_EQ(fades[0].args["Level"], "255");
  ASSERT_EQ(app.Calls("Clock", "ExitPlugin").size(), 1u);
  // The fade comes before the stop.
  auto log = ReadWidgetLog(app, "Res\\Dll\\Clock.log");
  auto fade = std::find_if(log.begin(), log.end(), [](const WidgetCall& c) { return c.call == "AlphaOutPlugin"; });
  auto exit = std::find_if(log.begin(), log.end(), [](const WidgetCall& c) { return c.call == "ExitPlugin"; });
  EXPECT_LT(fade - log.begin(), exit - log.begin());
  EXPECT_TRUE(app.ConfigNames("Garden.lmfTheme"));

  // The new current theme carries the check mark.
  TrayMouse(host.pid(), WM_RBUTTONDOWN);
  auto themes = ThemesSubmenu(OpenMenuOutline(app, host.pid(), {"Frame"}));
  CloseMenu(host);
  EXPECT_NE(std::find(themes.begin(), themes.end(), "Garden.lmfTheme [x]"), themes.end());
  EXPECT_NE(std::find(themes.begin(), themes.end(), "Default.lmfTheme"), themes.end());
}

TEST(ThemesMenu, TheCurrentThemesOwnItemStopsAndStartsItsPhotosAgain) {
  ThemeApp app("themes-same");
  HostProcess host = StartHost(app);
  PickThemeItem(app, host, {"Clock"}, "Default.lmfTheme");
  ASSERT_TRUE(app.WaitForCalls("Clock", "InitPlugin", 2));
  EXPECT_EQ(app.Calls("Clock", "ExitPlugin").size(), 1u);
  EXPECT_EQ(app.Calls("Clock", "AlphaOutPlugin").size(), 1u);
  EXPECT_TRUE(app.ConfigNames("Default.lmfTheme"));
}

TEST(ThemesMenu, AThemeItemWhoseFileVanishedDoesNothing) {
  ThemeApp app("themes-vanished");
  HostProcess host = StartHost(app);
  PickThemeItem(app, host, {"Clock"}, "Garden.lmfTheme",
                [&] { ASSERT_TRUE(DeleteFileA(app.Path("Themes\\Garden.lmfTheme").c_str())); });
  // Everything posted before has been handled once the menu opens again.
  TrayMouse(host.pid(), WM_RBUTTONDOWN);
  auto themes = ThemesSubmenu(OpenMenuOutline(app, host.pid(), {"Clock"}));
  CloseMenu(host);
  ASSERT_GE(themes.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(themes.begin() + 6, themes.end()),
            (std::vector<std::string>{"Default.lmfTheme [x]"}));
  EXPECT_TRUE(app.Calls("Clock", "AlphaOutPlugin").empty());
  EXPECT_TRUE(app.Calls("Clock", "ExitPlugin").empty());
  EXPECT_TRUE(app.Calls("Frame", "InitPlugin").empty());
}

TEST(ThemesMenu, SaveRenumbersTheThemeAndWritesTheSettings) {
  ThemeApp app("themes-save");
  app.Write("config.ini", "[CONFIG]\r\ncurThemeName=Garden.lmfTheme\r\n");
  HostProcess host = StartHost(app, "Frame");
  ASSERT_TRUE(app.WaitForCalls("Frame", "InitPlugin", 2));
  app.Write("config.ini", "");
  IntoThemes(host, kSave);
  Press({VK_RETURN});
  ASSERT_TRUE(app.ConfigNames("Garden.lmfTheme"));
  ASSERT_TRUE(app.WaitForCalls("Frame", "ChangePluginListNum", 2));
  std::vector<std::string> positions;
  for (auto& c : app.Calls("Frame", "ChangePluginListNum")) positions.push_back(c.args["NewIndex"]);
  EXPECT_EQ(positions, (std::vector<std::string>{"0", "1"}));
  const std::string saved = app.Read("Themes\\Garden.lmfTheme");
  EXPECT_NE(saved.find("NumberOfFrimlet=2"), std::string::npos) << saved;
  // Each photo wrote its own section under its new number.
  EXPECT_NE(saved.find("[frimlet-1]"), std::string::npos) << saved;
  EXPECT_NE(saved.find("GlimraVersion=7"), std::string::npos) << saved;
  EXPECT_TRUE(app.Calls("Frame", "ExitPlugin").empty());
}

TEST(ThemesMenu, SaveThatCannotWriteTheSettingsReportsItAndGoesOn) {
  ThemeApp app("themes-save-fails");
  HostProcess host = StartHost(app);
  // A folder in its place: the settings cannot be written.
  ASSERT_TRUE(DeleteFileA(app.Path("config.ini").c_str()));
  app.Write("config.ini\\x", "");
  IntoThemes(host, kSave);
  Press({VK_RETURN});
  MessageBoxInfo box;
  ASSERT_TRUE(host.WaitForMessageBox(box));
  EXPECT_FALSE(box.text.empty());
  DismissMessageBox(box);
  EXPECT_TRUE(host.Running());
  // The theme was saved before the settings.
  EXPECT_NE(app.Read("Themes\\Default.lmfTheme").find("NumberOfFrimlet=1"), std::string::npos);
  EXPECT_TRUE(app.Exists("config.ini\\x"));
}

// ---- New -------------------------------------------------------------------

// Posts a key's press and release to a window of the host.
void PressIn(HWND wnd, WPARAM key) {
  PostMessageA(wnd, WM_KEYDOWN, key, 0);
  PostMessageA(wnd, WM_KEYUP, key, 0xC0000000);
}

// Keys go to the active window: a user types once the window is active.
bool Active(HWND wnd) {
  return WaitFor([&] { return GetForegroundWindow() == wnd; });
}

HWND OpenNewThemeDialog(const HostProcess& host) {
  IntoThemes(host, kNew);
  Press({VK_RETURN});
  return WaitForWindow("TfrmNewTheme", "New Theme");
}

TEST(ThemesMenu, NewRefusesBadNamesThenMakesAnEmptyThemeAndSwitchesToIt) {
  ThemeApp app("themes-new");
  // A theme whose name begins with a blank: typed as it is, it would be
  // overwritten with an empty theme.
  app.Write("Themes\\ Beach.lmfTheme", ThemeOf({"Frame"}));
  // Letters beyond A-Z differ in case as the file system sees them: "\xC9T\xC9"
  // names the theme "\xE9t\xE9" (Windows-1252).
  app.Write("Themes\\\xE9t\xE9.lmfTheme", ThemeOf({"Frame"}));
  HostProcess host = StartHost(app);
  HWND dlg = OpenNewThemeDialog(host);
  ASSERT_NE(dlg, nullptr);
  // Owned by the application's hidden window, the main form's owner.
  EXPECT_EQ(GetWindow(dlg, GW_OWNER), GetWindow(host.WaitForMainWindow(), GW_OWNER));
  // Centred on the desktop.
  RECT r{}, work{};
  GetWindowRect(dlg, &r);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_LE(std::abs((r.left + r.right) - (work.left + work.right)), 2);
  EXPECT_LE(std::abs((r.top + r.bottom) - (work.top + work.bottom)), 2);
  HWND name = FindWindowExA(dlg, nullptr, "Edit", nullptr);
  HWND author = FindWindowExA(dlg, name, "Edit", nullptr);
  ASSERT_NE(name, nullptr);
  ASSERT_NE(author, nullptr);

  for (const char* bad : {"a/b", "x\\y", "c:d", "*", "?", "\"q\"", "<", ">", "|"}) {
    TypeInto(name, bad);
    PressIn(name, VK_RETURN);
    EXPECT_EQ(BoxText(host), kForbiddenText) << bad;
  }
  for (const char* taken : {" garden ", "GARDEN", " beach", "\xC9T\xC9"}) {
    TypeInto(name, taken);
    PressIn(name, VK_RETURN);
    EXPECT_EQ(BoxText(host), L"Already exists,Please input again.") << taken;
  }
  EXPECT_EQ(app.Read("Themes\\ Beach.lmfTheme"), ThemeOf({"Frame"}));
  EXPECT_EQ(app.Read("Themes\\\xE9t\xE9.lmfTheme"), ThemeOf({"Frame"}));
  EXPECT_TRUE(IsWindow(dlg));
  EXPECT_TRUE(app.Calls("Clock", "ExitPlugin").empty());

  TypeInto(name, "Holiday");
  TypeInto(author, "Ann");
  PressIn(name, VK_RETURN);
  ASSERT_TRUE(app.ConfigNames("Holiday.lmfTheme"));
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_EQ(app.Calls("Clock", "AlphaOutPlugin").size(), 1u);
  EXPECT_EQ(app.Calls("Clock", "ExitPlugin").size(), 1u);
  const std::string made = app.Read("Themes\\Holiday.lmfTheme");
  EXPECT_NE(made.find("[Info]"), std::string::npos) << made;
  EXPECT_NE(made.find("Author=Ann"), std::string::npos) << made;
  EXPECT_NE(made.find("GlimraVersion=7"), std::string::npos) << made;
  EXPECT_NE(made.find("NumberOfFrimlet=0"), std::string::npos) << made;
  EXPECT_EQ(made.find("[frimlet-"), std::string::npos) << made;
  // The theme left was saved as it stood and still holds its photo.
  EXPECT_NE(app.Read("Themes\\Default.lmfTheme").find("[frimlet-0]"), std::string::npos);
  EXPECT_TRUE(host.Running());
}

TEST(ThemesMenu, NewWorksFromTheKeyboardAlone) {
  ThemeApp app("themes-new-keys");
  HostProcess host = StartHost(app);
  HWND dlg = OpenNewThemeDialog(host);
  ASSERT_NE(dlg, nullptr);
  // The name box has the focus, its text selected, at the start and after
  // each box: typing replaces it.
  ASSERT_TRUE(Active(dlg));
  Press({'G', 'A', 'R', 'D', 'E', 'N', VK_RETURN});
  EXPECT_EQ(BoxText(host), L"Already exists,Please input again.");
  ASSERT_TRUE(Active(dlg));
  Press({'A', VK_OEM_2, 'B', VK_RETURN});  // "a/b"
  EXPECT_EQ(BoxText(host), kForbiddenText);
  ASSERT_TRUE(Active(dlg));
  Press({'T', 'R', 'I', 'P', VK_RETURN});
  EXPECT_TRUE(app.ConfigNames("trip.lmfTheme"));
  EXPECT_TRUE(app.Exists("Themes\\trip.lmfTheme"));
  EXPECT_FALSE(IsWindow(dlg));
}

TEST(ThemesMenu, NewWithAnEmptyNameMakesTheThemeNamedByItsExtension) {
  ThemeApp app("themes-new-empty");
  // The photo's window stays after it is stopped, to read the menu.
  app.Write("Res\\Dll\\Clock.cfg", "[Actions]\r\nStayAfterExit=1\r\n");
  HostProcess host = StartHost(app);
  HWND dlg = OpenNewThemeDialog(host);
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(Active(dlg));
  Press({VK_BACK, VK_RETURN});
  EXPECT_TRUE(app.ConfigNames(".lmfTheme"));
  EXPECT_NE(app.Read("Themes\\.lmfTheme").find("NumberOfFrimlet=0"), std::string::npos);
  // Listed and checked; Make package proposes no name for it.
  TrayMouse(host.pid(), WM_RBUTTONDOWN);
  auto themes = ThemesSubmenu(OpenMenuOutline(app, host.pid(), {"Clock"}));
  EXPECT_NE(std::find(themes.begin(), themes.end(), ".lmfTheme [x]"), themes.end());
  WalkToThemesItem(kMakePackage);
  Press({VK_RETURN});
  std::string proposed = "?";
  ASSERT_TRUE(ChooseFile("Make current Themes to a Package...", "Empty", &proposed));
  EXPECT_EQ(proposed, "");
  EXPECT_TRUE(WaitFor([&] { return EntryNames(app.Read("package\\Empty.lmfThemePkg")).size() == 1; }));
  EXPECT_EQ(EntryNames(app.Read("package\\Empty.lmfThemePkg")), (std::vector<std::string>{"Themes/.lmfTheme"}));
}

TEST(ThemesMenu, WhileTheNewThemeDialogIsOpenTheHostStillTakesAnInstall) {
  ThemeApp app("themes-new-install");
  HostProcess host = StartHost(app);
  HWND dlg = OpenNewThemeDialog(host);
  ASSERT_NE(dlg, nullptr);
  HostProcess second = OpenPackage(app, "boxed.lmfwidget", kBoxedWidget);
  EXPECT_EQ(BoxText(host), L"Photo skin install succeed.");
  EXPECT_EQ(second.WaitExit(), 0);
  ASSERT_TRUE(IsWindow(dlg));
  PressIn(FindWindowExA(dlg, nullptr, "Edit", nullptr), VK_ESCAPE);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(dlg); }));
  EXPECT_TRUE(host.Running());
}

// Modal as a form is: a shown options window and the photos' own windows take
// no input while the dialog is open, and all of them do again afterwards.
TEST(ThemesMenu, TheNewThemeDialogBlocksTheOptionsWindowAndThePhotos) {
  ThemeApp app("themes-new-modal");
  HostProcess host = StartHost(app);
  HWND main = host.WaitForMainWindow();
  HWND photo = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (photo = FindProcessWindow(host.pid(), "LmfTestWidget", true)) != nullptr; }));
  Chord(VK_CONTROL, VK_F12);
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(main) != FALSE; }));
  HWND dlg = OpenNewThemeDialog(host);
  ASSERT_NE(dlg, nullptr);
  EXPECT_FALSE(IsWindowEnabled(main));
  EXPECT_FALSE(IsWindowEnabled(photo));
  EXPECT_TRUE(IsWindowEnabled(dlg));
  PressIn(FindWindowExA(dlg, nullptr, "Edit", nullptr), VK_ESCAPE);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(dlg); }));
  EXPECT_TRUE(IsWindowEnabled(main));
  EXPECT_TRUE(IsWindowEnabled(photo));
}

TEST(ThemesMenu, NewCancelledWithEscChangesNothing) {
  ThemeApp app("themes-new-esc");
  HostProcess host = StartHost(app);
  const std::string config = app.Read("config.ini");
  HWND dlg = OpenNewThemeDialog(host);
  ASSERT_NE(dlg, nullptr);
  HWND name = FindWindowExA(dlg, nullptr, "Edit", nullptr);
  TypeInto(name, "Never");
  PressIn(name, VK_ESCAPE);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(dlg); }));
  // Everything posted before has been handled once the menu opens again.
  TrayMouse(host.pid(), WM_RBUTTONDOWN);
  ASSERT_NE(WaitForPopupMenu(host.pid()), nullptr);
  CloseMenu(host);
  EXPECT_FALSE(app.Exists("Themes\\Never.lmfTheme"));
  EXPECT_EQ(app.Read("config.ini"), config);
  EXPECT_TRUE(app.Calls("Clock", "AlphaOutPlugin").empty());
  EXPECT_TRUE(app.Calls("Clock", "ExitPlugin").empty());
}

// ---- Open... and Make package -----------------------------------------------

// Picks the Themes submenu's command at `item` and waits for its file dialog.
HWND OpenFileDialog(const HostProcess& host, int item, const char* title) {
  IntoThemes(host, item);
  Press({VK_RETURN});
  return WaitForWindow("#32770", title);
}

TEST(ThemesMenu, OpenTakesTheTypedThemeInUpperCase) {
  ThemeApp app("themes-open");
  HostProcess host = StartHost(app);
  HWND dlg = OpenFileDialog(host, kOpen, "Please select Themes file...");
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(GetWindow(dlg, GW_OWNER), host.WaitForMainWindow());  // owned by the main form
  ASSERT_TRUE(ChooseFile("Please select Themes file...", app.Path("Themes\\Garden.lmfTheme")));
  ASSERT_TRUE(app.WaitForCalls("Frame", "InitPlugin", 2));
  EXPECT_EQ(app.Calls("Clock", "ExitPlugin").size(), 1u);
  EXPECT_TRUE(app.ConfigNames("GARDEN.LMFTHEME"));
  // Named in upper case, the theme has no check mark.
  TrayMouse(host.pid(), WM_RBUTTONDOWN);
  auto themes = ThemesSubmenu(OpenMenuOutline(app, host.pid(), {"Frame"}));
  CloseMenu(host);
  EXPECT_EQ(std::count_if(themes.begin(), themes.end(),
                          [](const std::string& s) { return s.find("[x]") != std::string::npos; }),
            0);
  // A file of another folder: only its name counts, and Themes\ has none.
  IntoThemes(host, kOpen);
  Press({VK_RETURN});
  ASSERT_TRUE(ChooseFile("Please select Themes file...", app.Path("Res\\Elsewhere.lmfTheme")));
  EXPECT_TRUE(app.ConfigNames("ELSEWHERE.LMFTHEME"));
  EXPECT_TRUE(app.WaitForCalls("Frame", "ExitPlugin", 2));
  EXPECT_EQ(app.Calls("Frame", "InitPlugin").size(), 2u);
  EXPECT_FALSE(app.Exists("Res\\Elsewhere.lmfTheme"));
}

TEST(ThemesMenu, CancelledFileDialogsChangeNothing) {
  ThemeApp app("themes-cancel");
  HostProcess host = StartHost(app);
  const std::string config = app.Read("config.ini");
  for (auto [item, title] : {std::pair<int, const char*>{kOpen, "Please select Themes file..."},
                             std::pair<int, const char*>{kMakePackage, "Make current Themes to a Package..."}}) {
    HWND dlg = OpenFileDialog(host, item, title);
    ASSERT_NE(dlg, nullptr) << title;
    PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(dlg); })) << title;
  }
  TrayMouse(host.pid(), WM_RBUTTONDOWN);
  ASSERT_NE(WaitForPopupMenu(host.pid()), nullptr);
  CloseMenu(host);
  EXPECT_EQ(app.Read("config.ini"), config);
  EXPECT_TRUE(app.Calls("Clock", "AlphaOutPlugin").empty());
  EXPECT_TRUE(app.Calls("Clock", "ExitPlugin").empty());
  // Only the package folder was made, for the save dialog.
  EXPECT_TRUE(app.Exists("package"));
  EXPECT_FALSE(app.Exists("package\\Default.lmfThemePkg"));
}


TEST(ThemesMenu, MakePackageProposesTheThemeInPackageAndPacksItsFiles) {
  ThemeApp app("themes-pack");
  app.Write("Themes\\Default.jpg", "jpeg bytes");
  app.Write("package\\Shared.lmfThemePkg", "an older package, replaced whole");
  HostProcess host = StartHost(app);
  HWND dlg = OpenFileDialog(host, kMakePackage, "Make current Themes to a Package...");
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(GetWindow(dlg, GW_OWNER), host.WaitForMainWindow());
  std::string proposed;
  ASSERT_TRUE(ChooseFile("Make current Themes to a Package...", "Shared", &proposed));
  EXPECT_EQ(proposed, "Default");
  ASSERT_TRUE(WaitFor([&] { return !EntryNames(app.Read("package\\Shared.lmfThemePkg")).empty(); }));
  // Written whole: the archive is renamed into place when complete.
  auto names = EntryNames(app.Read("package\\Shared.lmfThemePkg"));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Themes/Default.jpg", "Themes/Default.lmfTheme"}));
  auto zip = LibZip().Open(app.Read("package\\Shared.lmfThemePkg"));
  ASSERT_TRUE(zip);
  for (size_t i = 0; i < zip->Entries().size(); ++i) {
    const std::string& entry = zip->Entries()[i].name;
    std::string data;
    ASSERT_TRUE(zip->Extract(i, data)) << entry;
    EXPECT_EQ(data, app.Read("Themes\\" + entry.substr(7))) << entry;
  }

  // A typed path elsewhere, without the preview picture: one entry.
  DeleteFileA(app.Path("Themes\\Default.jpg").c_str());
  IntoThemes(host, kMakePackage);
  Press({VK_RETURN});
  ASSERT_TRUE(ChooseFile("Make current Themes to a Package...", app.Path("out.lmfThemePkg")));
  ASSERT_TRUE(WaitFor([&] { return app.Exists("out.lmfThemePkg"); }));
  EXPECT_EQ(EntryNames(app.Read("out.lmfThemePkg")), (std::vector<std::string>{"Themes/Default.lmfTheme"}));
  // Nothing stopped.
  EXPECT_TRUE(app.Calls("Clock", "ExitPlugin").empty());
}

// The file browser's window showing the folder `name`, in any process.
HWND FileBrowserShowing(const char* name) {
  for (const char* cls : {"ExplorerWClass", "CabinetWClass", "ExploreWClass"})
    if (HWND w = FindWindowA(cls, name)) return w;
  return nullptr;
}

TEST(ThemesMenu, ManageThemesShowsTheFolderInTheFileBrowserAndChangesNothing) {
  ThemeApp app("themes-manage");
  HostProcess host = StartHost(app);
  const std::string config = app.Read("config.ini");
  IntoThemes(host, kManage);
  Press({VK_RETURN});
  HWND browser = nullptr;
  EXPECT_TRUE(WaitFor([&] { return (browser = FileBrowserShowing("Themes")) != nullptr; }));
  if (browser) PostMessageA(browser, WM_CLOSE, 0, 0);
  EXPECT_EQ(app.Read("config.ini"), config);
  EXPECT_TRUE(app.Calls("Clock", "ExitPlugin").empty());
  EXPECT_TRUE(host.Running());
}

TEST(ThemesMenu, MakePackageOntoAFileInUseLeavesItAsItWasAndSaysNothing) {
  ThemeApp app("themes-pack-busy");
  app.Write("package\\Busy.lmfThemePkg", "in use elsewhere");
  HANDLE held = CreateFileA(app.Path("package\\Busy.lmfThemePkg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  HostProcess host = StartHost(app);
  IntoThemes(host, kMakePackage);
  Press({VK_RETURN});
  ASSERT_TRUE(ChooseFile("Make current Themes to a Package...", "Busy"));
  // Once the menu opens again, the command has ended.
  TrayMouse(host.pid(), WM_RBUTTONDOWN);
  ASSERT_NE(WaitForPopupMenu(host.pid()), nullptr);
  CloseMenu(host);
  MessageBoxInfo box;
  EXPECT_FALSE(host.WaitForMessageBox(box, 300));
  CloseHandle(held);
  EXPECT_EQ(app.Read("package\\Busy.lmfThemePkg"), "in use elsewhere");
  // No half-written archive beside it.
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(app.Path("package\\*").c_str(), &found);
  std::vector<std::string> names;
  if (h != INVALID_HANDLE_VALUE) {
    do names.push_back(found.cFileName);
    while (FindNextFileA(h, &found));
    FindClose(h);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "Busy.lmfThemePkg"}));
}

// ---- A package installed while the host runs --------------------------------

TEST(ThemesMenu, AWidgetPackageInstalledWhileTheHostRunsIsOfferedAtTheNextPopup) {
  ThemeApp app("themes-install");
  HostProcess host = StartHost(app);
  HostProcess second = OpenPackage(app, "boxed.LMFWidget", kBoxedWidget);
  EXPECT_EQ(BoxText(host), L"Photo skin install succeed.");
  EXPECT_EQ(second.WaitExit(), 0);

  TrayMouse(host.pid(), WM_RBUTTONDOWN);
  auto outline = OpenMenuOutline(app, host.pid(), {"Clock"});
  CloseMenu(host);
  auto managePhotos = std::find(outline.begin(), outline.end(), "Manage Photos...");
  EXPECT_NE(std::find(outline.begin(), managePhotos, "  Boxed"), managePhotos);
}

TEST(ThemesMenu, AThemePackageInstalledWhileTheHostRunsIsListedAtTheNextPopup) {
  ThemeApp app("themes-install-theme");
  HostProcess host = StartHost(app);
  HostProcess second = OpenPackage(app, "beach.lmfThemePkg", {{"Themes/Beach.lmfTheme", ThemeOf({"Frame"})}});
  EXPECT_EQ(BoxText(second), L"Install sccuess.");
  EXPECT_EQ(second.WaitExit(), 0);

  // Listed without a check mark, and picked from the menu it runs.
  auto themes = PickThemeItem(app, host, {"Clock"}, "Beach.lmfTheme");
  EXPECT_NE(std::find(themes.begin(), themes.end(), "Beach.lmfTheme"), themes.end());
  EXPECT_NE(std::find(themes.begin(), themes.end(), "Default.lmfTheme [x]"), themes.end());
  EXPECT_TRUE(app.WaitForCalls("Frame", "InitPlugin", 1));
  EXPECT_TRUE(app.ConfigNames("Beach.lmfTheme"));
}

}  // namespace
}  // namespace lmf::e2e
