// The sample widgets with the real host: installed from their packages
// through the program, started from the demo theme, moved, cloned, closed,
// raised for the show case, renumbered, brought back on screen; the news
// ticker's feeds served from 127.0.0.1.
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>
#include <wtsapi32.h>
#include <objidl.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <psapi.h>
#include <zlib.h>

#include "samples/common/settings_ids.h"
#include "sdk/lumifold_widget.h"
#include "tests/e2e/e2e_util.h"
#include "tests/e2e/loopback_server.h"

using namespace lmf::e2e;

namespace {

// Started as the fake browser ("--fake-browser FILE URL"), this program only
// notes the address it was asked to open and ends, before any test runs.
const bool gFakeBrowser = [] {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc >= 4 && lstrcmpW(argv[1], L"--fake-browser") == 0) {
    HANDLE f = CreateFileW(argv[2], FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    char url[2048] = {};
    int n = WideCharToMultiByte(CP_ACP, 0, argv[3], -1, url, sizeof url - 2, nullptr, nullptr);
    if (n > 0) {
      url[n - 1] = '\n';
      DWORD written = 0;
      WriteFile(f, url, static_cast<DWORD>(n), &written, nullptr);
    }
    CloseHandle(f);
    ExitProcess(0);
  }
  LocalFree(argv);
  return false;
}();

struct Sample {
  const char* package;  // also the widget's folder and DLL name
  const char* windowClass;
  int section;  // its photo section in the demo theme
};
// In the demo theme's order.
const Sample kSamples[] = {{"PhotoFrame", "LmfPhotoFrame", 0},
                           {"AnalogClock", "LmfAnalogClock", 1},
                           {"SystemMeter", "LmfSystemMeter", 2},
                           {"NewsTicker", "LmfNewsTicker", 3}};

std::string PackagePath(const std::string& name) { return BuildDir() + "samples\\" + name; }

struct WindowSearch {
  DWORD pid;
  const char* cls;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND wnd, LPARAM lp) {
  auto* c = reinterpret_cast<WindowSearch*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  char name[64] = {};
  GetClassNameA(wnd, name, sizeof name);
  if (pid == c->pid && lstrcmpA(name, c->cls) == 0 && IsWindowVisible(wnd)) c->found.push_back(wnd);
  return TRUE;
}

// The visible top-level windows of the class of process `pid`, top first.
std::vector<HWND> WindowsOf(DWORD pid, const char* cls) {
  WindowSearch search{pid, cls, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitForPhoto(DWORD pid, const char* cls, size_t count = 1, int ms = 15000) {
  std::vector<HWND> found;
  WaitFor([&] { return (found = WindowsOf(pid, cls)).size() == count; }, ms);
  return found.size() == count ? found.front() : nullptr;
}

RECT RectOf(HWND wnd) {
  RECT r{};
  GetWindowRect(wnd, &r);
  return r;
}

POINT Centre(HWND wnd) {
  RECT r = RectOf(wnd);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

std::string WindowTextOf(HWND wnd) {
  std::string text(static_cast<size_t>(std::max(GetWindowTextLengthA(wnd), 0)) + 1, '\0');
  text.resize(static_cast<size_t>(std::max(GetWindowTextA(wnd, text.data(), static_cast<int>(text.size())), 0)));
  return text;
}

// Left button down at `from`, moved in steps, up at `to`: a user's drag.
// It returns `settleMs` after the button went up.
void Drag(POINT from, POINT to, DWORD settleMs = 30) {
  auto moveTo = [](POINT p) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = MulDiv(p.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    in.mi.dy = MulDiv(p.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof in);
    Sleep(30);
  };
  moveTo(from);
  Sleep(250);  // the window system has seen the pointer arrive
  INPUT down{};
  down.type = INPUT_MOUSE;
  down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(1, &down, sizeof down);
  Sleep(30);
  for (int step = 1; step <= 5; ++step)
    moveTo({from.x + (to.x - from.x) * step / 5, from.y + (to.y - from.y) * step / 5});
  INPUT up{};
  up.type = INPUT_MOUSE;
  up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &up, sizeof up);
  Sleep(settleMs);
}

// An application folder where the four sample packages and the demo theme
// package were opened with the program, as the shell opens them, and the
// demo theme chosen.
class DemoApp : public AppFolder {
 public:
  explicit DemoApp(const std::string& name, const std::vector<std::string>& widgets = {"PhotoFrame", "AnalogClock",
                                                                                       "SystemMeter", "NewsTicker"})
      : AppFolder(name) {
    Write("config.ini", "[CONFIG]\r\nautostart=0\r\n");
    // No host runs: each copy installs its package and goes on as the host.
    for (const std::string& widget : widgets) {
      HostProcess copy = Start({PackagePath(widget + ".LMFWidget")});
      installed_ = copy.WaitForMainWindow() != nullptr && Exists("Res\\Dll\\" + widget + ".dll") &&
                   Exists("plugins\\" + widget + "\\FRIMLET.ini") && Exists("plugins\\" + widget + "\\Icon_32.png");
      if (!installed_) return;
    }
    HostProcess copy = Start({PackagePath("Demo.lmfThemePkg")});
    MessageBoxInfo box;
    installed_ = copy.WaitForMessageBox(box) && box.text == "Install sccuess." && Exists("Themes\\Demo.lmfTheme") &&
                 Exists("Themes\\Demo.jpg");
    if (!installed_) return;
    DismissMessageBox(box);
    copy.WaitForMainWindow();
    copy.Kill();
    Write("config.ini", "[CONFIG]\r\nautostart=0\r\ncurThemeName=Demo.lmfTheme\r\n");
  }
  bool Installed() const { return installed_; }

  std::string Theme() const { return Path("Themes\\Demo.lmfTheme"); }
  // A photo rewrites the file in place: a read in the middle of that finds
  // it short, so an empty answer is asked again for a moment.
  std::string Value(int section, const char* key) const {
    char buf[2048] = {};
    for (int tries = 0; tries < 10 && !buf[0]; ++tries) {
      if (tries) Sleep(50);
      WritePrivateProfileStringA(nullptr, nullptr, nullptr, Theme().c_str());  // read the file afresh
      GetPrivateProfileStringA(("frimlet-" + std::to_string(section)).c_str(), key, "", buf, sizeof buf,
                               Theme().c_str());
    }
    return buf;
  }
  void SetValue(int section, const char* key, const std::string& value) const {
    WritePrivateProfileStringA(("frimlet-" + std::to_string(section)).c_str(), key, value.c_str(), Theme().c_str());
  }
  int Count() const {
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, Theme().c_str());
    return static_cast<int>(GetPrivateProfileIntA("Info", "NumberOfFrimlet", -1, Theme().c_str()));
  }

 private:
  bool installed_ = false;
};

// left|top of a FormState; "" when it has none.
std::string PlaceOf(const std::string& formState) {
  size_t pos = 0;
  for (int i = 0; i < 6 && pos != std::string::npos; ++i) pos = formState.find('/', pos) + 1;
  if (pos == 0 || pos == std::string::npos) return "";
  size_t second = formState.find('|', formState.find('|', pos) + 1);
  return formState.substr(pos, second - pos);
}

std::string PlaceOf(HWND wnd) {
  RECT r = RectOf(wnd);
  return std::to_string(r.left) + "|" + std::to_string(r.top);
}

// Opens the photo's menu with the right button and picks an item with keys
// counted from the bottom: 1 "Close", 2 "Clone".
void PickFromMenuBottom(DWORD pid, HWND photo, int fromBottom) {
  POINT c = Centre(photo);
  ClickAt(c.x, c.y, true);
  ASSERT_NE(WaitForPopupMenu(pid), nullptr);
  // The pointer off the menu, onto empty desktop: no item is under it.
  SetCursorPos(640, 520);
  Sleep(100);
  for (int i = 0; i < fromBottom; ++i) Press({VK_UP});
  Press({VK_RETURN});
}

TEST(SamplePhotos, StartFromTheDemoThemeWriteTheirSectionsAndComeBackWhereTheyWereMoved) {
  DemoApp app("samples-restart");
  ASSERT_TRUE(app.Installed());
  std::map<std::string, std::string> moved;
  {
    HostProcess host = app.Start();
    ASSERT_NE(host.WaitForMainWindow(), nullptr);
    for (const Sample& s : kSamples) {
      SCOPED_TRACE(s.package);
      HWND photo = WaitForPhoto(host.pid(), s.windowClass);
      ASSERT_NE(photo, nullptr);
      EXPECT_TRUE(GetWindowLongPtrA(photo, GWL_EXSTYLE) & WS_EX_LAYERED);
      EXPECT_TRUE(GetWindowLongPtrA(photo, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
      EXPECT_EQ(PlaceOf(photo), PlaceOf(app.Value(s.section, "FormState")));
      EXPECT_EQ(app.Value(s.section, "WidgetIniPath"), std::string("plugins\\") + s.package + "\\FRIMLET.ini");
      EXPECT_EQ(app.Value(s.section, "dllName"), std::string(s.package) + ".dll");
      // Dragged with the left button: the new place is saved at once.
      RECT r = RectOf(photo);
      POINT from = Centre(photo);
      char cls[64] = {};
      GetClassNameA(WindowFromPoint(from), cls, sizeof cls);
      EXPECT_STREQ(cls, s.windowClass);
      Drag(from, {from.x + 37, from.y - 23});
      std::string place = std::to_string(r.left + 37) + "|" + std::to_string(r.top - 23);
      EXPECT_TRUE(WaitFor([&] { return PlaceOf(photo) == place; }));
      EXPECT_TRUE(WaitFor([&] { return PlaceOf(app.Value(s.section, "FormState")) == place; }))
          << app.Value(s.section, "FormState");
      moved[s.windowClass] = place;
    }
    EXPECT_EQ(app.Count(), 4);
  }  // the host ends without a word to the photos: what they saved stands
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.package);
    HWND photo = WaitForPhoto(host.pid(), s.windowClass);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(PlaceOf(photo), moved[s.windowClass]);
  }
}

TEST(SamplePhotos, CloneAndCloseGoThroughTheHost) {
  DemoApp app("samples-clone");
  ASSERT_TRUE(app.Installed());
  const std::string ownFeed = "http://127.0.0.1:9/own.xml";
  app.SetValue(3, "FeedUrl", ownFeed);
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.package);
    HWND photo = WaitForPhoto(host.pid(), s.windowClass);
    ASSERT_NE(photo, nullptr);
    RECT r = RectOf(photo);
    PickFromMenuBottom(host.pid(), photo, 2);  // "Clone"
    // Keys the busy machine lost before the menu had them (no clone, no menu,
    // nothing else open) are pressed once more.
    if (!WaitForPhoto(host.pid(), s.windowClass, 2, 5000) && FindProcessWindow(host.pid(), "#32768", true) == nullptr &&
        FindProcessWindow(host.pid(), "#32770", true) == nullptr && app.Count() == 4)
      PickFromMenuBottom(host.pid(), photo, 2);
    ASSERT_NE(WaitForPhoto(host.pid(), s.windowClass, 2), nullptr);
    EXPECT_TRUE(WaitFor([&] { return app.Count() == 5; }));
    HWND clone = nullptr;
    for (HWND w : WindowsOf(host.pid(), s.windowClass))
      if (w != photo) clone = w;
    ASSERT_NE(clone, nullptr);
    // 20 pixels right of and below the place its original saved.
    EXPECT_EQ(PlaceOf(clone), std::to_string(r.left + 20) + "|" + std::to_string(r.top + 20));
    EXPECT_EQ(PlaceOf(app.Value(4, "FormState")), PlaceOf(clone));
    // The copy looks like its original: same opacity, size and settings.
    std::string original = app.Value(s.section, "FormState"), copy = app.Value(4, "FormState");
    EXPECT_EQ(copy.substr(0, copy.find('/', 2)), original.substr(0, original.find('/', 2)));
    EXPECT_EQ(copy.substr(copy.rfind('|', copy.rfind('|') - 1)), original.substr(original.rfind('|', original.rfind('|') - 1)));
    if (s.section == 3) EXPECT_EQ(app.Value(4, "FeedUrl"), ownFeed);
    PickFromMenuBottom(host.pid(), clone, 1);  // "Close"
    EXPECT_NE(WaitForPhoto(host.pid(), s.windowClass, 1), nullptr);
    EXPECT_TRUE(WaitFor([&] { return app.Count() == 4; }));
    EXPECT_TRUE(IsWindow(photo));
  }
}

