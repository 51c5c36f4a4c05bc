// The leak soak: the host driven through thousands of everyday actions (photos
// added and removed, tray menus, show cases, the options window, theme
// switches, each one starting or stopping the four sample widgets) must end
// with the handles, window objects and memory it began with. Read from
// outside, as a task manager reads them.
//
// LMF_SOAK_SCALE scales the counts: 1 is the full soak, the default of
// scripts/stress soak; 0.05 when the program is run without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adapters/libzip/zip_libzip.h"
#include "sdk/lumifold_messages.h"
#include "tests/e2e/e2e_util.h"

#include <psapi.h>

namespace lmf::e2e {
namespace {

constexpr UINT kUsageMessage = WM_APP + 12;  // see tests/widgets/test_widget.cpp

double Scale() {
  const char* text = std::getenv("LMF_SOAK_SCALE");
  const double scale = text ? std::atof(text) : 0.05;
  return scale > 0 ? scale : 0.05;
}
int Times(int full) { return std::max(2, static_cast<int>(full * Scale())); }

struct Usage {
  DWORD gdi = 0, user = 0, handles = 0;
  SIZE_T privateBytes = 0;
};

// Read from outside first, as a task manager reads them; where the system
// answers nothing for another process (Wine does for all four), a photo of the
// test widget counts them inside the host.
Usage Measure(HANDLE process, HWND photo) {
  Usage u;
  u.gdi = GetGuiResources(process, GR_GDIOBJECTS);
  u.user = GetGuiResources(process, GR_USEROBJECTS);
  GetProcessHandleCount(process, &u.handles);
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  pmc.cb = sizeof pmc;
  if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc))
    u.privateBytes = pmc.PrivateUsage;
  auto inside = [&](WPARAM what) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(photo, kUsageMessage, what, 0, SMTO_NORMAL, 30000, &answer);
    return static_cast<DWORD>(answer);
  };
  if (!u.gdi) u.gdi = inside(0);
  if (!u.user) u.user = inside(1);
  if (!u.handles) u.handles = inside(2);
  if (!u.privateBytes) u.privateBytes = SIZE_T{inside(3)} * 1024;
  return u;
}

void Print(const char* when, const Usage& u) {  // one line of the report
  std::printf("soak, after %-26s GDI objects %lu, USER objects %lu, handles %lu, private bytes %lu KiB\n", when,
              static_cast<unsigned long>(u.gdi), static_cast<unsigned long>(u.user),
              static_cast<unsigned long>(u.handles), static_cast<unsigned long>(u.privateBytes / 1024));
  std::fflush(stdout);
}

// The test widget installed as "Clock", one photo in Default.lmfTheme; in
// Garden.lmfTheme that photo and one of each sample widget, so that every
// theme switch starts or stops the samples.
const char* const kSamples[][2] = {{"AnalogClock", "Analogue Clock"},
                                   {"PhotoFrame", "Photo Frame"},
                                   {"SystemMeter", "System Meter"},
                                   {"NewsTicker", "News Ticker"}};

class SoakApp : public AppFolder {
 public:
  SoakApp() : AppFolder("soak") {
    CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\Clock.dll");
    Write("plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=Clock\r\nAuthor=Tester\r\ndllName=Clock.dll\r\n");
    const std::string clock =
        "[Info]\r\nAuthor=Tester\r\nNumberOfFrimlet=%d\r\n\r\n[frimlet-0]\r\nWidgetIniPath=plugins\\Clock\\FRIMLET.ini\r\n"
        "Name=Clock\r\ndllName=Clock.dll\r\n";
    std::string garden;
    int photos = 1;
    // LMF_SOAK_SAMPLES names the samples to run (all of them by default).
    const char* only = std::getenv("LMF_SOAK_SAMPLES");
    for (const auto& [folder, name] : kSamples) {
      if (only && !std::strstr(only, folder)) continue;
      if (!Unpack(BuildDir() + "samples\\" + folder + ".LMFWidget")) continue;
      garden += "\r\n[frimlet-" + std::to_string(photos++) + "]\r\nWidgetIniPath=plugins\\" + folder +
                "\\FRIMLET.ini\r\nName=" + name + "\r\ndllName=" + folder + ".dll\r\n";
    }
    samples_ = photos - 1;
    auto header = [&](int count) {
      std::string text = clock;
      text.replace(text.find("%d"), 2, std::to_string(count));
      return text;
    };
    Write("Themes\\Default.lmfTheme", header(1));
    Write("Themes\\Garden.lmfTheme", header(photos) + garden);
    // No log-on start: the prefix's next session would start this host again.
    Write("config.ini", "[CONFIG]\r\nautostart=0\r\ncurThemeName=Default.lmfTheme\r\n");
  }
  int Samples() const { return samples_; }

