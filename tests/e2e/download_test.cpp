// Background downloads as a photo asks for them: a WM_COPYDATA request to the
// running host, a loopback HTTP server in this test process, and a window of
// ours that receives WM_HOST_DOWNLOADDONE.
#define PSAPI_VERSION 2  // GetProcessMemoryInfo from kernel32
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>
#include <wininet.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "sdk/lumifold_messages.h"
#include "tests/e2e/e2e_util.h"
#include "tests/e2e/loopback_server.h"

namespace lmf::e2e {
namespace {

constexpr unsigned kFailed = 19;

// Byte i of a generated body: a pattern that shows a lost or moved block.
char BodyByte(std::size_t i) { return static_cast<char>((i * 7 + i / 65536) & 0xFF); }

std::string Body(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = BodyByte(i);
  return s;
}

// The loopback server of these tests. Paths: /body/<n> answers n generated
// bytes, /status/<code> that status with a page, anything else 404 with a
// page.
class BodyServer : public LoopbackServer {
 public:
  BodyServer() { Start(); }
  ~BodyServer() override { Stop(); }

 private:
  void Answer(SOCKET c, const std::string& path) override {
    if (path.rfind("/body/", 0) == 0) {
      std::size_t size = std::stoull(path.substr(6));
      SendAll(c, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                     std::to_string(size) + "\r\nConnection: close\r\n\r\n");
      std::string chunk(65536, '\0');
      for (std::size_t sent = 0; sent < size;) {
        std::size_t n = std::min(chunk.size(), size - sent);
        for (std::size_t i = 0; i < n; ++i) chunk[i] = BodyByte(sent + i);
        if (!SendAll(c, chunk.substr(0, n))) break;
        sent += n;
      }
    } else if (path.rfind("/status/", 0) == 0) {
      const std::string page = "<html>status</html>";
      SendAll(c, "HTTP/1.1 " + path.substr(8) + " Status\r\nContent-Type: text/html\r\nContent-Length: " +
                     std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
    } else {
      const std::string page = "<html>not here</html>";
      SendAll(c, "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: " +
                     std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
    }
  }
};

// The photo's window that hears the result.
std::vector<WPARAM> gResults;

LRESULT CALLBACK NotifyProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_HOST_DOWNLOADDONE) {
    gResults.push_back(wParam);
    return 0;
  }
  return DefWindowProcA(wnd, msg, wParam, lParam);
}

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = NotifyProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "LmfDownloadNotify";
    RegisterClassA(&wc);
    notify_ = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(notify_, nullptr);
    gResults.clear();
    host_ = app_.Start();
    hostWnd_ = host_.WaitForMainWindow();
    ASSERT_NE(hostWnd_, nullptr);
  }
  void TearDown() override { DestroyWindow(notify_); }

  std::string Hd() const { return std::to_string(static_cast<long long>(reinterpret_cast<INT_PTR>(notify_))); }

  // Sends the payload as a photo does; returns once the host has taken it.
  void Request(const std::string& payload) {
    std::string bytes = payload + '\0';
    COPYDATASTRUCT cds{0, static_cast<DWORD>(bytes.size()), &bytes[0]};
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(hostWnd_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 10000, &answer);
  }

  // Pumps our messages until `count` results have arrived.
  bool WaitResults(std::size_t count, int ms = 60000) {
    for (int waited = 0; waited < ms; waited += 10) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      if (gResults.size() >= count) return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return false;
  }

  WPARAM Fetch(const std::string& url, const std::string& file, const char* flag = nullptr) {
    const std::size_t before = gResults.size();
    std::string payload = "<rssurl>" + url + "</rssurl><filepath>" + file + "</filepath>";
    if (flag) payload += std::string("<callbackflag>") + flag + "</callbackflag>";
    payload += "<hd>" + Hd() + "</hd>";
    Request(payload);
    EXPECT_TRUE(WaitResults(before + 1)) << url;
    return gResults.size() > before ? gResults[before] : static_cast<WPARAM>(-1);
  }

  AppFolder app_{"download"};
  HostProcess host_;
  HWND hostWnd_ = nullptr;
  HWND notify_ = nullptr;
  BodyServer server_;
};

