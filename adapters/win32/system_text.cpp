/*
 * Fetches the system's text for error codes and converts code-page strings to UTF-16.
 */
#include "adapters/win32/system_text.h"

namespace lmf::win32 {

std::string SystemErrorText(DWORD code) {
  char* text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // A code the system has no text for still gives a message with its number.
  std::string out = n && text ? std::string(text, n) : "System Error.  Code: " + std::to_string(code) + ".";
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::wstring Widen(const std::string& text, UINT codePage) {
  // This call only counts; the explicit length keeps embedded nulls and adds no terminator. Empty
  // text gives an empty result.
  const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

}  // namespace lmf::win32
