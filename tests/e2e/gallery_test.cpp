// The gallery as a user meets it: "Get widgets..." in the options window, a
// signed catalogue from a loopback HTTP server in this test process, an
// install and "Add to desktop"; a tampered package and a server that
// trickles a byte a second (the window answers and Cancel works), each with
// nothing written.
#include <winsock2.h>

#include <cstdio>
#include <windows.h>
#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapters/libzip/zip_libzip.h"
#include "adapters/win32/crypto_win32.h"
#include "catalogue/catalogue.h"
#include "tests/e2e/e2e_accessible.h"
#include "tests/e2e/e2e_util.h"
#include "tests/e2e/loopback_server.h"

namespace lmf::e2e {
namespace {

// A small HTTP/1.1 server on 127.0.0.1: files by path from a map; a path
// starting "/trickle/" sends its file a byte a second, one starting "/drop/"
// half of it before the connection drops.
class CatalogueServer : public LoopbackServer {
 public:
  CatalogueServer() { Start(); }
  ~CatalogueServer() override { Stop(); }
  void Put(const std::string& path, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[path] = body;
  }
  void Get(const std::string& path, std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    body = files_[path];
  }

 private:
  void Answer(SOCKET c, const std::string& path) override {
    std::string body;
    bool found;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = files_.find(path);
      found = it != files_.end();
      if (found) body = it->second;
    }
    if (!found) {
      SendAll(c, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    SendAll(c, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
    if (path.rfind("/drop/", 0) == 0) {
      SendAll(c, body.substr(0, body.size() / 2));  // and the connection goes
    } else if (path.rfind("/trickle/", 0) == 0) {
      for (std::size_t i = 0; i < body.size() && !Stopping(); ++i) {
        if (!SendAll(c, body.substr(i, 1))) break;
        Sleep(1000);
      }
    } else {
      SendAll(c, body);
    }
  }

  std::mutex mutex_;
  std::map<std::string, std::string> files_;
};

std::string Text(HWND wnd) {
  char buf[512] = {};
  SendMessageTimeoutA(wnd, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, nullptr);
  return buf;
}

class Gallery : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(crypto_.NewKeyP256(privateKey_, publicKey_));
    app_.Write("config.ini", "[CONFIG]\r\nautostart=0\r\nCatalogueUrl=" + server_.Url("/catalogue.json") +
                                 "\r\nCatalogueKeys=" + crypto_.ToBase64(publicKey_) + "\r\n");
    std::string dll;
    ASSERT_TRUE(ReadWhole(BuildDir() + "test-widgets\\test_widget.dll", dll));
    ASSERT_TRUE(zip_.Make({{"plugins/Clock/FRIMLET.ini", "[Info]\r\nName=Clock\r\nVersion=130\r\ndllName=clock.dll\r\n"},
                           {"Res/Dll/clock.dll", dll}},
                          6, package_));
  }
  static bool ReadWhole(const std::string& path, std::string& data) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(f, nullptr), got = 0;
    data.resize(size);
    const bool ok = ReadFile(f, &data[0], size, &got, nullptr) && got == size;
    CloseHandle(f);
    return ok;
  }
  // Serves a signed catalogue: the entry "Clock" for `served` at `path`,
  // signed for `signedFor`, then `more`.
  void Serve(const std::string& path, const std::string& served, const std::string& signedFor,
             const std::vector<CatalogueEntry>& more = {}) {
    CatalogueEntry e;
    e.id = "widget.clock";
    e.preview = clockPreview_;
    e.name = "Clock";
    e.author = "Lumifold";
    e.version = 130;
    e.package = server_.Url(path);
    e.size = signedFor.size();
    std::string digest;
    ASSERT_TRUE(crypto_.Sha256(signedFor, digest));
    for (unsigned char c : digest) {
      static const char* hex = "0123456789abcdef";
      e.sha256 += hex[c >> 4];
      e.sha256 += hex[c & 15];
    }
    e.host = "1.2.0";
    Catalogue c;
    c.made = "2026-12-18T10:00:00Z";
    c.entries = {e};
    c.entries.insert(c.entries.end(), more.begin(), more.end());
    const std::string json = CatalogueJson(c);
    std::string signature;
    ASSERT_TRUE(crypto_.SignP256(privateKey_, publicKey_, json, signature));
    server_.Put("/catalogue.json", json);
    server_.Put("/catalogue.json.sig", crypto_.ToBase64(signature) + "\n");
    server_.Put(path, served);
  }
  // The host, and its gallery opened from the options window (Ctrl+F12) by
  // its "Get widgets..." button.
  HWND OpenGallery() {
    host_ = app_.Start();
    HWND main = host_.WaitForMainWindow();
    if (!main) return nullptr;
    // Once the host answers, its hot keys are there.
    HostAnswers(main);
    Chord(VK_CONTROL, VK_F12);
    if (!WaitFor([&] { return IsWindowVisible(main) != FALSE; })) {
      std::fprintf(stderr, "the options window did not show\n");
      return nullptr;
    }
    HWND button = FindChild(main, "Button", "Get widgets...");
    RECT r{};
    if (!button || !GetWindowRect(button, &r)) {
      std::fprintf(stderr, "no Get widgets... button\n");
      return nullptr;
    }
    ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // A click the machine lost right after the window showed is given once
    // more; showing the gallery twice shows it once.
    if (HWND gallery = WaitForWindow("TfrmGallery", "Get widgets", 5000)) return gallery;
    ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return WaitForWindow("TfrmGallery", "Get widgets");
  }
  // An entry listed beside Clock and never installed here: its package
  // address serves nothing; its preview is the server's `preview` path.
  CatalogueEntry Listed(const char* id, const char* name, const char* author, EntryKind kind, int version,
                        const std::string& preview) {
    CatalogueEntry e;
    e.id = id;
    e.kind = kind;
    e.name = name;
    e.author = author;
    e.version = version;
    e.package = server_.Url(std::string("/") + id);
    e.preview = server_.Url(preview);
    e.size = 1;
    e.sha256 = std::string(64, '0');
    e.host = "1.2.0";
    return e;
  }
  HWND Control(HWND gallery, int id) { return GetDlgItem(gallery, id); }
  // Selects the list's first row with a click, as a user would.
  void SelectFirstRow(HWND gallery) {
    HWND list = Control(gallery, kList);
    RECT r;
    GetWindowRect(list, &r);
    ClickAt(r.left + 40, r.top + 30);
  }
  bool StatusIs(HWND gallery, const std::string& text, int ms = 15000) {
    return WaitFor([&] { return Text(Control(gallery, kStatus)) == text; }, ms);
  }
  // Where the host's gallery downloads to: outside the application folder.
  static std::string DownloadFolder() {
    char temp[MAX_PATH + 1] = {};
    GetTempPathA(sizeof temp, temp);
    return std::string(temp) + "Lumifold\\";
  }
  // No download is left, and none ever reached the application folder.
  bool DownloadsGone() {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((DownloadFolder() + "*.download~").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      FindClose(h);
      return false;
    }
    return !app_.Exists("package");
  }