 private:
  // A widget package of the build, unpacked as the host would.
  bool Unpack(const std::string& package) {
    std::ifstream in(package, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    auto archive = LibZip().Open(bytes.str());
    if (!archive) return false;
    std::string data;
    for (std::size_t i = 0; i < archive->Entries().size(); ++i) {
      std::string name = archive->Entries()[i].name;
      if (name.empty() || name.back() == '/' || !archive->Extract(i, data)) continue;
      std::replace(name.begin(), name.end(), '/', '\\');
      Write(name, data);
    }
    return true;
  }

  int samples_ = 0;
};

class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = app_.Start();
    main_ = host_.WaitForMainWindow();
    ASSERT_NE(main_, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Photos() == 1; }));
  }

  // The host's top-level windows of class `cls` (visible ones only, or all).
  struct WindowCount {
    DWORD pid;
    const char* cls;
    bool visibleOnly;
    int n;
  };
  static BOOL CALLBACK CountWindow(HWND wnd, LPARAM param) {
    auto* c = reinterpret_cast<WindowCount*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(wnd, &owner);
    char name[64] = "";
    GetClassNameA(wnd, name, sizeof name);
    if (owner == c->pid && std::string(name) == c->cls && (!c->visibleOnly || IsWindowVisible(wnd))) ++c->n;
    return TRUE;
  }
  int Windows(const char* cls, bool visibleOnly) const {
    WindowCount count{host_.pid(), cls, visibleOnly, 0};
    EnumWindows(CountWindow, reinterpret_cast<LPARAM>(&count));
    return count.n;
  }
  int Photos() const { return Windows("LmfTestWidget", false); }
  // The visible popup menus of the host.
  int OpenMenus() const { return Windows("#32768", true); }

  HWND Photo() const { return FindProcessWindow(host_.pid(), "LmfTestWidget", false); }

  void AddAndRemove() {
    PostMessageA(main_, WM_HOST_CLONEPHOTO, 100, 0);
    ASSERT_TRUE(WaitFor([&] { return Photos() == 2; }, 5000));
    PostMessageA(main_, WM_HOST_CLOSEPHOTO, 101, 0);
    ASSERT_TRUE(WaitFor([&] { return Photos() == 1; }, 5000));
  }

  void TrayMenu() {
    TrayMouse(host_.pid(), WM_RBUTTONDOWN);
    ASSERT_NE(WaitForPopupMenu(host_.pid(), 5000), nullptr);
    Press({VK_ESCAPE});
    ASSERT_TRUE(WaitFor([&] { return FindProcessWindow(host_.pid(), "#32768", true) == nullptr; }, 5000));
  }

  void ShowCase() {
    Chord(VK_MENU, VK_F12);
    ASSERT_TRUE(WaitFor([&] { return FindProcessWindow(host_.pid(), "TfrmMask", true) != nullptr; }, 5000));
    Press({VK_ESCAPE});
    ASSERT_TRUE(WaitFor([&] { return FindProcessWindow(host_.pid(), "TfrmMask", false) == nullptr; }, 5000));
  }

  void Options() {
    TrayMouse(host_.pid(), WM_LBUTTONDBLCLK);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(main_) != FALSE; }, 5000));
    for (HWND list : FindChildren(main_, "ListBox")) RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PostMessageA(main_, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(main_) == FALSE; }, 5000));
  }

  // Picks the theme that is not current from the tray menu's Themes submenu:
  // Add Photo, Manage Photos..., Show case, Themes; in it five commands, then
  // the theme files in the order the folder lists them. Under Wine a keyboard
  // walk through the menus now and then ends with the menus still open and
  // nothing chosen; such a walk is closed and made again, at most three times.
  void SwitchTheme() {
    const std::string next = current_ == "Default" ? "Garden" : "Default";
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (TrySwitchTheme(next)) {
        ASSERT_TRUE(WaitFor([&] { return Photos() == 1; }, 30000));
        current_ = next;
        CloseMenus();
        return;
      }
      CloseMenus();
    }
    FAIL() << "no switch to " << next << " in three walks";
  }

  // Menus a walk left open (Wine now and then keeps one after the choice).
  void CloseMenus() {
    for (int i = 0; i < 3 && OpenMenus() > 0; ++i) {
      Press({VK_ESCAPE});
      WaitFor([&] { return OpenMenus() == 0; }, 2000);
    }
  }

  bool TrySwitchTheme(const std::string& next) {
    TrayMouse(host_.pid(), WM_RBUTTONDOWN);
    auto outline = OpenMenuOutline(app_, host_.pid(), {"Clock"});
    auto themes = std::find(outline.begin(), outline.end(), "Themes");
    if (themes == outline.end()) return false;
    int item = 0;
    bool found = false;
    for (auto it = themes + 1; it != outline.end() && it->rfind("  ", 0) == 0; ++it) {
      if (it->rfind("  " + next + ".lmfTheme", 0) == 0) {
        found = true;
        break;
      }
      if (*it != "  -") ++item;
    }
    if (!found) return false;
    Press({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT});
    // Keys pressed before the submenu is open would walk the menu above it.
    if (!WaitFor([&] { return OpenMenus() == 2; }, 10000)) return false;
    for (int i = 0; i < item; ++i) Press({VK_DOWN});
    Press({VK_RETURN});
    // The fade, the stop and the start take their time on a loaded machine.
    return WaitFor([&] { return app_.Read("config.ini").find(next + ".lmfTheme") != std::string::npos; }, 15000);
  }

  // Each kind of action `times` times; what the host holds afterwards.
  template <typename Action>
  Usage Repeat(const char* what, int times, Action action) {
    for (int i = 0; i < times && !HasFatalFailure(); ++i) {
      action();
      if (HasFatalFailure()) ADD_FAILURE() << what << " failed at round " << i + 1;
    }
    HostAnswers(main_);
    const int menus = OpenMenus();
    CloseMenus();
    const Usage u = Measure(host_.handle(), Photo());
    Print(what, u);
    if (menus) std::printf("soak, %d menus were left open and closed before the count\n", menus);
    return u;
  }

  SoakApp app_;
  HostProcess host_;
  HWND main_ = nullptr;
  std::string current_ = "Default";
};