TEST_F(Download, LargeBodyArrivesByteForByte) {
  const std::size_t size = 5 * 1024 * 1024 + 123;
  EXPECT_EQ(Fetch(server_.Url("/body/" + std::to_string(size)), app_.Path("big.bin"), "7"), 7u);
  const std::string got = app_.Read("big.bin");
  ASSERT_EQ(got.size(), size);
  EXPECT_TRUE(got == Body(size));
}

TEST_F(Download, WithoutCallbackFlagSuccessReportsZero) {
  EXPECT_EQ(Fetch(server_.Url("/body/100"), app_.Path("small.bin")), 0u);
  EXPECT_EQ(app_.Read("small.bin"), Body(100));
}

TEST_F(Download, EmptyBodyGivesAnEmptyFileAndSuccess) {
  EXPECT_EQ(Fetch(server_.Url("/body/0"), app_.Path("empty.bin"), "5"), 5u);
  EXPECT_TRUE(app_.Exists("empty.bin"));
  EXPECT_EQ(app_.Read("empty.bin"), "");
}

TEST_F(Download, FailuresReport19AndMakeNoFile) {
  struct Case {
    const char* what;
    std::string url, file;
  } const cases[] = {
      {"refused port", "http://127.0.0.1:" + std::to_string(LoopbackServer::RefusedPort()) + "/body/10",
       "refused.bin"},
      {"missing folder", server_.Url("/body/10"), "no such folder\\x.bin"},
      {"not found", server_.Url("/missing"), "missing.bin"},
      {"bad request, the lowest failing status", server_.Url("/status/400"), "status400.bin"},
      {"empty file path", server_.Url("/body/10"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = c.file.empty() ? std::string() : app_.Path(c.file);
    EXPECT_EQ(Fetch(c.url, file, "5"), kFailed);
    if (!c.file.empty()) EXPECT_FALSE(app_.Exists(c.file));
  }
  EXPECT_TRUE(host_.Running());
}

TEST_F(Download, WindowValueThatIsNoNumberShowsAnErrorAndFetchesNothing) {
  // The box is shown while the request is handled: the sender waits for it.
  std::thread sender([&] {
    Request("<hd>abc</hd><rssurl>" + server_.Url("/body/10") + "</rssurl><filepath>" + app_.Path("x.bin") +
            "</filepath>");
  });
  MessageBoxInfo box;
  const bool shown = host_.WaitForMessageBox(box);
  if (shown) DismissMessageBox(box);
  sender.join();
  ASSERT_TRUE(shown);
  EXPECT_EQ(box.text, "'abc' is not a valid integer value");
  EXPECT_EQ(box.caption, "Lumifold 1.2  (Build 511) ");
  // A valid request made afterwards is the first the server sees.
  EXPECT_EQ(Fetch(server_.Url("/body/10"), app_.Path("y.bin"), "5"), 5u);
  EXPECT_EQ(server_.Requests(), 1);
  EXPECT_FALSE(app_.Exists("x.bin"));
  EXPECT_TRUE(host_.Running());
}

// WinInet's cache, as the user's own browsing fills it: counted by its own
// enumeration, and asked for one address.
int CacheEntries() {
  static HMODULE wininet = LoadLibraryA("wininet.dll");
  const auto first =
      reinterpret_cast<decltype(&FindFirstUrlCacheEntryA)>(GetProcAddress(wininet, "FindFirstUrlCacheEntryA"));
  const auto next =
      reinterpret_cast<decltype(&FindNextUrlCacheEntryA)>(GetProcAddress(wininet, "FindNextUrlCacheEntryA"));
  const auto close = reinterpret_cast<decltype(&FindCloseUrlCache)>(GetProcAddress(wininet, "FindCloseUrlCache"));
  std::vector<char> buf(64 * 1024);
  DWORD size = static_cast<DWORD>(buf.size());
  HANDLE find = first(nullptr, reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buf.data()), &size);
  if (!find) return 0;
  int count = 1;
  for (;;) {
    size = static_cast<DWORD>(buf.size());
    if (!next(find, reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buf.data()), &size)) break;
    ++count;
  }
  close(find);
  return count;
}

