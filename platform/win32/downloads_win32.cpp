/*
 * Refuses every download: Start ignores the request and returns false.
 */
#include "platform/win32/win32_ports.h"

namespace lmf::win32 {

bool Win32Downloads::Start(const DownloadRequest&) { return false; }

}  // namespace lmf::win32