  std::string Fetched(const std::string& path) {
    std::string body;
    server_.Get(path, body);
    return body;
  }

  enum { kSearch = 101, kList = 103, kStatus = 104, kInstall = 105, kUpdate, kAddToDesktop, kCancel, kClose };
  AppFolder app_{"gallery"};
  CatalogueServer server_;
  win32::Win32Crypto crypto_;
  LibZip zip_;
  std::string privateKey_, publicKey_, package_;
  std::string clockPreview_;  // the Clock entry's preview address
  HostProcess host_;
};

// A PNG of one colour, as a publisher's picture tool writes it.
std::string SolidPng(int width, int height, Gdiplus::Color color) {
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return std::string();
  char folder[MAX_PATH + 1] = {};
  GetTempPathA(sizeof folder, folder);
  const std::string path = std::string(folder) + "gallery-preview-fixture.png";
  {
    Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppARGB);
    Gdiplus::Graphics(&bitmap).Clear(color);
    const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    bitmap.Save(std::wstring(path.begin(), path.end()).c_str(), &png, nullptr);
  }
  Gdiplus::GdiplusShutdown(token);
  std::string bytes;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    DWORD size = GetFileSize(f, nullptr), got = 0;
    bytes.resize(size);
    if (!ReadFile(f, &bytes[0], size, &got, nullptr) || got != size) bytes.clear();
    CloseHandle(f);
  }
  DeleteFileA(path.c_str());
  return bytes;
}