TEST(SamplePhotos, TheShowCaseRaisesEveryPhotoAboveItsOverlayAndPutsThemBack) {
  DemoApp app("samples-mask");
  ASSERT_TRUE(app.Installed());
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  std::vector<HWND> photos;
  for (const Sample& s : kSamples) photos.push_back(WaitForPhoto(host.pid(), s.windowClass));
  ASSERT_EQ(std::count(photos.begin(), photos.end(), nullptr), 0);
  Chord(VK_MENU, VK_F12);
  HWND mask = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (mask = FindProcessWindow(host.pid(), "TfrmMask", true)) != nullptr; }));
  auto above = [&](HWND photo) {
    for (HWND w = GetWindow(photo, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
      if (w == mask) return true;
    return false;
  };
  for (size_t i = 0; i < photos.size(); ++i) {
    SCOPED_TRACE(kSamples[i].package);
    EXPECT_TRUE(WaitFor([&] { return above(photos[i]); }, 3000));
    EXPECT_TRUE(GetWindowLongPtrA(photos[i], GWL_EXSTYLE) & WS_EX_TOPMOST);
  }
  Press({VK_ESCAPE});
  ASSERT_TRUE(WaitFor([&] { return FindProcessWindow(host.pid(), "TfrmMask", true) == nullptr; }));
  for (size_t i = 0; i < photos.size(); ++i) {
    SCOPED_TRACE(kSamples[i].package);
    EXPECT_FALSE(GetWindowLongPtrA(photos[i], GWL_EXSTYLE) & WS_EX_TOPMOST);
  }
}

TEST(SamplePhotos, RenumberingKeepsEachSectionUnderItsNewNumber) {
  DemoApp app("samples-renumber");
  ASSERT_TRUE(app.Installed());
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  for (const Sample& s : kSamples) ASSERT_NE(WaitForPhoto(host.pid(), s.windowClass), nullptr) << s.package;
  std::vector<std::string> before;
  for (int i = 1; i < 4; ++i) before.push_back(app.Value(i, "FormState"));
  std::string feed = app.Value(3, "FeedUrl");
  ASSERT_FALSE(feed.empty());
  // The frame, first of the theme, asks to be closed: the others move up.
  PickFromMenuBottom(host.pid(), WaitForPhoto(host.pid(), "LmfPhotoFrame"), 1);
  ASSERT_TRUE(WaitFor([&] { return WindowsOf(host.pid(), "LmfPhotoFrame").empty(); }));
  ASSERT_TRUE(WaitFor([&] { return app.Count() == 3 && app.Value(2, "dllName") == "NewsTicker.dll"; }));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(kSamples[i + 1].package);
    EXPECT_EQ(app.Value(i, "dllName"), std::string(kSamples[i + 1].package) + ".dll");
    EXPECT_EQ(app.Value(i, "FormState"), before[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(app.Value(2, "FeedUrl"), feed);
  EXPECT_EQ(app.Value(3, "dllName"), "");
}

TEST(SamplePhotos, APlaceOffEveryScreenIsShownOnScreenAndStaysSaved) {
  DemoApp app("samples-offscreen");
  ASSERT_TRUE(app.Installed());
  // Far right and below, far left and above, and all but a sliver off the
  // right edge.
  const char* places[] = {"3000|2400", "-2500|-1800", "1275|300", "-30|-5"};
  for (int i = 0; i < 4; ++i) {
    std::string state = app.Value(i, "FormState");
    std::string place = PlaceOf(state);
    app.SetValue(i, "FormState", state.replace(state.find(place), place.size(), places[i]));
  }
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.package);
    HWND photo = WaitForPhoto(host.pid(), s.windowClass);
    ASSERT_NE(photo, nullptr);
    RECT r = RectOf(photo);
    if (s.section == 3) {
      // A little off the top left corner is still in reach: left alone.
      EXPECT_EQ(PlaceOf(photo), "-30|-5");
    } else {
      EXPECT_GE(r.left, work.left);
      EXPECT_GE(r.top, work.top);
      EXPECT_LE(r.right, work.right);
      EXPECT_LE(r.bottom, work.bottom);
    }
    EXPECT_EQ(PlaceOf(app.Value(s.section, "FormState")), places[s.section]);
  }
  // At run time: each photo stands at its saved place as if that monitor
  // were still there, then the display changes and it is gone again.
  for (const Sample& s : kSamples) {
    if (s.section == 3) continue;
    SCOPED_TRACE(s.package);
    HWND photo = WaitForPhoto(host.pid(), s.windowClass);
    ASSERT_NE(photo, nullptr);
    std::string place = places[s.section];
    int x = std::atoi(place.c_str()), y = std::atoi(place.c_str() + place.find('|') + 1);
    SetWindowPos(photo, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_EQ(PlaceOf(photo), place);
    SendMessageA(photo, WM_DISPLAYCHANGE, 32, MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
    RECT r = RectOf(photo);
    EXPECT_GE(r.left, work.left);
    EXPECT_GE(r.top, work.top);
    EXPECT_LE(r.right, work.right);
    EXPECT_LE(r.bottom, work.bottom);
    EXPECT_EQ(PlaceOf(app.Value(s.section, "FormState")), place);
  }
  // Renumbering writes the saved place again, not the shown one.
  SendMessageA(host.WaitForMainWindow(), WM_HOST_SAVEANDHIDE, 0, 0);
  for (const Sample& s : kSamples) EXPECT_EQ(PlaceOf(app.Value(s.section, "FormState")), places[s.section]);
}

// The RECT of a message sent to another process, at one address in both:
// read there whether or not the system copies it across.
class SharedRect {
 public:
  SharedRect(HANDLE process, const RECT& r) : process_(process) {
    // Addresses far above what either process uses at this point.
#ifdef _WIN64
    constexpr uintptr_t kFirst = 0x3A0000000000ull, kStep = 0x10000000;
#else
    constexpr uintptr_t kFirst = 0x40000000u, kStep = 0x800000;
#endif
    for (uintptr_t at = kFirst; at < kFirst + 64 * kStep && !local_; at += kStep) {
      local_ = VirtualAlloc(reinterpret_cast<void*>(at), 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
      if (!local_) continue;
      remote_ = VirtualAllocEx(process, local_, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
      if (remote_ != local_) {
        if (remote_) VirtualFreeEx(process, remote_, 0, MEM_RELEASE);
        VirtualFree(local_, 0, MEM_RELEASE);
        local_ = remote_ = nullptr;
      }
    }
    if (!local_) return;
    *static_cast<RECT*>(local_) = r;
    WriteProcessMemory(process, remote_, &r, sizeof r, nullptr);
  }
  ~SharedRect() {
    if (local_) VirtualFree(local_, 0, MEM_RELEASE);
    if (remote_) VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
  }
  LPARAM Param() const { return reinterpret_cast<LPARAM>(local_); }

 private:
  HANDLE process_;
  void* local_ = nullptr;
  void* remote_ = nullptr;
};

TEST(SamplePhotos, TheirSizeFollowsTheMonitorsDpi) {
  DemoApp app("samples-dpi");
  ASSERT_TRUE(app.Installed());
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ, FALSE, host.pid());
  ASSERT_NE(process, nullptr);
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.package);
    HWND photo = WaitForPhoto(host.pid(), s.windowClass);
    ASSERT_NE(photo, nullptr);
    // The size at 96 dpi, as the theme keeps it.
    std::string state = app.Value(s.section, "FormState");
    size_t bar = state.find('|', state.find('|') + 1);
    int width = std::atoi(state.c_str() + bar + 1), height = std::atoi(state.c_str() + state.find('|', bar + 1) + 1);
    ASSERT_GT(width, 0);
    RECT r = RectOf(photo);
    EXPECT_EQ(r.right - r.left, width);
    EXPECT_EQ(r.bottom - r.top, height);
    for (UINT dpi : {192u, 144u, 96u}) {
      SCOPED_TRACE(dpi);
      // The system suggests a place; the photo takes it and its own size.
      RECT suggested{r.left + 10, r.top + 10, r.left + 10 + MulDiv(width, static_cast<int>(dpi), 96) + 3,
                     r.top + 10 + MulDiv(height, static_cast<int>(dpi), 96) + 3};
      SharedRect message(process, suggested);
      ASSERT_NE(message.Param(), 0);
      SendMessageA(photo, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), message.Param());
      RECT now = RectOf(photo);
      EXPECT_EQ(now.left, suggested.left);
      EXPECT_EQ(now.top, suggested.top);
      EXPECT_EQ(now.right - now.left, MulDiv(width, static_cast<int>(dpi), 96));
      EXPECT_EQ(now.bottom - now.top, MulDiv(height, static_cast<int>(dpi), 96));
      r = now;
    }
    // The size kept in the theme stays the one at 96 dpi.
    EXPECT_EQ(app.Value(s.section, "FormState"), state);
  }
  CloseHandle(process);
}

// The window's pixels as the screen shows them.
std::string PixelsOf(HWND wnd) {
  RECT r = RectOf(wnd);
  int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  std::string pixels(static_cast<const char*>(bits), static_cast<size_t>(w) * h * 4);
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// How often the window's pixels changed within `ms`, looked at every 100 ms.
int ChangesOf(HWND wnd, int ms) {
  int changes = 0;
  std::string last = PixelsOf(wnd);
  for (int waited = 0; waited < ms; waited += 100) {
    Sleep(100);
    std::string now = PixelsOf(wnd);
    if (now != last) ++changes;
    last = std::move(now);
  }
  return changes;
}

TEST(AnalogClock, TicksOnceAMinuteUnlessItsSecondsHandIsOnAndNotAtAllWhileTheSessionIsLocked) {
  DemoApp app("samples-clock-lock", {"AnalogClock"});
  ASSERT_TRUE(app.Installed());
  // Nothing else on the desktop moves: what changes on screen is the clock.
  {
    // A clock whose theme says nothing of the seconds hand has none: within
    // 5 s it changes at most once, should a minute begin meanwhile.
    WritePrivateProfileStringA("frimlet-1", "ShowSeconds", nullptr, app.Theme().c_str());
    HostProcess host = app.Start();
    ASSERT_NE(host.WaitForMainWindow(), nullptr);
    HWND clock = WaitForPhoto(host.pid(), "LmfAnalogClock");
    ASSERT_NE(clock, nullptr);
    Sleep(500);  // drawn for the first time
    EXPECT_LE(ChangesOf(clock, 5000), 1);
    host.Kill();
  }
  app.SetValue(1, "ShowSeconds", "1");
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  HWND clock = WaitForPhoto(host.pid(), "LmfAnalogClock");
  ASSERT_NE(clock, nullptr);
  auto ticks = [&](int ms) {
    std::string before = PixelsOf(clock);
    return WaitFor([&] { return PixelsOf(clock) != before; }, ms);
  };
  EXPECT_GE(ChangesOf(clock, 5000), 3);
  SendMessageA(clock, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1);
  Sleep(300);  // a redraw on its way when the message came
  EXPECT_FALSE(ticks(3500));
  SendMessageA(clock, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 1);
  EXPECT_TRUE(ticks(5000));
}

// The theme's sections, each with its header line, as the file holds them.
std::map<std::string, std::string> SectionsOf(const std::string& data) {
  std::map<std::string, std::string> sections;
  std::string name;
  for (size_t pos = 0; pos < data.size();) {
    size_t next = data.find('\n', pos);
    next = next == std::string::npos ? data.size() : next + 1;
    std::string line = data.substr(pos, next - pos);
    if (!line.empty() && line[0] == '[') name = line.substr(1, line.find(']') - 1);
    sections[name] += line;
    pos = next;
  }
  return sections;
}

TEST(SamplePhotos, WritingItsSectionLeavesTheRestOfTheThemeByteForByte) {
  DemoApp app("samples-section-bytes", {"SystemMeter"});
  ASSERT_TRUE(app.Installed());
  app.Write("Themes\\Demo.lmfTheme",
            "[Info]\r\nNumberOfFrimlet=1\r\n\r\n[frimlet-0]\r\nWidgetIniPath=plugins\\SystemMeter\\FRIMLET.ini\r\n"
            "dllName=SystemMeter.dll\r\nFormState=1/255/0/0/0/1/300|200|210|86/\r\n");
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  HWND meter = WaitForPhoto(host.pid(), "LmfSystemMeter");
  ASSERT_NE(meter, nullptr);
  ASSERT_TRUE(WaitFor([&] { return !app.Value(0, "Version").empty(); }));  // its section written at start
  // Sections around it, written as a person might: a comment, blanks around
  // the equals sign, a line ended by LF alone, a key with no value.
  std::string current = app.Read("Themes\\Demo.lmfTheme");
  ASSERT_EQ(current.substr(current.size() - 2), "\r\n");
  const std::string before = "; my desktop\r\n[Mine]\r\n  Colour = dark blue  \n; keep me\r\nEmpty=\r\nbare\r\n\r\n" +
                             current + "\r\n[Tail]\r\nx = 1\n";
  app.Write("Themes\\Demo.lmfTheme", before);
  // Dragged, it writes its section again.
  POINT from = Centre(meter);
  Drag(from, {from.x + 31, from.y + 17});
  ASSERT_TRUE(WaitFor([&] { return PlaceOf(app.Value(0, "FormState")) == "331|217"; })) << app.Value(0, "FormState");
  std::string after = app.Read("Themes\\Demo.lmfTheme");
  auto was = SectionsOf(before), is = SectionsOf(after);
  EXPECT_EQ(is.size(), was.size());
  for (const char* name : {"", "Mine", "Info", "Tail"}) EXPECT_EQ(is[name], was[name]) << name;
  EXPECT_EQ(after.substr(0, after.find("[frimlet-0]")), before.substr(0, before.find("[frimlet-0]")));
  EXPECT_EQ(after.substr(after.find("[Tail]")), before.substr(before.find("[Tail]")));
  // Its own section in the same form: CR LF lines of key=value, the blank
  // line before the next section kept.
  const std::string& own = is["frimlet-0"];
  EXPECT_EQ(own.rfind("[frimlet-0]\r\n", 0), 0u) << own;
  EXPECT_NE(own.find("\r\nFormState=1/255/0/0/0/1/331|217|210|86/\r\n"), std::string::npos) << own;
  EXPECT_EQ(own.size() - own.rfind("\r\n\r\n"), 4u) << own;
  EXPECT_EQ(std::count(own.begin(), own.end(), '\n'), std::count(own.begin(), own.end(), '\r')) << own;
}

TEST(SamplePhotos, TheSettingsDialogWorksFromTheKeyboard) {
  DemoApp app("samples-settings");
  ASSERT_TRUE(app.Installed());
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  HWND meter = WaitForPhoto(host.pid(), "LmfSystemMeter");
  ASSERT_NE(meter, nullptr);
  PickFromMenuBottom(host.pid(), meter, 3);  // "Settings...", above the separator
  HWND dialog = WaitForWindow("#32770", "System Meter Settings");
  ASSERT_NE(dialog, nullptr);
  // Focus starts in the opacity box, its text selected: typing replaces it,
  // Tab walks the controls, Enter presses OK.
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == dialog; }));
  Press({'5', '0', VK_TAB, VK_TAB, VK_TAB, VK_RETURN});
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  EXPECT_TRUE(WaitFor([&] { return app.Value(2, "FormState").rfind("1/128/", 0) == 0; })) << app.Value(2, "FormState");
}

