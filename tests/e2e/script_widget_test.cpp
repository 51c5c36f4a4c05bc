// The script widget runtime with the real host: script photos started from
// a theme draw (checked by their pixels), restart when their widget.lua
// changes, show their error when it is broken and recover when it is fixed;
// a runaway script leaves the host answering and the other photos drawing.
#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "sdk/lumifold_widget.h"
#include "tests/e2e/e2e_util.h"
#include "tests/e2e/loopback_server.h"

using namespace lmf::e2e;

namespace {

const char kClass[] = "LmfScriptWidget";

// One script photo per folder below plugins\, in a theme of their own.
class ScriptApp : public AppFolder {
 public:
  ScriptApp(const std::string& name, const std::vector<std::string>& scripts) : AppFolder(name) {
    CopyFromBuild("samples\\dll\\ScriptWidget.dll", "Res\\Dll\\ScriptWidget.dll");
    std::string theme = "[Info]\r\nNumberOfFrimlet=" + std::to_string(scripts.size()) + "\r\n";
    for (size_t i = 0; i < scripts.size(); ++i) {
      std::string folder = "plugins\\Script" + std::to_string(i) + "\\";
      Write(folder + "FRIMLET.ini", "[Info]\r\nName=Script " + std::to_string(i) + "\r\ndllName=ScriptWidget.dll\r\n");
      Write(folder + "widget.lua", scripts[i]);
      theme += "[frimlet-" + std::to_string(i) + "]\r\nWidgetIniPath=" + folder +
               "FRIMLET.ini\r\nName=Script\r\ndllName=ScriptWidget.dll\r\nFormState=1/255/0/0/0/1/" +
               std::to_string(100 + 200 * i) + "|100|120|80/\r\n";
    }
    Write("Themes\\Scripts.lmfTheme", theme);
    Write("config.ini", "[CONFIG]\r\nautostart=0\r\ncurThemeName=Scripts.lmfTheme\r\n");
  }
  void Script(size_t i, const std::string& source) const {
    Write("plugins\\Script" + std::to_string(i) + "\\widget.lua", source);
  }
};

// The script photos of process `pid`, ordered left to right.
std::vector<HWND> Photos(DWORD pid, size_t count) {
  std::vector<HWND> found;
  WaitFor(
      [&] {
        found.clear();
        for (HWND w = FindWindowExA(nullptr, nullptr, kClass, nullptr); w; w = FindWindowExA(nullptr, w, kClass, nullptr)) {
          DWORD owner = 0;
          GetWindowThreadProcessId(w, &owner);
          if (owner == pid && IsWindowVisible(w)) found.push_back(w);
        }
        return found.size() == count;
      },
      15000);
  std::sort(found.begin(), found.end(), [](HWND a, HWND b) {
    RECT ra, rb;
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    return ra.left < rb.left;
  });
  return found;
}

// The colour the screen shows at the middle of the window, as 0xRRGGBB.
unsigned MiddleColour(HWND wnd) {
  RECT r;
  GetWindowRect(wnd, &r);
  HDC screen = GetDC(nullptr);
  COLORREF c = GetPixel(screen, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ReleaseDC(nullptr, screen);
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

std::string TextOf(HWND wnd) {
  char text[4096] = {};
  GetWindowTextA(wnd, text, sizeof text);
  return text;
}

std::string Fill(const char* colour, const char* extra = "") {
  return std::string(extra) + "\nfunction on_paint(g) g:rect(0, 0, g.width, g.height, {fill = \"" + colour + "\"}) end\n";
}

TEST(ScriptWidget, DrawsReloadsOnASaveShowsItsErrorAndRecovers) {
  ScriptApp app("script-reload", {Fill("#ff0000", "print('hello from the script')")});
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  std::vector<HWND> photos = Photos(host.pid(), 1);
  ASSERT_EQ(photos.size(), 1u);
  HWND photo = photos[0];
  EXPECT_TRUE(WaitFor([&] { return MiddleColour(photo) == 0xFF0000; }, 5000)) << std::hex << MiddleColour(photo);

  // Saved: the photo changes, and says how long that took.
  auto saved = std::chrono::steady_clock::now();
  app.Script(0, Fill("#00ff00"));
  EXPECT_TRUE(WaitFor([&] { return MiddleColour(photo) == 0x00FF00; }, 5000)) << std::hex << MiddleColour(photo);
  std::printf("save to redraw: %lld ms\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                      std::chrono::steady_clock::now() - saved)
                                                                      .count()));

  // Broken: the error in the photo (its panel) and in its caption.
  app.Script(0, "function on_paint(g)\n  g:rect(0, 0, 1, 1, {fill = 'green'})\nend\n");
  EXPECT_TRUE(WaitFor([&] { return TextOf(photo).find("widget.lua:2: style.fill") != std::string::npos; }, 5000))
      << TextOf(photo);
  unsigned panel = MiddleColour(photo);
  EXPECT_NE(panel, 0x00FF00u);
  EXPECT_NE(panel, 0u);

  // Fixed: drawing again, no error.
  app.Script(0, Fill("#0000ff"));
  EXPECT_TRUE(WaitFor([&] { return MiddleColour(photo) == 0x0000FF; }, 5000)) << std::hex << MiddleColour(photo);
  EXPECT_EQ(TextOf(photo), "Script 0");

  // "Script log..." shows what the script printed and the error, newest last.
  RECT r;
  GetWindowRect(photo, &r);
  ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2, true);
  ASSERT_NE(WaitForPopupMenu(host.pid()), nullptr);
  SetCursorPos(640, 900);
  Sleep(100);
  for (int i = 0; i < 5; ++i) Press({VK_UP});  // Close, Clone, Settings..., Reload script, Script log...
  Press({VK_RETURN});
  HWND log = WaitForWindow("LmfScriptLog", nullptr);
  ASSERT_NE(log, nullptr);
  HWND edit = FindChild(log, "Edit");
  ASSERT_NE(edit, nullptr);
  // Another process's text box answers WM_GETTEXT, not GetWindowText.
  std::string text(1 << 16, '\0');
  text.resize(static_cast<size_t>(SendMessageA(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  size_t hello = text.find("hello from the script"), error = text.find("error: widget.lua:2: style.fill");
  EXPECT_NE(hello, std::string::npos) << text;
  EXPECT_NE(error, std::string::npos) << text;
  EXPECT_LT(hello, error);
}

TEST(ScriptWidget, ARunawayScriptEndsWithItsErrorWhileTheHostAndTheOtherPhotosGoOn) {
  // The second photo changes colour five times a second.
  const std::string blinker =
      "local on = false\nevery(200, function() on = not on redraw() end)\n"
      "function on_paint(g) g:rect(0, 0, g.width, g.height, {fill = on and '#ffffff' or '#808080'}) end\n";
  ScriptApp app("script-runaway", {Fill("#ff0000"), blinker});
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  std::vector<HWND> photos = Photos(host.pid(), 2);
  ASSERT_EQ(photos.size(), 2u);
  const char* const runaways[] = {
      "every(100, function() while true do end end)",
      "every(100, function() local t = {} while true do t[#t + 1] = ('x'):rep(1000) .. #t end end)",
      "every(100, function() local function f() return 1 + f() end f() end)",
      "every(100, function() while true do pcall(string.rep, 'x', 1 << 40) end end)",
  };
  for (const char* runaway : runaways) {
    SCOPED_TRACE(runaway);
    app.Script(0, Fill("#ff0000", runaway));
    // While it runs, the host answers a sent message within a second.
    for (int i = 0; i < 10; ++i) {
      EXPECT_TRUE(HostAnswers(main, 1000));
      Sleep(50);
    }
    EXPECT_TRUE(WaitFor([&] { return TextOf(photos[0]).rfind("Script error: ", 0) == 0; }, 5000)) << TextOf(photos[0]);
    EXPECT_TRUE(HostAnswers(main, 1000));
    // The other photo still draws.
    unsigned first = MiddleColour(photos[1]);
    EXPECT_TRUE(WaitFor([&] { return MiddleColour(photos[1]) != first; }, 3000));
    EXPECT_EQ(TextOf(photos[1]), "Script 1");
  }
  EXPECT_TRUE(host.Running());
}

// A storm of changes in the skin folder (hundreds of files written, editors'
// scratch files among them) restarts the script a few times at most: the
// host answers all along, and the photo ends up running the last script.
TEST(ScriptWidget, AStormOfFolderChangesLeavesTheHostAnsweringAndRunsTheLastScript) {
  ScriptApp app("script-storm", {Fill("#ff0000", "print('start')")});
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  std::vector<HWND> photos = Photos(host.pid(), 1);
  ASSERT_EQ(photos.size(), 1u);
  EXPECT_TRUE(WaitFor([&] { return MiddleColour(photos[0]) == 0xFF0000; }, 5000));
  for (int i = 0; i < 300; ++i) {
    app.Write("plugins\\Script0\\data\\file" + std::to_string(i) + ".txt", std::string(i * 10, 'x'));
    app.Write("plugins\\Script0\\.widget.lua.swp", std::to_string(i));
    if (i % 50 == 0) EXPECT_TRUE(HostAnswers(main, 1000));
  }
  app.Script(0, Fill("#00ff00", "print('start')"));
  EXPECT_TRUE(HostAnswers(main, 1000));
  EXPECT_TRUE(WaitFor([&] { return MiddleColour(photos[0]) == 0x00FF00; }, 5000)) << std::hex << MiddleColour(photos[0]);
  EXPECT_EQ(TextOf(photos[0]), "Script 0");
}

// HTTP on 127.0.0.1, an ephemeral port, one fixed body for every request.
class OneBodyServer : public LoopbackServer {
 public:
  explicit OneBodyServer(std::string body) : body_(std::move(body)) { Start(); }
  ~OneBodyServer() override { Stop(); }

 private:
  void Answer(SOCKET c, const std::string&) override {
    SendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" +
                   body_);
  }

  std::string body_;
};

// download() goes through the host's download request and its answer: the
// body reaches the script (else the photo turns red); then an address nobody
// answers reports a failure (blue).
TEST(ScriptWidget, DownloadsGoThroughTheHost) {
  OneBodyServer server("fetched by the host");
  const std::string script =
      "local colour = '#808080'\n"
      "download('" + server.Url("/a.txt") + "', function(ok, body)\n"
      "  colour = '#ff0000'\n"
      "  if ok and body == 'fetched by the host' then\n"
      "    download('http://127.0.0.1:1/none', function(ok2) colour = ok2 and '#ff0000' or '#0000ff' redraw() end)\n"
      "  end\n"
      "  redraw()\n"
      "end)\n"
      "function on_paint(g) g:rect(0, 0, g.width, g.height, {fill = colour}) end\n";
  ScriptApp app("script-download", {script});
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  std::vector<HWND> photos = Photos(host.pid(), 1);
  ASSERT_EQ(photos.size(), 1u);
  EXPECT_TRUE(WaitFor([&] { return MiddleColour(photos[0]) == 0x0000FF; }, 15000)) << std::hex << MiddleColour(photos[0]);
}

// The two script samples install from their packages, as the shell opens
// them, start from a theme under their own DLL names and run without error;
// a click on the to-do note's second item ticks it, kept in the theme.
TEST(ScriptWidget, TheScriptSamplesInstallFromTheirPackagesAndRun) {
  AppFolder app("script-samples");
  app.Write("config.ini", "[CONFIG]\r\nautostart=0\r\n");
  for (const char* name : {"MonthCalendar", "ToDoNote"}) {
    HostProcess copy = app.Start({BuildDir() + "samples\\" + name + ".LMFWidget"});
    ASSERT_NE(copy.WaitForMainWindow(), nullptr) << name;
    copy.Kill();
    EXPECT_TRUE(app.Exists(std::string("plugins\\") + name + "\\widget.lua")) << name;
    EXPECT_TRUE(app.Exists(std::string("Res\\Dll\\") + name + ".dll")) << name;
  }
  std::string theme = "[Info]\r\nNumberOfFrimlet=2\r\n";
  int i = 0;
  for (const char* name : {"MonthCalendar", "ToDoNote"}) {
    theme += "[frimlet-" + std::to_string(i) + "]\r\nWidgetIniPath=plugins\\" + name + "\\FRIMLET.ini\r\nName=" + name +
             "\r\ndllName=" + name + ".dll\r\nFormState=1/255/0/0/0/1/" + std::to_string(100 + 300 * i) +
             "|100|224|204/\r\n";
    ++i;
  }
  app.Write("Themes\\Samples.lmfTheme", theme);
  app.Write("config.ini", "[CONFIG]\r\nautostart=0\r\ncurThemeName=Samples.lmfTheme\r\n");
  HostProcess host = app.Start();
  ASSERT_NE(host.WaitForMainWindow(), nullptr);
  std::vector<HWND> photos = Photos(host.pid(), 2);
  ASSERT_EQ(photos.size(), 2u);
  EXPECT_TRUE(WaitFor([&] { return TextOf(photos[0]) == "Month Calendar"; }, 5000)) << TextOf(photos[0]);
  EXPECT_TRUE(WaitFor([&] { return TextOf(photos[1]) == "To-do Note"; }, 5000)) << TextOf(photos[1]);
  const std::string themePath = app.Path("Themes\\Samples.lmfTheme");
  auto items = [&] {
    char buf[4096] = "";
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, themePath.c_str());
    GetPrivateProfileStringA("frimlet-1", "script.items", "", buf, sizeof buf, themePath.c_str());
    return std::string(buf);
  };
  EXPECT_TRUE(WaitFor([&] { return items().rfind("0 Water the plants\\x0a0 Call the dentist", 0) == 0; }, 5000))
      << items();
  RECT r;
  GetWindowRect(photos[1], &r);
  // A click the busy machine lost (the note still unticked after a long
  // wait) is given once more; a slow one is not, or it would untick.
  const auto ticked = [&] { return items().rfind("0 Water the plants\\x0a1 Call the dentist", 0) == 0; };
  ClickAt(r.left + 60, r.top + 40 + 26 + 12);  // the second item
  if (!WaitFor(ticked, 10000)) ClickAt(r.left + 60, r.top + 40 + 26 + 12);
  EXPECT_TRUE(WaitFor(ticked, 10000)) << items();
}

// Scripts made to hurt: each ends in its error in the photo (or, for the
// text that is merely odd, draws), in bounded time, the host answering.
TEST(HostileInputs, ScriptsMadeToHurtEndInTheirErrorWhileTheHostAnswers) {
  const std::pair<std::string, const char*> cases[] = {
      {std::string(10 << 20, 'x'), "widget.lua: the skin folder has no widget.lua, or it cannot be read"},
      {std::string("\x1bLuaT\0\x19\x93\r\n\x1a\n", 12) + std::string(100, '\0'), "attempt to load a binary chunk"},
      {"return " + std::string(100000, '(') + "1" + std::string(100000, ')'), "C stack overflow"},
      {"local s = string.rep('\\xff\\xfe\\0', 1000) print(s)\n" + Fill("#00ff00").substr(1), nullptr},
      {"function on_paint(g) g:text(string.rep('\\xc3\\x28', 5000), 0, 0, g.width, g.height, {size = 400}) end\n",
       nullptr},
  };
  ScriptApp app("script-hostile", {Fill("#ff0000")});
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);
  std::vector<HWND> photos = Photos(host.pid(), 1);
  ASSERT_EQ(photos.size(), 1u);
  for (const auto& [source, error] : cases) {
    SCOPED_TRACE(source.substr(0, 60));
    app.Script(0, Fill("#0000ff"));
    // After ten megabytes of script the next reload may take a while on a busy machine.
    EXPECT_TRUE(WaitFor([&] { return MiddleColour(photos[0]) == 0x0000FF; }, 20000));
    app.Script(0, source);
    if (error) {
      EXPECT_TRUE(WaitFor([&] { return TextOf(photos[0]).find(error) != std::string::npos; }, 10000)) << TextOf(photos[0]);
    } else {
      EXPECT_TRUE(WaitFor([&] { return MiddleColour(photos[0]) != 0x0000FF; }, 5000));
      EXPECT_EQ(TextOf(photos[0]), "Script 0");
    }
    EXPECT_TRUE(HostAnswers(main, 1000));
  }
  EXPECT_TRUE(host.Running());
}

// What this process holds: kernel handles, GDI objects, and its windows
// and menus (Wine answers 0 to GetProcessHandleCount and GetGuiResources).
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

#ifdef _WIN64
constexpr int kRuntimeHandlesPerLoad = 0;
#else
// The x86 toolchain's two handles per load of a DLL (see samples/README.md).
constexpr int kRuntimeHandlesPerLoad = 2;
#endif

// Started and stopped again and again inside this process, as theme
// switches do: its Lua state, folder watcher thread, timers, window and
// pictures all go with the photo, the DLL unloaded too.
TEST(ScriptWidget, StartedAndStoppedAgainAndAgainItGivesBackWhatItTook) {
  ScriptApp app("script-leak", {"every(100, function() settings.set('n', time.ms()) redraw() end)\n"
                                "print('started')\n"
                                "function on_paint(g)\n"
                                "  g:rect(0, 0, g.width, g.height, {fill = '#203040', radius = 8})\n"
                                "  g:text('hello', 0, 0, g.width, g.height, {align = 'center'})\n"
                                "  g:picture('missing.png', 0, 0, 10, 10)\n"
                                "end\n"});
  Gdiplus::GdiplusStartupInput gdiplusInput;
  ULONG_PTR gdiplusToken = 0;
  ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr), Gdiplus::Ok);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "LmfScriptLeakHost";
  RegisterClassA(&wc);
  HWND host = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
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
  const std::string dll = app.Path("Res\\Dll\\ScriptWidget.dll");
  const std::string ini = app.Path("plugins\\Script0\\FRIMLET.ini");
  auto round = [&] {
    HMODULE module = LoadLibraryA(dll.c_str());
    ASSERT_NE(module, nullptr);
    auto init = reinterpret_cast<Init>(reinterpret_cast<void*>(GetProcAddress(module, "InitPlugin")));
    auto exit = reinterpret_cast<Exit>(reinterpret_cast<void*>(GetProcAddress(module, "ExitPlugin")));
    ASSERT_TRUE(init && exit);
    const int id = init(host, host, app.Dir().c_str(), ini.c_str(), token, 0, 0, 100, 100, "Scripts.lmfTheme");
    ASSERT_GE(id, 0);
    pump(700);  // it draws, its timers run, its settings are saved
    exit(id, 0);
    pump(0);
    FreeLibrary(module);
  };
  round();
  Held first = HeldNow();
  for (int i = 0; i < 4; ++i) round();
  const Held last = HeldNow();
  first.handles += 4 * kRuntimeHandlesPerLoad;
  EXPECT_TRUE(last == first) << "after the first round (and the runtime's share) " << Describe(first)
                             << ", after five " << Describe(last);
  // Its settings reached the theme.
  char n[64] = "";
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, app.Path("Themes\\Scripts.lmfTheme").c_str());
  GetPrivateProfileStringA("frimlet-0", "script.n", "", n, sizeof n, app.Path("Themes\\Scripts.lmfTheme").c_str());
  EXPECT_NE(n[0], '\0');
  DestroyWindow(host);
  CryptReleaseContext(provider, 0);
  Gdiplus::GdiplusShutdown(gdiplusToken);
}

}  // namespace