// How many pixels of the colour the window shows on the screen.
int PixelsOnScreen(HWND wnd, COLORREF color) {
  RECT r;
  if (!GetWindowRect(wnd, &r)) return 0;
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof info.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  int count = 0;
  if (bmp && bits) {
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    const auto* px = static_cast<const std::uint32_t*>(bits);
    const std::uint32_t want = (static_cast<std::uint32_t>(GetRValue(color)) << 16) |
                               (static_cast<std::uint32_t>(GetGValue(color)) << 8) | GetBValue(color);
    for (int i = 0; i < w * h; ++i)
      if ((px[i] & 0xffffff) == want) ++count;
  }
  if (bmp) DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return count;
}

// The host's previews in the temporary folder ("lmf*.tmp").
int PreviewFilesLeft() {
  char folder[MAX_PATH + 1] = {};
  GetTempPathA(sizeof folder, folder);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((std::string(folder) + "lmf*.tmp").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  do ++n;
  while (FindNextFileA(h, &fd));
  FindClose(h);
  return n;
}

TEST_F(Gallery, BrowseInstallAndAddToDesktop) {
  // Beside Clock: a theme to install, and Notes installed in an older version.
  app_.CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\notes.dll");
  app_.Write("plugins\\Notes\\FRIMLET.ini", "[Info]\r\nName=Notes\r\nVersion=100\r\ndllName=notes.dll\r\n");
  auto other = [&](const char* id, const char* name, const char* author, EntryKind kind, int version) {
    return Listed(id, name, author, kind, version, std::string("/") + id + ".png");
  };
  server_.Put("/clock.png", SolidPng(64, 48, Gdiplus::Color(255, 70, 110, 160)));
  server_.Put("/theme.garden.png", SolidPng(64, 48, Gdiplus::Color(255, 90, 150, 80)));
  server_.Put("/widget.notes.png", SolidPng(48, 64, Gdiplus::Color(255, 230, 190, 60)));
  clockPreview_ = server_.Url("/clock.png");
  Serve("/Clock.LMFWidget", package_, package_,
        {other("theme.garden", "Garden", "Anna Berg", EntryKind::Theme, 2),
         other("widget.notes", "Notes", "Lumifold", EntryKind::Widget, 110)});
  HWND gallery = OpenGallery();
  ASSERT_NE(gallery, nullptr);
  ASSERT_TRUE(StatusIs(gallery, "3 entries in the catalogue.")) << Text(Control(gallery, kStatus));
  EXPECT_EQ(SendMessageA(Control(gallery, kList), LVM_GETITEMCOUNT, 0, 0), 3);
  SelectFirstRow(gallery);
  ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(Control(gallery, kInstall)) != FALSE; }));
  if (const char* shot = getenv("LMF_GALLERY_SHOT")) {
    // The pictures are in (the notes' one is upright, so its row shows the
    // band of a picture narrower than the box).
    WaitFor([&] { return PixelsOnScreen(Control(gallery, kList), RGB(230, 190, 60)) > 0; });
    RECT r;
    GetWindowRect(gallery, &r);
    SaveScreenPng(r, shot);
  }
  SendMessageA(Control(gallery, kInstall), BM_CLICK, 0, 0);
  ASSERT_TRUE(StatusIs(gallery, "\"Clock\" 130 is installed.")) << Text(Control(gallery, kStatus));
  EXPECT_TRUE(app_.Exists("plugins\\Clock\\FRIMLET.ini"));
  EXPECT_TRUE(app_.Exists("Res\\Dll\\clock.dll"));
  EXPECT_TRUE(DownloadsGone());
  ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(Control(gallery, kAddToDesktop)) != FALSE; }));
  SendMessageA(Control(gallery, kAddToDesktop), BM_CLICK, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return !CallsNamed(ReadWidgetLog(app_, "Res\\Dll\\clock.log"), "InitPlugin").empty(); }));
}

