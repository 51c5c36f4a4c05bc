// The background download: one self-freeing worker thread per request that a
// photo makes by WM_COPYDATA, fetching one address into one local file and
// telling the photo's window when it is done.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/ports.h"

namespace lmf {

inline constexpr const char* kDownloadAgent = "Agent";
inline constexpr std::size_t kDownloadBlockSize = 32768;
// wParam of WM_HOST_DOWNLOADDONE after a failed download.
inline constexpr std::uintptr_t kDownloadFailed = 19;

// What a download leaves free on its volume: 1 GiB, or 5 % of a volume
// smaller than 20 GiB. A download that would take more fails, so no photo's
// request can fill the user's disk.
std::uint64_t DownloadReserve(std::uint64_t volumeTotal);

// Fetches `url` into `filePath` block by block; nothing of the body stays in
// memory beyond one block. True only when the whole body is in the file.
// Never throws.
bool GetNetFile(NetTransfer& net, const std::string& url, const std::string& filePath);

// The gallery's downloads: GetNetFile writing no more than `maxBytes` of the
// body (a longer body is cut there and counts as done, so the checks that
// follow see it is too long) and giving up, as a failure, once `stop` is set
// (looked at before every block). A failed download's file is removed.
bool FetchBounded(NetTransfer& net, Files& files, const std::string& url, const std::string& filePath,
                  std::uint64_t maxBytes, const std::atomic<bool>& stop);

// Sends WM_HOST_DOWNLOADDONE (wParam, lParam 0) to the window and waits for it
// to be handled.
using DownloadReport = std::function<void(WindowHandle wnd, std::uintptr_t wParam)>;
using NewNetTransfer = std::function<std::unique_ptr<NetTransfer>()>;
// Takes a line for a debugger: what the download thread went on without.
using DownloadTrace = std::function<void(const std::string& line)>;

class TGetNetFileThread {
 public:
  explicit TGetNetFileThread(const DownloadRequest& request, DownloadTrace trace = {})
      : FNotifyWnd(request.notifyWnd),
        FFilePath(request.filePath),
        FUrl(request.url),
        FCallbackFlag(request.callbackFlag),
        FTrace(std::move(trace)) {}

  // Runs `thread` on a detached thread that owns it and frees it when its
  // body ends. False when no thread could be started.
  static bool Start(std::unique_ptr<TGetNetFileThread> thread, NewNetTransfer newTransfer, DownloadReport report);

  // The thread body: the download, then the report. Nothing escapes it.
  void Execute(NetTransfer& net, const DownloadReport& report);

 private:
  // Inside a catch block: tells the trace which step failed and with what.
  void Trace(const char* step) const noexcept;

  WindowHandle FNotifyWnd;
  std::string FFilePath;
  std::string FUrl;
  std::int32_t FCallbackFlag;
  DownloadTrace FTrace;
};

}  // namespace lmf