// A warning of a settings dialog is a modal loop of the photo's own, and so
// is the dialog: a close asked for meanwhile waits until both have returned,
// and the photo then goes. (The samples also keep their DLL loaded while
// such a box is open, for a host that would free it.)
TEST(SamplePhotos, StoppedWhileAWarningOfTheirSettingsIsOpenTheHostGoesOn) {
  DemoApp app("samples-modal-box");
  ASSERT_TRUE(app.Installed());
  const std::string theme = app.Read("Themes\\Demo.lmfTheme");
  struct Case {
    int section;
    const char* dialog;
    int control;
    const char* typed;
    const char* warning;
  } cases[] = {
      {2, "System Meter Settings", IDC_OPACITY, "5", "The opacity is a number from 20 to 100."},
      {0, "Photo Frame Settings", IDC_PICTURE, "C:\\nowhere\\no.jpg", "There is no picture at that place."},
      {3, "News Ticker Settings", IDC_FEED, "ftp://127.0.0.1/news.xml",
       "The feed address begins with http:// or https://."},
      {3, "News Ticker Settings", IDC_REFRESH, "0", "Refresh every 1 to 1440 minutes."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    const Sample& s = kSamples[c.section];
    app.Write("Themes\\Demo.lmfTheme", theme);
    HostProcess host = app.Start();
    HWND main = host.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    HWND photo = WaitForPhoto(host.pid(), s.windowClass);
    ASSERT_NE(photo, nullptr);
    PickFromMenuBottom(host.pid(), photo, 3);  // "Settings..."
    HWND dialog = WaitForWindow("#32770", c.dialog);
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextA(dialog, c.control, c.typed);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    HWND box = WaitForWindow("#32770", "Settings");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(WindowTextOf(GetDlgItem(box, 0xFFFF)), c.warning);
    // What the photo's "Close" asks of the host: it waits until the box and
    // the dialog have returned into the photo and out of it.
    PostMessageA(main, WM_HOST_CLOSEPHOTO, static_cast<WPARAM>(s.section + 100), 0);
    EXPECT_FALSE(WaitFor([&] { return WindowsOf(host.pid(), s.windowClass).empty(); }, 1000));
    MessageBoxInfo warning;
    warning.wnd = box;
    DismissMessageBox(warning, IDOK);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    EXPECT_TRUE(WaitFor([&] { return WindowsOf(host.pid(), s.windowClass).empty(); }));
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(box) && !IsWindow(dialog); }));
    EXPECT_TRUE(HostAnswers(main));
    EXPECT_TRUE(host.Running());
    EXPECT_TRUE(WaitFor([&] { return app.Count() == 3; }));
    host.Kill();
  }
}

