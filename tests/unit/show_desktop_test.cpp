// Telling Show desktop from a foreground change, over window trees as the
// shell builds them on Windows 10, 11 23H2 and 11 24H2 (top-level windows in
// z-order, topmost first, then the children that matter).
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/show_desktop.h"

namespace lmf {
namespace {

constexpr ScreenRect kScreen{0, 0, 1920, 1080};
constexpr ScreenRect kNone{};

// A File Explorer window: its own icon view lies deep inside, not in a
// desktop window.
std::vector<TreeWindow> WithExplorerWindow(std::vector<TreeWindow> tree) {
  tree.insert(tree.begin() + 1, {0x500, 0, "CabinetWClass", true, {200, 100, 1200, 800}});
  tree.push_back({0x501, 0x500, "ShellTabWindowClass", true, {208, 150, 1192, 792}});
  tree.push_back({0x502, 0x501, "DUIViewWndClassName", true, {208, 150, 1192, 792}});
  tree.push_back({0x503, 0x502, kDesktopIconsClass, true, {420, 180, 1192, 792}});
  return tree;
}

// Windows 10 and 11 23H2 before any Show desktop: the icons in Progman.
const std::vector<TreeWindow> kWin10Plain = WithExplorerWindow({
    {0x100, 0, "Shell_TrayWnd", true, {0, 1040, 1920, 1080}},
    {0x200, 0, "Notepad", true, {100, 100, 900, 700}},
    {0x300, 0, kProgmanClass, true, kScreen},
    {0x301, 0x300, kDesktopIconsClass, true, kScreen},
    {0x302, 0x301, "SysListView32", true, kScreen},
});

// After Win+D: the shell has split the desktop; the icons moved into a
// WorkerW raised above the normal windows, another WorkerW draws the
// wallpaper, and Progman is left empty at the bottom.
const std::vector<TreeWindow> kWin10Shown = WithExplorerWindow({
    {0x100, 0, "Shell_TrayWnd", true, {0, 1040, 1920, 1080}},
    {0x400, 0, kWorkerWClass, true, kScreen},
    {0x200, 0, "Notepad", true, {100, 100, 900, 700}},
    {0x410, 0, kWorkerWClass, true, kScreen},
    {0x300, 0, kProgmanClass, false, kScreen},
    {0x420, 0, kWorkerWClass, false, kNone},  // one of the shell's message windows
    {0x401, 0x400, kDesktopIconsClass, true, kScreen},
    {0x402, 0x401, "SysListView32", true, kScreen},
});

// Windows 11 24H2: Progman keeps the icons and holds the wallpaper's WorkerW
// as a child; Win+D raises Progman itself.
const std::vector<TreeWindow> kWin11_24H2Shown = WithExplorerWindow({
    {0x100, 0, "Shell_TrayWnd", true, {0, 1032, 1920, 1080}},
    {0x300, 0, kProgmanClass, true, kScreen},
    {0x200, 0, "Notepad", true, {100, 100, 900, 700}},
    {0x420, 0, kWorkerWClass, false, kNone},
    {0x301, 0x300, kDesktopIconsClass, true, kScreen},
    {0x302, 0x301, "SysListView32", true, kScreen},
    {0x303, 0x300, kWorkerWClass, true, kScreen},
});

// Explorer not running (or a system without it).
const std::vector<TreeWindow> kNoShell = {
    {0x200, 0, "Notepad", true, {100, 100, 900, 700}},
    {0x600, 0, "#32769", true, kScreen},
};

TEST(ShowDesktop, DesktopIconsOwnerOfEachTree) {
  EXPECT_EQ(DesktopIconsOwner(kWin10Plain), 0x300u);
  EXPECT_EQ(DesktopIconsOwner(kWin10Shown), 0x400u);
  EXPECT_EQ(DesktopIconsOwner(kWin11_24H2Shown), 0x300u);
  EXPECT_EQ(DesktopIconsOwner(kNoShell), 0u);
}

TEST(ShowDesktop, ForegroundChanges) {
  struct Case {
    const char* what;
    const std::vector<TreeWindow>* tree;
    WindowHandle foreground;
    bool shown;
  } const cases[] = {
      {"10 / 11 23H2: Win+D gives the icons' WorkerW the foreground", &kWin10Shown, 0x400, true},
      {"10 / 11 23H2: the icon list itself takes the focus", &kWin10Shown, 0x402, true},
      {"10 / 11 23H2: the wallpaper's WorkerW", &kWin10Shown, 0x410, false},
      {"10 / 11 23H2: the empty Progman", &kWin10Shown, 0x300, false},
      {"10 / 11 23H2: a shell message window", &kWin10Shown, 0x420, false},
      {"10 / 11 23H2: a click on the desktop (Progman holds the icons)", &kWin10Plain, 0x302, true},
      {"10 / 11 23H2: a normal window", &kWin10Plain, 0x200, false},
      {"10 / 11 23H2: the taskbar", &kWin10Plain, 0x100, false},
      {"a File Explorer window, whose icon view is no desktop", &kWin10Plain, 0x500, false},
      {"a File Explorer window's icon view", &kWin10Plain, 0x503, false},
      {"24H2: Win+D gives Progman the foreground", &kWin11_24H2Shown, 0x300, true},
      {"24H2: the icon list", &kWin11_24H2Shown, 0x302, true},
      {"24H2: a top-level WorkerW is no desktop now", &kWin11_24H2Shown, 0x420, false},
      {"24H2: a normal window", &kWin11_24H2Shown, 0x200, false},
      {"no shell", &kNoShell, 0x600, false},
      {"no foreground (the switch is under way)", &kWin11_24H2Shown, 0, false},
      {"a window the tree does not know", &kWin11_24H2Shown, 0x999, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ShowedDesktop(*c.tree, c.foreground), c.shown) << c.what;
}

TEST(ShowDesktop, OddTrees) {
  // Explorer left a hidden icon view in Progman while the visible one moved.
  std::vector<TreeWindow> moving = kWin10Shown;
  auto icons = std::find_if(moving.begin(), moving.end(), [](const TreeWindow& w) { return w.handle == 0x401; });
  moving.insert(icons, {0x3F0, 0x300, kDesktopIconsClass, false, kScreen});
  EXPECT_EQ(DesktopIconsOwner(moving), 0x400u);
  EXPECT_TRUE(ShowedDesktop(moving, 0x400));
  EXPECT_FALSE(ShowedDesktop(moving, 0x300));

  // The desktop window hidden: nothing was shown.
  std::vector<TreeWindow> hidden = kWin11_24H2Shown;
  for (TreeWindow& w : hidden)
    if (w.handle == 0x300) w.visible = false;
  EXPECT_FALSE(ShowedDesktop(hidden, 0x300));

  // A recorded tree whose parents loop ends the climb.
  const std::vector<TreeWindow> loop = {{0x1, 0x2, "A", true, kScreen}, {0x2, 0x1, kProgmanClass, true, kScreen}};
  EXPECT_FALSE(ShowedDesktop(loop, 0x1));
  EXPECT_EQ(DesktopIconsOwner(loop), 0u);
}

}  // namespace
}  // namespace lmf