TEST_F(Soak, EverydayActionsGiveBackWhatTheyTake) {
  // One of each first, so that what is made once on first use (fonts,
  // pictures, dialogs, the overlay's class) is there before the count begins.
  AddAndRemove();
  TrayMenu();
  ShowCase();
  Options();
  SwitchTheme();
  SwitchTheme();
  ASSERT_FALSE(HasFatalFailure());
  if (!std::getenv("LMF_SOAK_SAMPLES")) EXPECT_EQ(app_.Samples(), 4) << "the build's sample packages were not found";
  HostAnswers(main_);
  const Usage before = Measure(host_.handle(), Photo());
  Print("start", before);
  Repeat("photos added and removed", Times(1000), [&] { AddAndRemove(); });
  Repeat("tray menus", Times(1000), [&] { TrayMenu(); });
  Repeat("show cases", Times(200), [&] { ShowCase(); });
  Repeat("options windows", Times(200), [&] { Options(); });
  // An even count, so that it ends on the theme it began with.
  const int switches = Times(100) / 2 * 2;
  const Usage after = Repeat("theme switches", switches, [&] { SwitchTheme(); });
  // A leak of one object per action would show as tens to thousands; a few
  // may come and go with the system's own caches.
  EXPECT_LE(after.gdi, before.gdi + 8);
  EXPECT_LE(after.user, before.user + 8);
  EXPECT_LE(after.handles, before.handles + 8);
  // Each load of a sample DLL keeps what its statically linked C++ runtime
  // reserved at load (its emergency exception pool, some 70 KiB, never
  // given back at unload): the toolchain's share, beside the 2 MiB.
  const SIZE_T runtime = static_cast<SIZE_T>(switches / 2) * app_.Samples() * 80 * 1024;
  EXPECT_LE(after.privateBytes, before.privateBytes + 2 * 1024 * 1024 + runtime);
}

}  // namespace
}  // namespace lmf::e2e