// What a folder holds: each file's name, size and time of its last write.
std::string FolderState(const std::string& folder) {
  std::string state;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return state;
  do {
    state += std::string(found.cFileName) + " " + std::to_string(found.nFileSizeLow) + " " +
             std::to_string(found.ftLastWriteTime.dwLowDateTime) + "\n";
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return state;
}

// The theme file, as a host killed at any moment leaves it, is the file
// before the photo's write or the file after it, never a mix or a part.
TEST(SamplePhotos, AHostKilledWhileAPhotoSavesItsSectionLeavesTheThemeWhole) {
  DemoApp app("samples-kill-save", {"SystemMeter"});
  ASSERT_TRUE(app.Installed());
  // Sections of other things around the photo's: a file of some hundred
  // kilobytes takes a while to write, and the kills fall within that time.
  // (Much more and the profile functions the photo reads its section with
  // take minutes under Wine.)
  std::string padding = "[Notes]\r\n";
  for (int i = 0; padding.size() < (1u << 18); ++i)
    padding += "line" + std::to_string(i) + "=a note the user keeps in the theme, written as it stands\r\n";
  app.Write("Themes\\Demo.lmfTheme", "[Info]\r\nNumberOfFrimlet=1\r\n\r\n" + padding +
                                         "\r\n[frimlet-0]\r\nWidgetIniPath=plugins\\SystemMeter\\FRIMLET.ini\r\n"
                                         "dllName=SystemMeter.dll\r\nFormState=1/255/0/0/0/1/300|200|210|86/\r\n"
                                         "\r\n[Tail]\r\nlast=1\r\n");
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    HostProcess host = app.Start();
    HWND main = host.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    HWND meter = WaitForPhoto(host.pid(), "LmfSystemMeter");
    ASSERT_NE(meter, nullptr);
    // Read as bytes: the profile functions take long over a file this size,
    // and so does the photo's first read of its section.
    std::string before;
    ASSERT_TRUE(WaitFor([&] {
      before = app.Read("Themes\\Demo.lmfTheme");
      return before.find("\r\nVersion=") != std::string::npos;  // its write at start
    }, 90000)) << before.size() << " bytes";
    ASSERT_TRUE(HostAnswers(main));
    before = app.Read("Themes\\Demo.lmfTheme");
    size_t state = before.find("\r\nFormState=");
    ASSERT_NE(state, std::string::npos);
    const std::string place = PlaceOf(before.substr(state + 12, before.find("\r\n", state + 2) - state - 12));
    RECT r = RectOf(meter);
    int dx = round % 2 ? -40 : 40;
    std::string moved = std::to_string(r.left + dx) + "|" + std::to_string(r.top);
    std::string after = before;
    after.replace(after.find("/1/" + place + "|") + 3, place.size(), moved);
    // Killed the moment the write shows in the folder (a file made, the
    // theme's size or time changed), or a few milliseconds later.
    const std::string themes = app.Path("Themes");
    const std::string quiet = FolderState(themes);
    POINT from = Centre(meter);
    Drag(from, {from.x + dx, from.y}, 0);
    for (DWORD start = GetTickCount(); FolderState(themes) == quiet && GetTickCount() - start < 5000;) {
    }
    Sleep(static_cast<DWORD>(round % 4 * 2));
    host.Kill();
    const std::string now = app.Read("Themes\\Demo.lmfTheme");
    EXPECT_TRUE(now == before || now == after) << now.size() << " bytes; before " << before.size() << ", after "
                                               << after.size();
  }
}

