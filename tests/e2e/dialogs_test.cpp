// The theme commands' dialogs as real windows: the new-theme dialog and the
// open and save dialogs, driven from a second thread the way a user types.
#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "adapters/win32/win32_ports.h"
#include "adapters/libzip/zip_libzip.h"
#include "tests/e2e/e2e_accessible.h"
#include "tests/e2e/e2e_util.h"
#include "themes/UntNewTheme.h"
#include "startup/host.h"
#include "themes/theme_commands.h"

namespace lmf::e2e {
namespace {

// A program with the real file, system, shell and dialog ports on an
// application folder of its own; nothing runs in its theme.
struct ThemeHost {
  explicit ThemeHost(const std::string& name) : app(name), dialogs(p.app), shell(p.app) {
    p.ports.files = &files;
    p.ports.system = &system;
    p.ports.dialogs = &dialogs;
    p.ports.zip = &zip;
    p.ports.shell = &shell;
    p.ports.prompts = &prompts;
    p.app.AppDir = app.Dir();
    p.cfg.curThemeName = "Default.lmfTheme";
  }
  AppFolder app;
  Host p;
  win32::Win32Files files;
  win32::Win32System system;
  win32::Win32Dialogs dialogs;
  win32::Win32Shell shell;
  win32::Win32Prompts prompts{p.app};
  LibZip zip;
};

// The message box that `owner`'s thread shows, with its text in Unicode.
struct Box {
  HWND wnd = nullptr;
  std::wstring text;
};
BOOL CALLBACK FindBox(HWND w, LPARAM l) {
  char cls[16] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (std::string(cls) != "#32770" || !IsWindowVisible(w) || !GetDlgItem(w, 0xFFFF)) return TRUE;
  reinterpret_cast<Box*>(l)->wnd = w;
  return FALSE;
}

Box WaitForBox(DWORD thread) {
  Box box;
  WaitFor([&] {
    EnumThreadWindows(thread, FindBox, reinterpret_cast<LPARAM>(&box));
    return box.wnd != nullptr;
  });
  if (box.wnd) {
    wchar_t text[512] = {};
    GetDlgItemTextW(box.wnd, 0xFFFF, text, 512);
    box.text = text;
  }
  return box;
}

void CloseBox(const Box& box) {
  PostMessageA(box.wnd, WM_COMMAND, IDOK, 0);
  WaitFor([&] { return !IsWindow(box.wnd); });
}

void Press(HWND wnd, WPARAM key) {
  PostMessageA(wnd, WM_KEYDOWN, key, 0);
  PostMessageA(wnd, WM_KEYUP, key, 0xC0000000);
}

// The window with the keyboard focus on another thread.
HWND FocusOf(DWORD thread) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

std::string Text(HWND wnd) {
  char buf[256] = {};
  GetWindowTextA(wnd, buf, sizeof buf);
  return buf;
}

TEST(NewThemeDialog, LooksAsDesignedAndRefusesBadNames) {
  ThemeHost h("dlg-new-theme");
  h.app.Write("Themes\\Holiday.lmfTheme", "[Info]\r\nNumberOfFrimlet=0\r\n");
  DWORD uiThread = GetCurrentThreadId();
  std::wstring forbidden, exists;
  std::thread user([&] {
    HWND dlg = WaitForWindow("TfrmNewTheme", "New Theme");
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(GetWindowLongPtrA(dlg, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    RECT r;
    GetClientRect(dlg, &r);
    EXPECT_EQ(r.right - r.left, 265);
    EXPECT_EQ(r.bottom - r.top, 147);
    HWND name = FindWindowExA(dlg, nullptr, "Edit", nullptr);
    HWND author = FindWindowExA(dlg, name, "Edit", nullptr);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(author, nullptr);
    EXPECT_EQ(Text(name), "New Theme");
    EXPECT_FALSE(Text(author).empty());  // the user's login name
    HWND save = FindWindowExA(dlg, nullptr, "Button", "Save");
    ASSERT_NE(save, nullptr);
    EXPECT_NE(FindWindowExA(dlg, nullptr, "Button", "Cancel"), nullptr);
    LOGFONTA font{};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(name, WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_STREQ(font.lfFaceName, "Tahoma");

    TypeInto(name, "a/b");
    Press(name, VK_RETURN);
    Box box = WaitForBox(uiThread);
    forbidden = box.text;
    CloseBox(box);

    TypeInto(name, " holiday ");
    Press(name, VK_RETURN);
    box = WaitForBox(uiThread);
    exists = box.text;
    CloseBox(box);

    // The name box has the focus back, and pressing Save does not take it.
    EXPECT_TRUE(WaitFor([&] { return FocusOf(uiThread) == name; }));
    TypeInto(name, "Beach");
    TypeInto(author, "Ann");
    PostMessageA(save, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_TRUE(WaitFor([&] { return (SendMessageA(save, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; }));
    EXPECT_EQ(FocusOf(uiThread), name);
    PostMessageA(save, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  });
  h.p.themes.ThemeMenuClick(kThemeNew, "New");
  user.join();
  EXPECT_EQ(forbidden, L"Please retry,Do not use these words\xFF1A\r \\ / : * ? \" < > | ");
  EXPECT_EQ(exists, L"Already exists,Please input again.");
  EXPECT_EQ(h.p.cfg.curThemeName, "Beach.lmfTheme");
  EXPECT_NE(h.app.Read("Themes\\Beach.lmfTheme").find("Author=Ann"), std::string::npos);
  EXPECT_NE(h.app.Read("config.ini").find("curThemeName=Beach.lmfTheme"), std::string::npos);
}

TEST(NewThemeDialog, EnterSavesAndEscCancels) {
  ThemeHost h("dlg-keys");
  for (WPARAM key : {WPARAM(VK_ESCAPE), WPARAM(VK_RETURN)}) {
    std::thread user([&] {
      HWND dlg = WaitForWindow("TfrmNewTheme", "New Theme");
      ASSERT_NE(dlg, nullptr);
      HWND name = FindWindowExA(dlg, nullptr, "Edit", nullptr);
      TypeInto(name, "Keys");
      Press(name, key);
    });
    TfrmNewTheme form(h.p.ports, h.p.app);
    int result = h.dialogs.ShowNewTheme(form);
    user.join();
    EXPECT_EQ(result, key == VK_RETURN ? kModalOk : kModalCancel);
    if (key == VK_RETURN) EXPECT_EQ(form.ThemeName(), "Keys");
    EXPECT_EQ(FindWindowA("TfrmNewTheme", nullptr), nullptr);
  }
}

// The dialog in front, as the user sees it after "New": the keyboard's
// input goes to it.
HWND ActiveNewThemeDialog(DWORD uiThread) {
  HWND dlg = WaitForWindow("TfrmNewTheme", "New Theme");
  if (!dlg) return nullptr;
  SetForegroundWindow(dlg);
  if (!WaitFor([&] { return GetForegroundWindow() == dlg && FocusOf(uiThread) != nullptr; })) return nullptr;
  return dlg;
}

// Closes the dialog when a step of the user's thread failed before the
// dialog was ended, so the test fails instead of waiting forever.
struct CloseUnlessEnded {
  bool ended = false;
  ~CloseUnlessEnded() {
    if (HWND dlg = ended ? nullptr : FindWindowA("TfrmNewTheme", nullptr)) PostMessageA(dlg, WM_CLOSE, 0, 0);
  }
};

// Presses a key as the keyboard does and waits until the focus is `to`.
bool KeyMovesFocus(DWORD uiThread, WORD key, HWND to, WORD modifier = 0) {
  if (modifier) Chord(modifier, key);
  else e2e::Press({key});
  return WaitFor([&] { return FocusOf(uiThread) == to; });
}

TEST(NewThemeDialog, TabGoesBetweenTheBoxesAndAScreenReaderNamesEachControl) {
  ThemeHost h("dlg-tab");
  const DWORD uiThread = GetCurrentThreadId();
  std::thread user([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CloseUnlessEnded guard;
    HWND dlg = ActiveNewThemeDialog(uiThread);
    ASSERT_NE(dlg, nullptr);
    HWND name = FindWindowExA(dlg, nullptr, "Edit", nullptr);
    HWND author = FindWindowExA(dlg, name, "Edit", nullptr);
    HWND save = FindWindowExA(dlg, nullptr, "Button", "Save");
    HWND cancel = FindWindowExA(dlg, nullptr, "Button", "Cancel");
    ASSERT_EQ(FocusOf(uiThread), name);

    // Each edit box is named by its label, whatever it holds; each button
    // by its caption.
    const std::pair<HWND, const char*> names[] = {
        {name, "Theme name"}, {author, "Author"}, {save, "Save"}, {cancel, "Cancel"}};
    for (const auto& [control, label] : names) EXPECT_EQ(Accessible(control).Name(), label);
    // Windows' own object finds an edit box's label right before it.
    EXPECT_EQ(Text(GetWindow(name, GW_HWNDPREV)), "Theme name");
    EXPECT_EQ(Text(GetWindow(author, GW_HWNDPREV)), "Author");

    // Tab goes between the two boxes; the buttons take no focus. The focus
    // shows from the first key on, also when the dialog had it hidden
    // (Windows; Wine never hides it).
    SendMessageA(dlg, WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
    for (HWND stop : {author, name, author}) {
      EXPECT_TRUE(KeyMovesFocus(uiThread, VK_TAB, stop)) << Text(stop) << " focus " << Text(FocusOf(uiThread));
      EXPECT_FALSE(SendMessageA(stop, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) << Text(stop);
    }
    EXPECT_TRUE(KeyMovesFocus(uiThread, VK_TAB, name, VK_SHIFT));
    guard.ended = true;
    e2e::Press({VK_ESCAPE});
    CoUninitialize();
  });
  TfrmNewTheme form(h.p.ports, h.p.app);
  EXPECT_EQ(h.dialogs.ShowNewTheme(form), kModalCancel);
  user.join();
}

TEST(NewThemeDialog, EnterSavesAndEscCancelsFromEitherBox) {
  ThemeHost h("dlg-keys");
  struct Case {
    int tabs;  // from the name box
    WORD key;
    int result;
  };
  const Case cases[] = {{0, VK_RETURN, kModalOk}, {1, VK_RETURN, kModalOk}, {0, VK_ESCAPE, kModalCancel},
                        {1, VK_ESCAPE, kModalCancel}};
  const DWORD uiThread = GetCurrentThreadId();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tabs) + " tabs, key " + std::to_string(c.key));
    std::thread user([&] {
      CloseUnlessEnded guard;
      HWND dlg = ActiveNewThemeDialog(uiThread);
      ASSERT_NE(dlg, nullptr);
      HWND name = FindWindowExA(dlg, nullptr, "Edit", nullptr);
      TypeInto(name, "Keys");
      HWND target = c.tabs ? FindWindowExA(dlg, name, "Edit", nullptr) : name;
      if (c.tabs) EXPECT_TRUE(KeyMovesFocus(uiThread, VK_TAB, target));
      ASSERT_EQ(FocusOf(uiThread), target);
      guard.ended = true;
      e2e::Press({c.key});
    });
    TfrmNewTheme form(h.p.ports, h.p.app);
    const int result = h.dialogs.ShowNewTheme(form);
    user.join();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(FindWindowA("TfrmNewTheme", nullptr), nullptr);
  }
}

TEST(FileDialogs, OpenTakesATypedNameWithTheDefaultExtension) {
  ThemeHost h("dlg-open");
  h.app.Write("Themes\\Mine.lmfTheme", "[Info]\r\n");
  std::thread user([&] { EXPECT_TRUE(ChooseFile("Please select Themes file...", h.app.Path("Themes\\Mine"))); });
  h.p.themes.ThemeMenuClick(kThemeOpen, "Open...");
  user.join();
  EXPECT_EQ(h.p.cfg.curThemeName, "MINE.LMFTHEME");
}

TEST(FileDialogs, MakePackageWritesWhereTheSaveDialogSays) {
  ThemeHost h("dlg-save");
  h.app.Write("Themes\\Default.lmfTheme", "[Info]\r\nNumberOfFrimlet=0\r\n");
  std::thread user([&] { EXPECT_TRUE(ChooseFile("Make current Themes to a Package...", "Mine")); });
  h.p.themes.ThemeMenuClick(kThemeMakePackage, "Make package");
  user.join();
  // The proposed folder was package\, made for the dialog; the extension is added.
  auto archive = LibZip().Open(h.app.Read("package\\Mine.lmfThemePkg"));
  ASSERT_TRUE(archive);
  ASSERT_EQ(archive->Entries().size(), 1u);
  EXPECT_EQ(archive->Entries()[0].name, "Themes/Default.lmfTheme");
}

}  // namespace
}  // namespace lmf::e2e
