// Downloads through WinInet.
#pragma once

#include <windows.h>

#include <memory>

#include "platform/ports.h"

namespace lmf::win32 {

class Win32Downloads : public Downloads {
 public:
  bool Start(const DownloadRequest& request) override;
};

// One download's WinInet transfer, for a download that the user may stop:
// Abort, from any thread, closes the address so that a read waiting for a
// slow server fails at once.
class AbortableNetTransfer : public NetTransfer {
 public:
  virtual void Abort() = 0;
};
std::unique_ptr<AbortableNetTransfer> NewAbortableNetTransfer();

}  // namespace lmf::win32