// A PNG of `side` x `side` black grey pixels: under a megabyte on disk, 900
// million pixels when decoded (a decompression bomb).
std::string BombPng(uint32_t side) {
  auto be32 = [](std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
  };
  auto chunk = [&](std::string& out, const char* type, const std::string& data) {
    be32(out, static_cast<uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    out += typed;
    be32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
  };
  std::string header;
  be32(header, side);
  be32(header, side);
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
  std::string idat, row(side + 1, '\0');  // filter byte 0, then the pixels
  z_stream z{};
  deflateInit(&z, 9);
  std::vector<char> out(1 << 16);
  for (uint32_t y = 0; y < side; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(row.data());
    z.avail_in = static_cast<uInt>(row.size());
    int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      idat.append(out.data(), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", idat);
  chunk(png, "IEND", "");
  return png;
}

TEST(PhotoFrame, AHugeOrBrokenPictureIsRefusedWithAReadableLineAndTheHostGoesOn) {
  DemoApp app("samples-frame-pictures", {"PhotoFrame"});
  ASSERT_TRUE(app.Installed());
  const std::string bomb = BombPng(30000);
  ASSERT_LT(bomb.size(), 1u << 20);
  app.Write("pictures\\bomb.png", bomb);
  const std::string jpeg = app.Read("plugins\\PhotoFrame\\Default.jpg");
  ASSERT_GT(jpeg.size(), 1000u);
  app.Write("pictures\\cut.jpg", jpeg.substr(0, jpeg.size() / 3));
  struct Case {
    std::string picture;
    const char* shown;  // the window's text: the picture's name, or the line in its place
  } cases[] = {
      {app.Path("pictures\\bomb.png"), "Picture too large to show"},
      {app.Path("pictures\\cut.jpg"), "Picture cannot be read"},
      {app.Path("pictures\\none.jpg"), "No picture"},
      {"", "Default.jpg"},
  };
  std::string theme = "[Info]\r\nNumberOfFrimlet=" + std::to_string(std::size(cases)) + "\r\n";
  for (size_t i = 0; i < std::size(cases); ++i)
    theme += "[frimlet-" + std::to_string(i) +
             "]\r\nWidgetIniPath=plugins\\PhotoFrame\\FRIMLET.ini\r\ndllName=PhotoFrame.dll\r\nFormState=1/255/0/0/0/1/" +
             std::to_string(40 + 240 * i) + "|40|220|170/\r\nPicture=" + cases[i].picture + "\r\n";
  app.Write("Themes\\Demo.lmfTheme", theme);
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_NE(WaitForPhoto(host.pid(), "LmfPhotoFrame", std::size(cases)), nullptr);
  EXPECT_TRUE(HostAnswers(main));
  std::map<int, HWND> byLeft;
  for (HWND w : WindowsOf(host.pid(), "LmfPhotoFrame")) byLeft[RectOf(w).left] = w;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].shown);
    HWND frame = byLeft[40 + 240 * static_cast<int>(i)];
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(WaitFor([&] { return WindowTextOf(frame) == cases[i].shown; })) << WindowTextOf(frame);
  }
  // The huge picture was never decoded: the host stayed small.
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  ASSERT_TRUE(K32GetProcessMemoryInfo(host.handle(), &memory, sizeof memory));
  EXPECT_LT(memory.PeakPagefileUsage, static_cast<SIZE_T>(400u << 20)) << memory.PeakPagefileUsage;
  EXPECT_TRUE(HostAnswers(main));
}

