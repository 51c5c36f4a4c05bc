// Downloads through WinInet.
#pragma once

#include <windows.h>

#include "platform/ports.h"

namespace lmf::win32 {

class Win32Downloads : public Downloads {
 public:
  bool Start(const DownloadRequest& request) override;
};

}  // namespace lmf::win32
