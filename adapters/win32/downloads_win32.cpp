#include "adapters/win32/downloads_win32.h"

#include <wininet.h>

#include <atomic>
#include <memory>

#include "adapters/win32/handles.h"
#include "adapters/win32/system_function.h"
#include "adapters/win32/windows_win32.h"
#include "ipc/UntGetNetFileThread.h"
#include "sdk/lumifold_messages.h"

namespace lmf::win32 {

namespace {

// WinInet, and the libraries it brings, is loaded by the first download and
// stays: an idle host that downloads nothing never maps it.
struct WinInet {
  template <typename Fn>
  static Fn Get(const char* name) {
    return SystemFunction<Fn>("wininet.dll", name);
  }
  const decltype(&InternetOpenA) open = Get<decltype(&InternetOpenA)>("InternetOpenA");
  const decltype(&InternetOpenUrlA) openUrl = Get<decltype(&InternetOpenUrlA)>("InternetOpenUrlA");
  const decltype(&HttpQueryInfoA) queryInfo = Get<decltype(&HttpQueryInfoA)>("HttpQueryInfoA");
  const decltype(&InternetReadFile) readFile = Get<decltype(&InternetReadFile)>("InternetReadFile");
  const decltype(&InternetQueryDataAvailable) available =
      Get<decltype(&InternetQueryDataAvailable)>("InternetQueryDataAvailable");
  const decltype(&InternetCloseHandle) closeHandle = Get<decltype(&InternetCloseHandle)>("InternetCloseHandle");

  bool Loaded() const { return open && openUrl && queryInfo && readFile && available && closeHandle; }
};

// Downloads run on worker threads; the first of them loads the library
// (a function-local static is made once, whichever thread comes first).
const WinInet& Net() {
  static const WinInet net;
  return net;
}

// One download's WinInet handles and local file, on the worker thread only.
class Win32NetTransfer : public AbortableNetTransfer {
 public:
  // `partialReads`: each read takes what has arrived instead of waiting for
  // a whole block, so a slow server cannot keep a stop from being seen.
  explicit Win32NetTransfer(bool partialReads = false) : partialReads_(partialReads) {}
  ~Win32NetTransfer() override { Close(); }

  bool OpenSession(const std::string& agent) override {
    if (!Net().Loaded()) return false;
    root_.reset(Net().open(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    return root_ != nullptr;
  }

  // Always from the server, and never into the cache either: the body goes
  // to its file only, instead of a second copy that would push the user's
  // own cached pages out.
  bool OpenAddress(const std::string& url) override {
    HINTERNET address = Net().openUrl(root_.get(), url.c_str(), nullptr, 0,
                                      INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION,
                                      0);
    address_.store(address);
    // Aborted while the address was opening: it closes now.
    if (address && aborted_.load()) CloseAddress();
    return address_.load() != nullptr;
  }

  int StatusCode() override {
    DWORD status = 0, size = sizeof status;
    if (!Net().queryInfo(address_.load(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
      return 0;  // not an HTTP address
    return static_cast<int>(status);
  }

  bool CreateLocalFile(const std::string& path) override {
    path_ = path;
    file_.reset(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    return file_ && file_.get() != INVALID_HANDLE_VALUE;
  }

  bool Read(char* buffer, std::size_t size, std::size_t& got) override {
    DWORD read = 0;
    HINTERNET address = address_.load();
    if (address && partialReads_) {
      DWORD ready = 0;
      if (!Net().available(address, &ready, 0, 0)) return false;
      if (ready == 0) {  // the end of the data
        got = 0;
        return true;
      }
      if (ready < size) size = ready;
    }
    BOOL ok = address ? Net().readFile(address, buffer, static_cast<DWORD>(size), &read) : FALSE;
    got = ok ? read : 0;
    return ok != FALSE;
  }

  bool Write(const char* data, std::size_t size) override {
    DWORD written = 0;
    return WriteFile(file_.get(), data, static_cast<DWORD>(size), &written, nullptr) && written == size;
  }

  bool LocalVolumeSpace(std::uint64_t& free, std::uint64_t& total) override {
    // The volume of the file's folder; a relative path is the current folder's.
    const std::size_t slash = path_.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string(".\\") : path_.substr(0, slash + 1);
    ULARGE_INTEGER available{}, size{};
    if (!GetDiskFreeSpaceExA(folder.c_str(), &available, &size, nullptr)) return false;
    free = available.QuadPart;
    total = size.QuadPart;
    return true;
  }

  bool Close() override {
    // Closed here rather than by its owner: a failed close may have lost the
    // file's last bytes, and the download must say so.
    bool ok = true;
    HANDLE file = file_.release();
    if (file && file != INVALID_HANDLE_VALUE) ok = CloseHandle(file) != FALSE;
    CloseAddress();
    root_.reset();
    return ok;
  }

  void Abort() override {
    aborted_.store(true);
    CloseAddress();
  }

 private:
  // Whoever takes the handle first closes it: the worker's Close or the
  // user's Abort on the window's thread.
  void CloseAddress() {
    if (HINTERNET address = address_.exchange(nullptr)) Net().closeHandle(address);
  }

  // Declared root first, so that it is released last.
  InternetHandle root_;
  std::atomic<HINTERNET> address_{nullptr};
  std::atomic<bool> aborted_{false};
  const bool partialReads_;
  KernelHandle file_;
  std::string path_;
};

}  // namespace

BOOL CloseInternetHandle(HINTERNET handle) { return Net().closeHandle ? Net().closeHandle(handle) : FALSE; }

std::unique_ptr<AbortableNetTransfer> NewAbortableNetTransfer() { return std::make_unique<Win32NetTransfer>(true); }

bool Win32Downloads::Start(const DownloadRequest& request) {
  return TGetNetFileThread::Start(
      std::make_unique<TGetNetFileThread>(request, [](const std::string& line) { Win32Process().Trace(line); }),
      [] { return std::make_unique<Win32NetTransfer>(); },
      [](WindowHandle wnd, std::uintptr_t wParam) {
        // The worker waits until the photo's window has taken the result.
        SendMessageA(reinterpret_cast<HWND>(wnd), WM_HOST_DOWNLOADDONE, wParam, 0);
      });
}

}  // namespace lmf::win32