// ---- The news ticker's feeds -----------------------------------------------

// What this process holds: kernel handles, GDI objects, and its windows
// and menus. Counted by walking the handle tables, since Wine answers 0 to
// GetProcessHandleCount and GetGuiResources.
struct Held {
  int handles = 0, gdi = 0, user = 0;
  bool operator==(const Held& o) const { return handles == o.handles && gdi == o.gdi && user == o.user; }
};
Held HeldNow() {
  Held held;
  DWORD flags = 0;
  for (ULONG_PTR h = 4; h <= 0x10000; h += 4)
    if (GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags)) ++held.handles;
  const DWORD pid = GetCurrentProcessId();
  for (ULONG_PTR h = 1; h <= 0xFFFF; ++h) {
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(h))) ++held.gdi;
    DWORD owner = 0;
    HWND wnd = reinterpret_cast<HWND>(h);
    if ((IsWindow(wnd) && GetWindowThreadProcessId(wnd, &owner) && owner == pid) || IsMenu(reinterpret_cast<HMENU>(h)))
      ++held.user;
  }
  return held;
}
std::string Describe(const Held& h) {
  return std::to_string(h.handles) + " handles, " + std::to_string(h.gdi) + " GDI, " + std::to_string(h.user) +
         " USER";
}

// Each sample started and stopped again and again inside this process, as
// theme switches do in the host: after the first round (what the system
// makes once), every round gives back all it took, its DLL unloaded too.
// Nothing is allowed for the toolchain: the samples are built with the
// runtime of the win32 thread model, which leaves nothing at unload.
TEST(SamplePhotos, StartedAndStoppedAgainAndAgainTheyGiveBackWhatTheyTook) {
  DemoApp app("samples-leak");
  ASSERT_TRUE(app.Installed());
  Gdiplus::GdiplusStartupInput gdiplusInput;
  ULONG_PTR gdiplusToken = 0;
  ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr), Gdiplus::Ok);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "LmfLeakHost";
  RegisterClassA(&wc);
  HWND host = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  // The host's token, and its hash provider, which it keeps for its life.
  char token[33] = "";
  ASSERT_TRUE(LmfComputeHostToken(app.Dir().c_str(), token));
  HCRYPTPROV provider = 0;
  ASSERT_TRUE(CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  using Init = int(__stdcall*)(HWND, HWND, const char*, const char*, const char*, int, unsigned char, int, int,
                               const char*);
  using Exit = void(__stdcall*)(int, unsigned char);
  auto pump = [](int ms) {
    for (int waited = 0; waited <= ms; waited += 20) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      Sleep(20);
    }
  };
  for (const Sample& sample : kSamples) {
    SCOPED_TRACE(sample.package);
    const std::string dll = app.Path("Res\\Dll\\" + std::string(sample.package) + ".dll");
    const std::string ini = app.Path("plugins\\" + std::string(sample.package) + "\\FRIMLET.ini");
    auto round = [&] {
      HMODULE module = LoadLibraryA(dll.c_str());
      ASSERT_NE(module, nullptr);
      auto init = reinterpret_cast<Init>(reinterpret_cast<void*>(GetProcAddress(module, "InitPlugin")));
      auto exit = reinterpret_cast<Exit>(reinterpret_cast<void*>(GetProcAddress(module, "ExitPlugin")));
      ASSERT_TRUE(init && exit);
      const int id = init(host, host, app.Dir().c_str(), ini.c_str(), token, sample.section, 0, 100, 100,
                          "Demo.lmfTheme");
      ASSERT_GE(id, 0);
      pump(300);  // it draws, its timers run
      exit(id, 0);
      pump(0);
      FreeLibrary(module);
    };
    round();
    Held first = HeldNow();
    for (int i = 0; i < 4; ++i) round();
    const Held last = HeldNow();
    EXPECT_TRUE(last == first) << "after the first round " << Describe(first)
                               << ", after five " << Describe(last);
  }
  DestroyWindow(host);
  CryptReleaseContext(provider, 0);
  Gdiplus::GdiplusShutdown(gdiplusToken);
}