// Each entry's preview picture beside it in the list, fetched as the row
// shows; a picture that is no picture, or is missing, leaves its row
// without one. The pictures pass through the temporary folder only.
TEST_F(Gallery, PreviewsShowBesideTheirEntries) {
  const std::string png = SolidPng(64, 48, Gdiplus::Color(255, 255, 0, 255));
  ASSERT_FALSE(png.empty());
  server_.Put("/clock.png", png);
  server_.Put("/broken.png", "\x89PNG\r\n\x1a\n and then nothing of a picture");
  clockPreview_ = server_.Url("/clock.png");
  auto other = [&](const char* id, const char* name, const char* preview) {
    return Listed(id, name, "Lumifold", EntryKind::Widget, 1, preview);
  };
  Serve("/Clock.LMFWidget", package_, package_,
        {other("widget.notes", "Notes", "/broken.png"), other("widget.meter", "Meter", "/missing.png")});
  HWND gallery = OpenGallery();
  ASSERT_NE(gallery, nullptr);
  ASSERT_TRUE(StatusIs(gallery, "3 entries in the catalogue.")) << Text(Control(gallery, kStatus));
  HWND list = Control(gallery, kList);
  // The picture, scaled to the list's 48 x 36 at 96 dpi.
  EXPECT_TRUE(WaitFor([&] { return PixelsOnScreen(list, RGB(255, 0, 255)) >= 48 * 36; }, 15000))
      << PixelsOnScreen(list, RGB(255, 0, 255));
  EXPECT_LE(PixelsOnScreen(list, RGB(255, 0, 255)), 48 * 36);  // one row has it, and only at its size
  EXPECT_TRUE(WaitFor([&] { return PreviewFilesLeft() == 0; }, 10000));
  EXPECT_TRUE(DownloadsGone());
  // The window still answers and the rows still read.
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 3);
}

TEST_F(Gallery, ATamperedPackageSaysSoAndWritesNothing) {
  std::string tampered = package_;
  tampered[tampered.size() / 2] ^= 1;
  Serve("/Clock.LMFWidget", tampered, package_);
  HWND gallery = OpenGallery();
  ASSERT_NE(gallery, nullptr);
  ASSERT_TRUE(StatusIs(gallery, "1 entry in the catalogue.")) << Text(Control(gallery, kStatus));
  SelectFirstRow(gallery);
  ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(Control(gallery, kInstall)) != FALSE; }));
  SendMessageA(Control(gallery, kInstall), BM_CLICK, 0, 0);
  ASSERT_TRUE(StatusIs(gallery, "\"Clock\" was not installed: " + server_.Url("/Clock.LMFWidget") +
                                    ": its SHA-256 is not the one the catalogue signed for."))
      << Text(Control(gallery, kStatus));
  EXPECT_FALSE(app_.Exists("plugins\\Clock\\FRIMLET.ini"));
  EXPECT_FALSE(app_.Exists("Res\\Dll\\clock.dll"));
  EXPECT_TRUE(DownloadsGone());
}

TEST_F(Gallery, ATricklingServerLeavesTheWindowAnsweringAndCancelWorks) {
  Serve("/trickle/Clock.LMFWidget", package_, package_);
  HWND gallery = OpenGallery();
  ASSERT_NE(gallery, nullptr);
  ASSERT_TRUE(StatusIs(gallery, "1 entry in the catalogue.")) << Text(Control(gallery, kStatus));
  SelectFirstRow(gallery);
  ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(Control(gallery, kInstall)) != FALSE; }));
  SendMessageA(Control(gallery, kInstall), BM_CLICK, 0, 0);
  ASSERT_TRUE(StatusIs(gallery, "Downloading \"Clock\"..."));
  // The first bytes have come: the download is under way, waiting for more.
  ASSERT_TRUE(WaitFor([&] {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((DownloadFolder() + "*.download~").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return fd.nFileSizeLow > 0;
  }, 15000));
  // The window answers at once while the download waits for its bytes.
  DWORD_PTR result = 0;
  EXPECT_NE(SendMessageTimeoutA(gallery, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 500, &result), 0);
  ASSERT_TRUE(IsWindowEnabled(Control(gallery, kCancel)));
  SendMessageA(Control(gallery, kCancel), BM_CLICK, 0, 0);
  EXPECT_TRUE(StatusIs(gallery, "Cancelled; nothing was installed.", 3000));
  EXPECT_TRUE(WaitFor([&] { return DownloadsGone(); }, 5000));
  EXPECT_FALSE(app_.Exists("plugins\\Clock\\FRIMLET.ini"));
}

