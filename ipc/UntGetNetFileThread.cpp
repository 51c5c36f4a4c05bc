#include "ipc/UntGetNetFileThread.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "settings/UntPub.h"

namespace lmf {

std::uint64_t DownloadReserve(std::uint64_t volumeTotal) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  return std::min(kGiB, volumeTotal / 20);
}

namespace {

// Bytes the download may still write before the volume's space is asked
// again: what is free above the reserve, asked at the start and whenever
// that much has been written. 0 when nothing more may be written. A volume
// that does not tell (some network shares) is asked again every 64 MiB.
std::uint64_t WritableBeforeReserve(NetTransfer& net) {
  std::uint64_t free = 0, total = 0;
  if (!net.LocalVolumeSpace(free, total)) return std::uint64_t{64} << 20;
  const std::uint64_t reserve = DownloadReserve(total);
  return free > reserve ? free - reserve : 0;
}

// GetNetFile, writing no more than `maxBytes` of the body (a longer body is
// cut there and counts as done) and giving up as soon as `stop` is set.
bool Transfer(NetTransfer& net, const std::string& url, const std::string& filePath, std::uint64_t maxBytes,
              const std::atomic<bool>* stop) {
  try {
    if (!net.OpenSession(kDownloadAgent)) return false;
    if (!net.OpenAddress(url)) {
      net.Close();
      return false;
    }
    // An error page is no download: the photo would take it for its content.
    // We check before the file is made, so a failed request leaves no file.
    if (net.StatusCode() >= 400) {
      net.Close();
      return false;
    }
    if (!net.CreateLocalFile(filePath)) {
      net.Close();
      return false;
    }
    std::vector<char> block(kDownloadBlockSize);
    std::uint64_t writable = WritableBeforeReserve(net);
    bool ok = true;
    for (;;) {
      if (stop && stop->load()) {
        ok = false;
        break;
      }
      std::size_t got = 0;
      // A read that breaks off mid-transfer leaves what arrived in the file,
      // but the photo is told that the download failed.
      if (!net.Read(block.data(), block.size(), got)) {
        ok = false;
        break;
      }
      if (got == 0) break;
      const bool cut = got >= maxBytes;
      if (cut) got = static_cast<std::size_t>(maxBytes);
      maxBytes -= got;
      // The space is asked again only once the last answer is used up.
      if (got > writable) writable = WritableBeforeReserve(net);
      if (got > writable) {
        ok = false;
        break;
      }
      writable -= got;
      if (!net.Write(block.data(), got)) {
        ok = false;
        break;
      }
      if (cut) break;
    }
    if (!net.Close()) ok = false;
    return ok;
  } catch (...) {
    net.Close();
    return false;
  }
}

}  // namespace

bool GetNetFile(NetTransfer& net, const std::string& url, const std::string& filePath) {
  return Transfer(net, url, filePath, ~std::uint64_t{0}, nullptr);
}

bool FetchBounded(NetTransfer& net, Files& files, const std::string& url, const std::string& filePath,
                  std::uint64_t maxBytes, const std::atomic<bool>& stop) {
  const bool ok = Transfer(net, url, filePath, maxBytes, &stop) && !stop.load();
  try {
    if (!ok && files.Exists(filePath)) files.RemoveFile(filePath);
  } catch (...) {
    // No memory for the path's copy: the gallery removes its downloads again later.
  }
  return ok;
}

bool TGetNetFileThread::Start(std::unique_ptr<TGetNetFileThread> thread, NewNetTransfer newTransfer,
                              DownloadReport report) {
  try {
    std::thread worker([self = std::move(thread), newTransfer = std::move(newTransfer),
                        report = std::move(report)]() {
      try {
        std::unique_ptr<NetTransfer> net = newTransfer();
        if (net) self->Execute(*net, report);
      } catch (...) {
        // A download never takes the host down with it.
        self->Trace("A download");
      }
    });
    worker.detach();
    return true;
  } catch (...) {
    return false;
  }
}

void TGetNetFileThread::Execute(NetTransfer& net, const DownloadReport& report) {
  bool ok = GetNetFile(net, FUrl, FFilePath);
  try {
    report(FNotifyWnd, ok ? static_cast<std::uintptr_t>(static_cast<std::intptr_t>(FCallbackFlag)) : kDownloadFailed);
  } catch (...) {
    // The asking window may be gone; the thread ends and frees itself either way.
    Trace("Telling the asking window that its download is done");
  }
}

void TGetNetFileThread::Trace(const char* step) const noexcept {
  try {
    if (FTrace) FTrace(PassedOverText(step));
  } catch (...) {
    // The trace itself failed (no memory for its line): nobody is left to tell.
  }
}

}  // namespace lmf