bool InCache(const std::string& url) {
  static HMODULE wininet = LoadLibraryA("wininet.dll");
  const auto info =
      reinterpret_cast<decltype(&GetUrlCacheEntryInfoA)>(GetProcAddress(wininet, "GetUrlCacheEntryInfoA"));
  std::vector<char> buf(64 * 1024);
  DWORD size = static_cast<DWORD>(buf.size());
  return info(url.c_str(), reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buf.data()), &size) != FALSE;
}

// A download goes to its file only: the cache, which holds the user's own
// pages, is left as it was (no second copy of every body on the disk).
TEST_F(Download, LeavesTheCacheAsItWas) {
  // A page of the user's own in the cache, so that the count starts above zero.
  static HMODULE wininet = LoadLibraryA("wininet.dll");
  const auto commit =
      reinterpret_cast<decltype(&CommitUrlCacheEntryA)>(GetProcAddress(wininet, "CommitUrlCacheEntryA"));
  const auto create =
      reinterpret_cast<decltype(&CreateUrlCacheEntryA)>(GetProcAddress(wininet, "CreateUrlCacheEntryA"));
  char local[MAX_PATH] = "";
  const std::string own = "http://example.invalid/own-page.html";
  if (create(own.c_str(), 5, "html", local, 0)) {
    HANDLE f = CreateFileA(local, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(f, "hello", 5, &written, nullptr);
    CloseHandle(f);
    FILETIME never{};
    commit(own.c_str(), local, never, never, NORMAL_CACHE_ENTRY, nullptr, 0, "html", nullptr);
  }
  const int before = CacheEntries();
  EXPECT_GT(before, 0);

  const std::string url = server_.Url("/body/" + std::to_string(3 * 1024 * 1024));
  EXPECT_EQ(Fetch(url, app_.Path("cached.bin"), "4"), 4u);
  EXPECT_EQ(app_.Read("cached.bin").size(), 3u * 1024 * 1024);
  EXPECT_EQ(Fetch(server_.Url("/body/10"), app_.Path("small.bin"), "4"), 4u);

  EXPECT_EQ(CacheEntries(), before);
  EXPECT_FALSE(InCache(url));
  EXPECT_TRUE(InCache(own));
}

// The host's memory does not follow the size of what it downloads: the body
// goes through one block. Figures are reported, not judged against a clock.
TEST_F(Download, MemoryStaysFlatWhileDownloading200MB) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, host_.pid());
  ASSERT_NE(process, nullptr);
  auto counters = [&] {
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(process, &pmc, sizeof pmc);
    return pmc;
  };
  ASSERT_EQ(Fetch(server_.Url("/body/1000"), app_.Path("warm.bin"), "1"), 1u);  // WinInet loaded
  const PROCESS_MEMORY_COUNTERS before = counters();
  const std::size_t size = 200u * 1024 * 1024;
  ASSERT_EQ(Fetch(server_.Url("/body/" + std::to_string(size)), app_.Path("huge.bin"), "2"), 2u);
  const PROCESS_MEMORY_COUNTERS after = counters();
  CloseHandle(process);

  WIN32_FILE_ATTRIBUTE_DATA fa{};
  ASSERT_TRUE(GetFileAttributesExA(app_.Path("huge.bin").c_str(), GetFileExInfoStandard, &fa));
  EXPECT_EQ((static_cast<unsigned long long>(fa.nFileSizeHigh) << 32) | fa.nFileSizeLow, size);

  const auto mb = [](SIZE_T b) { return static_cast<double>(b) / (1024.0 * 1024.0); };
  std::printf("host memory, 1 KB then 200 MB download: peak private %.1f -> %.1f MB, "
              "peak working set %.1f -> %.1f MB\n",
              mb(before.PeakPagefileUsage), mb(after.PeakPagefileUsage), mb(before.PeakWorkingSetSize),
              mb(after.PeakWorkingSetSize));
  RecordProperty("PeakPrivateBeforeKB", std::to_string(before.PeakPagefileUsage / 1024));
  RecordProperty("PeakPrivateAfterKB", std::to_string(after.PeakPagefileUsage / 1024));
  // Growth of the peak must be far below the body: a body held in memory
  // would add 200 MB.
  EXPECT_LT(after.PeakPagefileUsage, before.PeakPagefileUsage + 32u * 1024 * 1024);
  DeleteFileA(app_.Path("huge.bin").c_str());
}

}  // namespace
}  // namespace lmf::e2e