// Catalogue and package faults a user may meet: each says what happened in
// the status line and nothing reaches the application folder.
TEST_F(Gallery, TamperedCatalogueAndDroppedDownloadWriteNothing) {
  Serve("/drop/Clock.LMFWidget", package_, package_);
  HWND gallery = OpenGallery();
  ASSERT_NE(gallery, nullptr);
  ASSERT_TRUE(StatusIs(gallery, "1 entry in the catalogue.")) << Text(Control(gallery, kStatus));
  SelectFirstRow(gallery);
  ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(Control(gallery, kInstall)) != FALSE; }));
  SendMessageA(Control(gallery, kInstall), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return Text(Control(gallery, kStatus)).find("Downloading") == std::string::npos; }));
  const std::string status = Text(Control(gallery, kStatus));
  EXPECT_TRUE(status == "The package could not be downloaded (no network, or the server went away)." ||
              status.rfind("\"Clock\" was not installed: ", 0) == 0)
      << status;
  EXPECT_FALSE(app_.Exists("plugins\\Clock\\FRIMLET.ini"));
  EXPECT_TRUE(WaitFor([&] { return DownloadsGone(); }, 5000));
  host_.Kill();

  // A catalogue changed after it was signed is refused, as a whole.
  std::string signedJson = Fetched("/catalogue.json");
  signedJson.insert(signedJson.find("\"Clock\"") + 1, "X");
  server_.Put("/catalogue.json", signedJson);
  gallery = OpenGallery();
  ASSERT_NE(gallery, nullptr);
  EXPECT_TRUE(StatusIs(gallery, "The catalogue was refused: the catalogue is not signed by a known key."))
      << Text(Control(gallery, kStatus));
  EXPECT_EQ(SendMessageA(Control(gallery, kList), LVM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_TRUE(DownloadsGone());
}

// An update: the running photo of the widget stops, the newer package goes
// in, and the photo starts again as the same photo, as a theme's photos
// start; its section of the theme file is left as the photo wrote it.
TEST_F(Gallery, UpdateKeepsThePhotosSectionAndPlace) {
  app_.CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\clock.dll");
  app_.Write("plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=Clock\r\nVersion=120\r\ndllName=clock.dll\r\n");
  app_.Write("Themes\\Default.lmfTheme",
             "[Info]\r\nAuthor=Tester\r\nNumberOfFrimlet=1\r\n\r\n[frimlet-0]\r\nWidgetIniPath=plugins\\Clock\\FRIMLET.ini"
             "\r\nName=Clock\r\ndllName=clock.dll\r\nLeft=321\r\nTop=123\r\nFace=Roman\r\n\r\n");
  app_.Write("config.ini", app_.Read("config.ini") + "CheckForUpdates=0\r\n");
  Serve("/Clock.LMFWidget", package_, package_);
  HWND gallery = OpenGallery();
  ASSERT_NE(gallery, nullptr);
  auto calls = [&](const char* name) { return CallsNamed(ReadWidgetLog(app_, "Res\\Dll\\clock.log"), name); };
  ASSERT_TRUE(WaitFor([&] { return calls("InitPlugin").size() == 1; }));
  auto section = [&] {
    const std::string theme = app_.Read("Themes\\Default.lmfTheme");
    const std::size_t at = theme.find("[frimlet-0]");
    return at == std::string::npos ? std::string() : theme.substr(at);
  };
  const std::string before = section();
  ASSERT_FALSE(before.empty()) << app_.Read("Themes\\\\Default.lmfTheme");
  ASSERT_TRUE(StatusIs(gallery, "1 entry in the catalogue.")) << Text(Control(gallery, kStatus));
  SelectFirstRow(gallery);
  ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(Control(gallery, kUpdate)) != FALSE; }));
  SendMessageA(Control(gallery, kUpdate), BM_CLICK, 0, 0);
  ASSERT_TRUE(StatusIs(gallery, "\"Clock\" 130 is installed.")) << Text(Control(gallery, kStatus));
  ASSERT_TRUE(WaitFor([&] { return calls("InitPlugin").size() == 2; }));
  EXPECT_EQ(calls("ExitPlugin").size(), 1u);
  auto again = calls("InitPlugin")[1].args;
  EXPECT_EQ(again["IsNew"], "0");
  EXPECT_EQ(again["Index"], "0");
  EXPECT_NE(app_.Read("plugins\\Clock\\FRIMLET.ini").find("Version=130"), std::string::npos);
  // The photo writes its section itself, its widget's new version included;
  // the host changed nothing of it, and the photo is back at its place.
  std::string expected = before;
  expected.replace(expected.find("Version=120"), 11, "Version=130");
  EXPECT_EQ(section(), expected);
}