// GetPluginWindow of every sample DLL, called in this process as the host
// calls it: the started photo's own top-level window, and null for an id the
// DLL never gave out or a photo already stopped.
TEST(SamplePhotos, GetPluginWindowNamesEachPhotosWindowAndNothingElse) {
  struct Dll {
    const char* name;
    const char* windowClass;
  };
  const Dll kDlls[] = {{"PhotoFrame", "LmfPhotoFrame"},
                       {"AnalogClock", "LmfAnalogClock"},
                       {"SystemMeter", "LmfSystemMeter"},
                       {"NewsTicker", "LmfNewsTicker"},
                       {"ScriptWidget", "LmfScriptWidget"}};
  AppFolder app("samples-window");
  Gdiplus::GdiplusStartupInput gdiplusInput;
  ULONG_PTR gdiplusToken = 0;
  ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr), Gdiplus::Ok);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "LmfWindowHost";
  RegisterClassA(&wc);
  HWND host = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  char token[33] = "";
  ASSERT_TRUE(LmfComputeHostToken(app.Dir().c_str(), token));
  using Init = int(__stdcall*)(HWND, HWND, const char*, const char*, const char*, int, unsigned char, int, int,
                               const char*);
  using Exit = void(__stdcall*)(int, unsigned char);
  using WindowOf = HWND(__stdcall*)(int);
  for (const Dll& dll : kDlls) {
    SCOPED_TRACE(dll.name);
    const std::string folder = "plugins\\" + std::string(dll.name) + "\\";
    app.CopyFromBuild("samples\\dll\\" + std::string(dll.name) + ".dll", "Res\\Dll\\" + std::string(dll.name) + ".dll");
    app.Write(folder + "FRIMLET.ini", "[Info]\r\nName=" + std::string(dll.name) + "\r\ndllName=" + dll.name + ".dll\r\n");
    app.Write(folder + "widget.lua", "function on_paint(g) g:text('hello', 0, 0, g.width, g.height) end\n");
    HMODULE module = LoadLibraryA(app.Path("Res\\Dll\\" + std::string(dll.name) + ".dll").c_str());
    ASSERT_NE(module, nullptr);
    auto init = reinterpret_cast<Init>(reinterpret_cast<void*>(GetProcAddress(module, "InitPlugin")));
    auto exit = reinterpret_cast<Exit>(reinterpret_cast<void*>(GetProcAddress(module, "ExitPlugin")));
    auto window = reinterpret_cast<WindowOf>(reinterpret_cast<void*>(GetProcAddress(module, "GetPluginWindow")));
    ASSERT_TRUE(init && exit && window);
    EXPECT_EQ(window(12345), nullptr);

    const int id = init(host, host, app.Dir().c_str(), app.Path(folder + "FRIMLET.ini").c_str(), token, 0, 1, 100,
                        100, "Window.lmfTheme");
    ASSERT_GT(id, 0);
    HWND photo = window(id);
    ASSERT_NE(photo, nullptr);
    char cls[64] = {};
    GetClassNameA(photo, cls, sizeof cls);
    EXPECT_STREQ(cls, dll.windowClass);
    EXPECT_EQ(GetAncestor(photo, GA_ROOT), photo);
    EXPECT_TRUE(IsWindowVisible(photo));
    EXPECT_EQ(window(id + 1), nullptr);
    exit(id, 0);
    EXPECT_EQ(window(id), nullptr);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    FreeLibrary(module);
  }
  DestroyWindow(host);
  Gdiplus::GdiplusShutdown(gdiplusToken);
}

// HTTP on 127.0.0.1, an ephemeral port: fixed bodies by path, 404 for the rest.
class FeedServer : public LoopbackServer {
 public:
  explicit FeedServer(std::map<std::string, std::string> bodies) : bodies_(std::move(bodies)) { Start(); }
  ~FeedServer() override { Stop(); }

 private:
  void Answer(SOCKET c, const std::string& path) override {
    auto it = bodies_.find(path);
    std::string body = it == bodies_.end() ? "<html><body>Not here</body></html>" : it->second;
    std::string head = it == bodies_.end() ? "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n"
                                           : "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\n";
    SendAll(c, head + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  }

  std::map<std::string, std::string> bodies_;
};

// The system's browser, and the handler of every other protocol and file
// type named, while this lives: this very program, which notes the address
// it was asked to open in a file. The registry is put back when it goes.
class FakeBrowser {
 public:
  explicit FakeBrowser(const std::vector<std::string>& protocols = {}, const std::string& fileType = "") {
    char self[MAX_PATH] = {}, temp[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    GetTempPathA(MAX_PATH, temp);
    log_ = std::string(temp) + "lmf-fake-browser-" + std::to_string(GetCurrentProcessId()) + ".txt";
    DeleteFileA(log_.c_str());
    const std::string command = std::string("\"") + self + "\" --fake-browser \"" + log_ + "\" \"%1\"";
    Set("http\\shell\\open\\command", command);
    for (const std::string& protocol : protocols) {
      Set(protocol, "URL:" + protocol);
      Set(protocol, "", "URL Protocol");
      Set(protocol + "\\shell\\open\\command", command);
    }
    if (!fileType.empty()) {
      Set(fileType, "LmfFakeBrowserFile");
      Set("LmfFakeBrowserFile\\shell\\open\\command", command);
    }
  }
  ~FakeBrowser() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      HKEY key = nullptr;
      if (RegOpenKeyExA(HKEY_CLASSES_ROOT, it->key.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) continue;
      const char* name = it->name.empty() ? nullptr : it->name.c_str();
      if (it->had) {
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(it->value.c_str()),
                       static_cast<DWORD>(it->value.size() + 1));
      } else {
        RegDeleteValueA(key, name);
      }
      RegCloseKey(key);
    }
    DeleteFileA(log_.c_str());
  }
  FakeBrowser(const FakeBrowser&) = delete;
  FakeBrowser& operator=(const FakeBrowser&) = delete;

  // Every address it was asked to open, in order.
  std::vector<std::string> Opened() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(line);
    return lines;
  }

 private:
  struct Saved {
    std::string key, name, value;
    bool had;
  };
  void Set(const std::string& path, const std::string& value, const std::string& name = "") {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
      ADD_FAILURE() << "cannot register " << path;
      return;
    }
    const char* valueName = name.empty() ? nullptr : name.c_str();
    char previous[1024] = {};
    DWORD size = sizeof previous - 1;
    bool had = RegQueryValueExA(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(previous), &size) == ERROR_SUCCESS;
    saved_.push_back({path, name, previous, had});
    RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
  }

  std::string log_;
  std::vector<Saved> saved_;
};

