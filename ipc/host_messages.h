// The messages through which the shell, a second copy of the program, the
// photos and other programs reach the running host's main window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ports.h"

namespace lmf {

struct Program;

// The value between the first `openTag` and the first `closeTag` after it;
// "" when either is missing. Tags match case-sensitively; the value is
// returned as it stands, blanks included.
std::string ExtractTagValue(const std::string& text, const std::string& openTag, const std::string& closeTag);

// WM_COPYDATA's text: up to the first zero byte, never more than `cbData`
// bytes, whatever the sender claims to have put there.
std::string CopyDataText(const char* data, std::size_t cbData);

// A payload with "<hd>" anywhere in it asks for a download; any other payload
// is an install notice naming a file.
bool IsDownloadRequest(const std::string& text);

// The download request of a payload. Throws std::runtime_error naming the
// "<hd>" value when it is not an integer; a missing or odd "<callbackflag>"
// gives 0.
DownloadRequest ParseDownloadRequest(const std::string& text);

// The main window's message handling: true when the message was handled
// here, with `result` as its answer; false passes it on (WM_COPYDATA then
// reaches HostCopyData). Errors of a save propagate to the top-level handler.
bool HostWndProc(Program& p, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result);

// WM_COPYDATA: starts a download or takes an install notice.
void HostCopyData(Program& p, const char* data, std::size_t cbData);

}  // namespace lmf