// The window as a screen reader and the keyboard meet it: every control is
// named, and Tab goes from the search box to the list and on to the first
// button that can be pressed; Esc closes the window.
TEST_F(Gallery, NamedForScreenReadersAndWalkedByTab) {
  CoInitialize(nullptr);
  Serve("/Clock.LMFWidget", package_, package_);
  HWND gallery = OpenGallery();
  ASSERT_NE(gallery, nullptr);
  ASSERT_TRUE(StatusIs(gallery, "1 entry in the catalogue.")) << Text(Control(gallery, kStatus));
  struct Named {
    int id;
    const char* name;
  } const controls[] = {
      {kSearch, "Search:"}, {kList, "Widgets and themes"}, {kInstall, "Install"}, {kUpdate, "Update"},
      {kAddToDesktop, "Add to desktop"}, {kCancel, "Cancel"}, {kClose, "Close"},
  };
  for (const Named& c : controls) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Accessible(Control(gallery, c.id)).Name(), c.name);
  }
  // The list's lines are read by the system's list-view proxy, which Wine's
  // oleacc does not have; the list's cells come from the core's model,
  // tested natively.
  auto focus = [&] {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(gallery, nullptr), &info);
    return info.hwndFocus;
  };
  ASSERT_TRUE(WaitFor([&] { return focus() == Control(gallery, kSearch); }));
  Press({VK_TAB});
  EXPECT_TRUE(WaitFor([&] { return focus() == Control(gallery, kList); }));
  Press({VK_DOWN});  // the first line, selected
  ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(Control(gallery, kInstall)) != FALSE; }));
  Press({VK_TAB});
  EXPECT_TRUE(WaitFor([&] { return focus() == Control(gallery, kInstall); }));
  Press({VK_ESCAPE});  // Esc closes the window, as Close does
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(gallery); }));
  CoUninitialize();
}

// The daily check, half a minute after the start: the catalogue offers a newer Clock, so the tray
// menu's second item is "Updates (1)" (without updates it is "Manage
// Photos..."), it opens the gallery, and config.ini notes when it checked.
TEST_F(Gallery, TheDailyCheckCountsUpdatesInTheTrayMenu) {
  app_.CopyFromBuild("test-widgets\\test_widget.dll", "Res\\Dll\\clock.dll");
  app_.Write("plugins\\Clock\\FRIMLET.ini", "[Info]\r\nName=Clock\r\nVersion=120\r\ndllName=clock.dll\r\n");
  Serve("/Clock.LMFWidget", package_, package_);
  host_ = app_.Start();
  ASSERT_NE(host_.WaitForMainWindow(), nullptr);
  // Half a minute after the start, not while it starts.
  Sleep(20000);
  EXPECT_EQ(app_.Read("config.ini").find("LastUpdateCheck="), std::string::npos);
  ASSERT_TRUE(WaitFor([&] { return app_.Read("config.ini").find("LastUpdateCheck=") != std::string::npos; }, 40000))
      << app_.Read("config.ini");
  EXPECT_EQ(FindProcessWindow(host_.pid(), "TfrmGallery", true), nullptr);  // quietly
  EXPECT_TRUE(WaitFor([&] { return DownloadsGone(); }, 5000));
  TrayMouse(host_.pid(), WM_RBUTTONDOWN);
  ASSERT_NE(WaitForPopupMenu(host_.pid()), nullptr);
  Press({VK_DOWN, VK_DOWN, VK_RETURN});
  EXPECT_NE(WaitForWindow("TfrmGallery", "Get widgets"), nullptr);
  // Nothing was installed without the user's click.
  EXPECT_NE(app_.Read("plugins\\Clock\\FRIMLET.ini").find("Version=120"), std::string::npos);
}

}  // namespace
}  // namespace lmf::e2e