const char kRss[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Local</title>\n"
    "<item><title>Rivers rise after the storm</title><link>http://127.0.0.1/rivers</link></item>\n"
    "<item><title><![CDATA[Bridges & roads reopen]]></title><link>http://127.0.0.1/bridges</link></item>\n"
    "</channel></rss>\n";
const char kAtom[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Atom</title>\n"
    "<entry><title>Comet seen over  the hills</title><link rel=\"alternate\" href=\"http://127.0.0.1/comet\"/></entry>\n"
    "<entry><title type=\"text\">Night sky &amp; weather</title><link href=\"http://127.0.0.1/sky\"/></entry>\n"
    "</feed>\n";
const char kEmpty[] = "<rss version=\"2.0\"><channel><title>Quiet</title></channel></rss>";
const char kBroken[] = "<rss version=\"2.0\"><channel><item><title>Cut off";
// One text node of a megabyte: the title keeps its first 2000 characters.
const std::string kHugeTitle = std::string(1u << 20, 'W');
const std::string kHuge = "<rss version=\"2.0\"><channel><item><title>" + kHugeTitle +
                          "</title></item><item><title>Next</title></item></channel></rss>";

TEST(NewsTicker, ShowsTheTitlesOfRssAndAtomFeedsAndSaysWhenAFeedCannotBeRead) {
  FeedServer server({{"/rss.xml", kRss},
                     {"/atom.xml", kAtom},
                     {"/empty.xml", kEmpty},
                     {"/broken.xml", kBroken},
                     {"/huge.xml", kHuge}});
  DemoApp app("samples-ticker", {"NewsTicker"});
  ASSERT_TRUE(app.Installed());
  struct Case {
    const char* path;
    std::string shown;  // the window's text: its titles, or the readable line
  } cases[] = {
      {"/broken.xml", "Feed unavailable"},
      {"/missing.xml", "Feed unavailable"},
      {"/rss.xml", "Rivers rise after the storm  |  Bridges & roads reopen"},
      {"/atom.xml", "Comet seen over the hills  |  Night sky & weather"},
      {"/empty.xml", "No items"},
      {"/huge.xml", kHugeTitle.substr(0, 2000) + "  |  Next"},
  };
  // One ticker per case, all in one theme.
  std::string theme = "[Info]\r\nNumberOfFrimlet=" + std::to_string(std::size(cases)) + "\r\n";
  for (size_t i = 0; i < std::size(cases); ++i)
    theme += "[frimlet-" + std::to_string(i) +
             "]\r\nWidgetIniPath=plugins\\NewsTicker\\FRIMLET.ini\r\ndllName=NewsTicker.dll\r\nFormState=1/255/0/0/0/1/40|" +
             std::to_string(40 + 60 * i) + "|440|40/\r\nFeedUrl=" + server.Url(cases[i].path) + "\r\n";
  app.Write("Themes\\Demo.lmfTheme", theme);
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  ASSERT_NE(WaitForPhoto(host.pid(), "LmfNewsTicker", std::size(cases)), nullptr);
  std::map<int, HWND> byTop;
  for (HWND w : WindowsOf(host.pid(), "LmfNewsTicker")) byTop[RectOf(w).top] = w;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].path);
    HWND ticker = byTop[40 + 60 * static_cast<int>(i)];
    ASSERT_NE(ticker, nullptr);
    EXPECT_TRUE(WaitFor([&] { return WindowTextOf(ticker) == cases[i].shown; })) << WindowTextOf(ticker).size();
  }

  // A click on the title opens its link with the system's browser.
  FakeBrowser browser;
  HWND rss = byTop[40 + 60 * 2];
  RECT r = RectOf(rss);
  ClickAt(r.left + 150, (r.top + r.bottom) / 2);
  std::vector<std::string> opened;
  EXPECT_TRUE(WaitFor([&] { return !(opened = browser.Opened()).empty(); }));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0] == "http://127.0.0.1/rivers" || opened[0] == "http://127.0.0.1/bridges") << opened[0];
}

// A feed is outside input: a link that is no web address (a file to run, a
// script, another protocol) is never handed to the shell.
TEST(NewsTicker, AClickOnATitleWhoseLinkIsNoWebAddressOpensNothing) {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  std::string script = std::string(temp) + "lmf-ticker-click.lmfclick";
  std::string fileUrl = "file:///" + script;
  std::replace(fileUrl.begin(), fileUrl.end(), '\\', '/');
  auto feed = [](const std::string& link) {
    return "<rss version=\"2.0\"><channel><item><title>Click me</title><link>" + link +
           "</link></item></channel></rss>";
  };
  struct Case {
    const char* path;
    std::string link;
  } cases[] = {
      {"/file.xml", fileUrl},
      {"/path.xml", script},
      {"/script.xml", "javascript:alert(1)"},
      {"/ftp.xml", "ftp://127.0.0.1/news"},
      {"/mail.xml", "mailto:news@127.0.0.1"},
      {"/web.xml", "http://127.0.0.1/web"},  // the one that opens, last
  };
  std::map<std::string, std::string> bodies;
  for (const Case& c : cases) bodies[c.path] = feed(c.link);
  FeedServer server(bodies);
  DemoApp app("samples-ticker-links", {"NewsTicker"});
  ASSERT_TRUE(app.Installed());
  std::string theme = "[Info]\r\nNumberOfFrimlet=" + std::to_string(std::size(cases)) + "\r\n";
  for (size_t i = 0; i < std::size(cases); ++i)
    theme += "[frimlet-" + std::to_string(i) +
             "]\r\nWidgetIniPath=plugins\\NewsTicker\\FRIMLET.ini\r\ndllName=NewsTicker.dll\r\nFormState=1/255/0/0/0/1/40|" +
             std::to_string(40 + 60 * i) + "|440|40/\r\nFeedUrl=" + server.Url(cases[i].path) + "\r\n";
  app.Write("Themes\\Demo.lmfTheme", theme);
  FakeBrowser browser({"javascript", "ftp", "mailto"}, ".lmfclick");
  std::ofstream(script) << "a file the shell would open\n";
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  ASSERT_NE(WaitForPhoto(host.pid(), "LmfNewsTicker", std::size(cases)), nullptr);
  std::map<int, HWND> byTop;
  for (HWND w : WindowsOf(host.pid(), "LmfNewsTicker")) byTop[RectOf(w).top] = w;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].link);
    HWND ticker = byTop[40 + 60 * static_cast<int>(i)];
    ASSERT_NE(ticker, nullptr);
    ASSERT_TRUE(WaitFor([&] { return WindowTextOf(ticker) == "Click me"; })) << WindowTextOf(ticker);
    RECT r = RectOf(ticker);
    ClickAt(r.left + 150, (r.top + r.bottom) / 2);
    Sleep(300);
  }
  // The web address opens, after all the others were clicked: what the
  // shell was asked for by then is all it will be asked for.
  std::vector<std::string> opened;
  EXPECT_TRUE(WaitFor([&] { return !(opened = browser.Opened()).empty(); }));
  Sleep(1000);
  opened = browser.Opened();
  EXPECT_EQ(opened, std::vector<std::string>{"http://127.0.0.1/web"});
  DeleteFileA(script.c_str());
}

}  // namespace
