// The script widget: runs the skin folder's widget.lua (engine/) in a
// layered photo like every sample's. The script draws through a GDI+
// canvas, hears clicks, double clicks and the wheel, keeps its settings in
// the photo's theme section, fetches through the host's download request,
// and restarts within a second of a change of its skin folder, keeping its
// settings and place. An error shows in the photo and in "Script log...".
//
// Nothing of the script runs inside a system call of ours that may pump
// messages (a script call may itself be in one): requests of the script
// (redraw, save, a finished download, a restart) are posted and carried out
// from the message loop, when the script is not running.
#include <windows.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/script_engine.h"
#include "folder_watcher.h"
#include "gdiplus_canvas.h"
#include "log_window.h"
#include "photo.h"

namespace sample {
namespace {

constexpr UINT_PTR kScriptTimer = 1, kReloadTimer = 2, kSaveTimer = 3;
// Posted to ourselves.
constexpr UINT kRedrawMessage = WM_APP + 10, kReloadMessage = WM_APP + 11, kDownloadMessage = WM_APP + 12,
               kLogMessage = WM_APP + 13, kOpenMessage = WM_APP + 14;
// The folder settles this long after its last change before the restart:
// an editor's save is often several writes.
constexpr UINT kReloadDelayMs = 250;
constexpr UINT kSaveDelayMs = 500;
constexpr UINT kLogCommand = Photo::kFirstOwnCommand, kReloadCommand = Photo::kFirstOwnCommand + 1;
// The host answers a failed download with 19: our requests count from 1000.
constexpr WPARAM kFirstRequest = 1000;
constexpr DWORD kMaxSkinFile = 4u << 20;

ULONGLONG Ticks(const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// Reads at most `limit` bytes of a file; false when it cannot be opened or
// is larger.
bool ReadFileBytes(const std::wstring& path, DWORD limit, std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(f, &size) && size.QuadPart <= limit;
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ok = bytes.empty() || (ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                           read == bytes.size());
  }
  CloseHandle(f);
  return ok;
}

class ScriptPhoto : public Photo, public script::Host {
 public:
  ScriptPhoto() : Photo(L"LmfScriptWidget", {200, 200}, CS_DBLCLKS), engine_(*this) {}
  ~ScriptPhoto() override {
    watcher_.Stop();
    if (!file_.empty()) DeleteFileW(file_.c_str());
  }

