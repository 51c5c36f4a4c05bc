/*
 * Reads, writes and lists files through the ANSI Win32 calls, with helpers for error texts,
 * widening and screen resolution. File and search handles sit in unique_ptr wrappers, so early
 * returns close them too. Write is the one file method that explains a failure, with a text from
 * SystemErrorText.
 */
#include <memory>

#include "platform/win32/win32_ports.h"

namespace lmf::win32 {

namespace {
struct HandleCloser {
  void operator()(HANDLE h) const {
    // unique_ptr skips its deleter for null only, while a failed CreateFileA gives
    // INVALID_HANDLE_VALUE.
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;

// Search handles need FindClose; CloseHandle is not valid for them.
struct FindCloser {
  void operator()(HANDLE h) const {
    if (h && h != INVALID_HANDLE_VALUE) FindClose(h);
  }
};
using FindHandle = std::unique_ptr<void, FindCloser>;
}  // namespace

std::string SystemErrorText(DWORD code) {
  char* text = nullptr;
  // The system allocates the buffer and stores its address in text, hence the cast and the
  // LocalFree below. Code 5 on an English system gives "Access is denied." plus a line break,
  // which the trimming removes.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = n && text ? std::string(text, n) : "System Error.  Code: " + std::to_string(code) + ".";
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::wstring Widen(const std::string& text, UINT codePage) {
  // The first call only measures. The explicit length means no terminator is counted, and empty
  // input gives 0 and so an empty result.
  const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

int DpiOf(HWND wnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  // Looked up at run time because older Windows versions lack this export, and a static import
  // would stop the program from loading there.
  static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (getDpi && wnd) {
    if (UINT dpi = getDpi(wnd)) return static_cast<int>(dpi);
  }
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

bool Win32Files::Read(const std::string& path, std::string& data) {
  FileHandle h(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  // The limit of 2,147,483,647 bytes lets the size fit a 32-bit size_t and a single DWORD request.
  if (!GetFileSizeEx(h.get(), &size) || size.QuadPart > 0x7FFFFFFF) return false;
  data.resize(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (done < data.size()) {
    DWORD got = 0;
    if (!ReadFile(h.get(), &data[done], static_cast<DWORD>(data.size() - done), &got, nullptr)) return false;
    // Zero bytes means end of file: it shrank after its size was taken, and data is cut to what
    // was read.
    if (got == 0) break;
    done += got;
  }
  data.resize(done);
  return true;
}

bool Win32Files::Write(const std::string& path, const std::string& data, std::string& error) {
  // Write beside the target, then swap it in, so the old file survives any
  // failure before the rename.
  std::string temp = path + ".tmp~";
  DWORD code = 0;
  {
    // Opened without sharing, so the handle must be closed by the end of this block or the rename
    // would fail.
    FileHandle h(CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr));
    if (h.get() == INVALID_HANDLE_VALUE) {
      error = SystemErrorText(GetLastError());
      return false;
    }
    size_t done = 0;
    while (done < data.size()) {
      DWORD wrote = 0;
      // At most 1 MiB goes out per call: 2.5 MiB takes writes of 1, 1 and 0.5 MiB if each
      // completes.
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 20));
      if (!WriteFile(h.get(), data.data() + done, chunk, &wrote, nullptr)) {
        code = GetLastError();
        break;
      }
      done += wrote;
    }
    // Flush before the rename, so that the new contents reach the disk before they replace the old
    // file.
    if (!code && !FlushFileBuffers(h.get())) code = GetLastError();
  }
  if (!code && !MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    code = GetLastError();
  if (code) {
    DeleteFileA(temp.c_str());
    error = SystemErrorText(code);
    return false;
  }
  return true;
}

bool Win32Files::Exists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> Win32Files::List(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  // The parts are joined as they are, so folder must end in a separator: "C:\a" and "*.txt" would
  // search for "C:\a*.txt". The names returned carry no folder.
  FindHandle h(FindFirstFileA((folder + pattern).c_str(), &fd));
  if (h.get() == INVALID_HANDLE_VALUE) return names;
  do {
    names.emplace_back(fd.cFileName);
  } while (FindNextFileA(h.get(), &fd));
  return names;
}

bool Win32Files::MakeFolder(const std::string& path) {
  // A folder that is already there counts as success. Missing parent folders are not created.
  return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::uint32_t Win32Files::Attributes(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES ? kNoFile : attributes;
}

bool Win32Files::SetAttributes(const std::string& path, std::uint32_t attributes) {
  return SetFileAttributesA(path.c_str(), attributes) != 0;
}

}  // namespace lmf::win32