  // --- script::Host ---
  bool ReadSkinFile(const std::string& file, std::string& bytes) override {
    std::wstring path = Widen(skin_) + FromUtf8(file);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return ReadFileBytes(path, kMaxSkinFile, bytes);
  }
  void RequestRedraw() override {
    if (!redrawPosted_ && Window()) redrawPosted_ = PostMessageW(Window(), kRedrawMessage, 0, 0) != FALSE;
  }
  void SettingsChanged() override {
    savePending_ = true;
    if (Window()) SetTimer(Window(), kSaveTimer, kSaveDelayMs, nullptr);
  }
  void GetSize(int& width, int& height) override {
    width = LogicalSize().cx;
    height = LogicalSize().cy;
  }
  void SetSize(int width, int height) override {
    Resize({width, height});
    RequestRedraw();
  }
  int Opacity() override { return (Photo::Opacity() * 100 + 127) / 255; }
  void SetOpacity(int percent) override { Photo::SetOpacity(static_cast<BYTE>((percent * 255 + 50) / 100)); }
  bool StartDownload(const std::string& url) override {
    if (file_.empty()) {
      wchar_t temp[MAX_PATH];
      DWORD n = GetTempPathW(MAX_PATH, temp);
      if (n == 0 || n >= MAX_PATH) return false;
      wchar_t name[64];
      swprintf(name, 64, L"LmfScript-%lu-%p.dat", GetCurrentProcessId(), static_cast<void*>(Window()));
      file_ = std::wstring(temp) + name;
    }
    DeleteFileW(file_.c_str());
    request_ = request_ < kFirstRequest ? kFirstRequest : request_ + 1;
    std::string payload = "<hd>" + std::to_string(reinterpret_cast<INT_PTR>(Window())) + "</hd><filepath>" +
                          Narrow(file_) + "</filepath><rssurl>" + url + "</rssurl><callbackflag>" +
                          std::to_string(request_) + "</callbackflag>";
    COPYDATASTRUCT data{0, static_cast<DWORD>(payload.size() + 1), payload.data()};
    if (!IsWindow(Photo::Host())) return false;
    // The host starts a thread and returns at once; the result comes as
    // WM_HOST_DOWNLOADDONE later.
    SendMessageA(Photo::Host(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    return true;
  }
  // The engine passes only http:// and https:// addresses. The shell may
  // run a message loop, in which the host could stop this photo: it is
  // asked from the message loop, out of the script's call, as a modal step.
  bool OpenPage(const std::string& url) override {
    if (!Window() || pages_.size() >= 4) return false;
    pages_.push_back(FromUtf8(url));
    return PostMessageW(Window(), kOpenMessage, 0, 0) != FALSE;
  }
  script::LocalTime Now() override {
    SYSTEMTIME st;
    GetLocalTime(&st);
    script::LocalTime t;
    t.year = st.wYear;
    t.month = st.wMonth;
    t.day = st.wDay;
    t.hour = st.wHour;
    t.minute = st.wMinute;
    t.second = st.wSecond;
    t.millisecond = st.wMilliseconds;
    t.weekday = st.wDayOfWeek;
    return t;
  }
  // Processor use since the script last asked (or since the start).
  int CpuPercent() override {
    FILETIME idle, kernel, user;
    if (!GetSystemTimes(&idle, &kernel, &user)) return -1;
    ULONGLONG i = Ticks(idle), busy = Ticks(kernel) + Ticks(user);  // kernel time includes idle time
    int cpu = lastCpu_;
    if (lastBusy_ && busy > lastBusy_) {
      ULONGLONG total = busy - lastBusy_, idleDelta = i - lastIdle_;
      cpu = static_cast<int>((total - std::min(idleDelta, total)) * 100 / total);
    }
    lastIdle_ = i;
    lastBusy_ = busy;
    lastCpu_ = cpu;
    return cpu;
  }
  int MemoryPercent() override {
    MEMORYSTATUSEX mem{};
    mem.dwLength = sizeof mem;
    return GlobalMemoryStatusEx(&mem) ? static_cast<int>(mem.dwMemoryLoad) : -1;
  }
  uint64_t Milliseconds() override { return GetTickCount64(); }
  void Logged() override {
    if (log_.Open() && !logPosted_ && Window()) logPosted_ = PostMessageW(Window(), kLogMessage, 0, 0) != FALSE;
  }

 protected:
  void Load(const std::function<std::string(const char*, const char*)>& read) override {
    engine_.LoadSettings(script::SettingsFromSection([&](const std::string& key) { return read(key.c_str(), ""); }));
  }
  Settings Save() const override { return script::SettingsToSection(engine_.StoredSettings()); }

  void Started() override {
    skin_ = WidgetFolder();
    CpuPercent();  // the first figure a script asks for is then one of its own time
    watcher_.Start(Widen(skin_), Window(), kReloadMessage);
    Restart();
  }

  void Exiting() override {
    watcher_.Stop();
    log_.Close();
    if (savePending_) {
      savePending_ = false;
      SaveSection();
    }
  }

  void LiveChanged() override {
    Schedule();
    if (Live() && stale_) Redraw();
  }

  void Paint(Gdiplus::Graphics& g, int width, int height, float scale) override {
    scale_ = scale;
    stale_ = false;
    GdiplusCanvas canvas(g, scale, skin_, pictures_);
    engine_.Paint(canvas, LogicalSize().cx, LogicalSize().cy);
    // A script that failed while painting ended here; its timers are gone.
    Schedule();
    UpdateCaption();
  }

  void Click(POINT at) override {
    if (engine_.Busy()) return;
    engine_.Click(at.x / scale_, at.y / scale_);
    Schedule();
  }

  void AddCommands(HMENU menu) override {
    AppendMenuW(menu, MF_STRING, kLogCommand, L"Script log...");
    AppendMenuW(menu, MF_STRING, kReloadCommand, L"Reload script");
  }

  void Command(UINT id) override {
    if (id == kLogCommand) {
      log_.Show(L"Script log - " + Widen(ReadName()), FromUtf8(engine_.LogText()));
    } else if (id == kReloadCommand) {
      Restart();
    }
  }

  bool Message(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
    result = 0;
    switch (msg) {
      case WM_TIMER:
        if (wParam == kScriptTimer) {
          KillTimer(Window(), kScriptTimer);
          if (!engine_.Busy()) engine_.RunTimers(GetTickCount64());
          Schedule();
        } else if (wParam == kReloadTimer) {
          KillTimer(Window(), kReloadTimer);
          engine_.AddLog(script::LogLine::Info, "The skin folder changed: the script starts again.");
          Restart();
        } else if (wParam == kSaveTimer) {
          KillTimer(Window(), kSaveTimer);
          savePending_ = false;
          SaveSection();
        } else {
          return false;
        }
        return true;
      case kRedrawMessage:
        redrawPosted_ = false;
        if (engine_.Busy()) {
          RequestRedraw();
        } else if (Live()) {
          Redraw();
        } else {
          stale_ = true;
        }
        return true;
      case kReloadMessage:
        SetTimer(Window(), kReloadTimer, kReloadDelayMs, nullptr);
        return true;
      case kOpenMessage: {
        if (pages_.empty()) return true;
        std::wstring page = pages_.front();
        pages_.erase(pages_.begin());
        RunModal([&] { ShellExecuteW(nullptr, L"open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL); });
        return true;
      }
      case kLogMessage:
        logPosted_ = false;
        log_.Update(FromUtf8(engine_.LogText()));
        return true;
      case WM_HOST_DOWNLOADDONE:
        // Sent by the host's download thread, which waits meanwhile: the
        // script hears of it from the message loop.
        if (wParam == request_ || wParam == 19)
          PostMessageW(Window(), kDownloadMessage, wParam == request_ ? 1 : 0, static_cast<LPARAM>(wParam));
        return true;
      case kDownloadMessage: {
        if (engine_.Busy()) {
          PostMessageW(Window(), msg, wParam, lParam);
          return true;
        }
        std::string bytes;
        bool ok = wParam == 1 && ReadFileBytes(file_, 64u << 20, bytes);
        DeleteFileW(file_.c_str());
        engine_.Downloaded(ok, bytes);
        Schedule();
        return true;
      }
      case WM_LBUTTONDBLCLK:
        if (!engine_.Busy()) engine_.DoubleClick(GET_X_LPARAM(lParam) / scale_, GET_Y_LPARAM(lParam) / scale_);
        Schedule();
        return true;
      case WM_MOUSEWHEEL: {
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(Window(), &at);
        if (!engine_.Busy())
          engine_.Wheel(GET_WHEEL_DELTA_WPARAM(wParam) / static_cast<float>(WHEEL_DELTA), at.x / scale_, at.y / scale_);
        Schedule();
        return true;
      }
      default:
        return false;
    }
  }

 private:
  std::string ReadName() const {
    char name[256] = "";
    GetPrivateProfileStringA("Info", "Name", "Script widget", name, sizeof name, Info().iniPath.c_str());
    return name;
  }

  // The window's text is the widget's name, or the error that ended its
  // script: what a screen reader, the task list and a test read.
  void UpdateCaption() {
    std::wstring caption = engine_.Error().empty() ? Widen(ReadName()) : L"Script error: " + FromUtf8(engine_.Error());
    if (caption != caption_) {
      caption_ = caption;
      SetWindowTextW(Window(), caption.c_str());
    }
  }

  // Starts the script afresh (settings, place and log kept) and draws it.
  void Restart() {
    if (engine_.Busy()) {
      SetTimer(Window(), kReloadTimer, kReloadDelayMs, nullptr);
      return;
    }
    pictures_.clear();
    engine_.Start();
    Schedule();
    Redraw();
    redrawPosted_ = false;
    UpdateCaption();
  }

  // One system timer for all of the script's: set to the next one due, and
  // none while nobody can see the photo.
  void Schedule() {
    if (!Window()) return;
    uint64_t due = engine_.NextTimerDue();
    if (!Live() || due == UINT64_MAX) {
      KillTimer(Window(), kScriptTimer);
      return;
    }
    uint64_t now = GetTickCount64();
    UINT delay = due <= now ? USER_TIMER_MINIMUM : static_cast<UINT>(std::min<uint64_t>(due - now, 0x7FFFFFFF));
    SetTimer(Window(), kScriptTimer, delay, nullptr);
  }

  script::Engine engine_;
  std::string skin_;
  FolderWatcher watcher_;
  LogWindow log_;
  PictureCache pictures_;
  float scale_ = 1;
  bool redrawPosted_ = false, logPosted_ = false, savePending_ = false, stale_ = false;
  std::wstring file_, caption_;
  std::vector<std::wstring> pages_;  // asked for by open(), not yet opened
  WPARAM request_ = 0;
  ULONGLONG lastIdle_ = 0, lastBusy_ = 0;
  int lastCpu_ = -1;
};

}  // namespace

std::shared_ptr<Photo> CreatePhoto() { return std::make_shared<ScriptPhoto>(); }

}  // namespace sample
