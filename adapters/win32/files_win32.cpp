#include "adapters/win32/files_win32.h"

#include <algorithm>
#include <memory>

#include "adapters/win32/handles.h"
#include "adapters/win32/system_text.h"

namespace lmf::win32 {

namespace {
using FileHandle = KernelHandle;

// What a whole-file write is called while it is being written.
constexpr char kTempSuffix[] = ".tmp~";
// Positioned reads, so the reader needs no file pointer of its own.
class Win32FileReader : public FileReader {
 public:
  Win32FileReader(FileHandle h, std::uint64_t size) : h_(std::move(h)), size_(size) {}
  std::uint64_t Size() override { return size_; }
  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    if (!ReadFile(h_.get(), buffer, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), &n, &at))
      return GetLastError() == ERROR_HANDLE_EOF;
    got = n;
    return true;
  }

 private:
  FileHandle h_;
  std::uint64_t size_;
};
}  // namespace

bool Win32Files::Read(const std::string& path, std::string& data) {
  // Shared for deletion too: another copy of the program that replaces the
  // file meanwhile (a rename over it) must not fail because of this read;
  // the read goes on with the old contents.
  FileHandle h(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h.get(), &size) || size.QuadPart > 0x7FFFFFFF) return false;
  data.resize(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (done < data.size()) {
    DWORD got = 0;
    if (!ReadFile(h.get(), &data[done], static_cast<DWORD>(data.size() - done), &got, nullptr)) return false;
    if (got == 0) break;
    done += got;
  }
  data.resize(done);
  return true;
}

namespace {

// Moves `from` over `to`; 0 or the system's error. A file that another
// process holds open for a moment (reading it, scanning it) refuses the
// move: tried again for up to half a second before it counts as a failure.
DWORD MoveReplacing(const std::string& from, const std::string& to) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    const DWORD code = GetLastError();
    const bool held = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
    if (!held || attempt == 25) {
      OutputDebugStringA(("Lumifold: moving " + from + " over " + to + " failed: " + SystemErrorText(code) + "\n").c_str());
      return code;
    }
    Sleep(20);
  }
}

}  // namespace

bool Win32Files::Write(const std::string& path, const std::string& data, std::string& error) {
  // Write beside the target, then swap it in, so the old file survives any
  // failure before the rename.
  std::string temp = path + kTempSuffix;
  DWORD code = 0;
  {
    FileHandle h(CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr));
    if (h.get() == INVALID_HANDLE_VALUE) {
      error = SystemErrorText(GetLastError());
      return false;
    }
    size_t done = 0;
    while (done < data.size()) {
      DWORD wrote = 0;
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 20));
      if (!WriteFile(h.get(), data.data() + done, chunk, &wrote, nullptr)) {
        code = GetLastError();
        break;
      }
      done += wrote;
    }
    if (!code && !FlushFileBuffers(h.get())) code = GetLastError();
  }
  if (!code) code = MoveReplacing(temp, path);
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
  FindHandle h(FindFirstFileA((folder + pattern).c_str(), &fd));
  if (h.get() == INVALID_HANDLE_VALUE) return names;
  do {
    names.emplace_back(fd.cFileName);
  } while (FindNextFileA(h.get(), &fd));
  return names;
}

bool Win32Files::MakeFolder(const std::string& path) {
  return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

namespace {

// Where the path finally leads, links followed: "" when it cannot be opened.
std::string FinalPath(const std::string& path) {
  FileHandle h(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) return std::string();
  char buffer[MAX_PATH * 4];
  const DWORD n = GetFinalPathNameByHandleA(h.get(), buffer, sizeof buffer, FILE_NAME_NORMALIZED);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// A file whose final path lies in another folder than the one it is named
// in. Windows marks a symbolic link to a file as a reparse point itself;
// Wine shows a Unix link to a file as a plain file, and only where it leads
// gives it away.
bool LeadsElsewhere(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return false;
  // A drive's root keeps its separator ("C:\"), any other folder drops it.
  const std::string file = FinalPath(path), folder = FinalPath(path.substr(0, slash == 2 ? 3 : slash));
  const std::size_t fileSlash = file.find_last_of('\\');
  if (file.empty() || folder.empty() || fileSlash == std::string::npos) return false;
  std::string fileFolder = file.substr(0, fileSlash);
  std::string named = folder;
  while (!named.empty() && named.back() == '\\') named.pop_back();
  return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, fileFolder.c_str(), -1, named.c_str(), -1) != CSTR_EQUAL;
}

}  // namespace

std::uint32_t Win32Files::Attributes(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return kNoFile;
  if (!(attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) && LeadsElsewhere(path))
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  return attributes;
}

bool Win32Files::SetAttributes(const std::string& path, std::uint32_t attributes) {
  return SetFileAttributesA(path.c_str(), attributes) != 0;
}

std::unique_ptr<FileReader> Win32Files::OpenRead(const std::string& path) {
  FileHandle h(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size;
  if (h.get() == INVALID_HANDLE_VALUE || !GetFileSizeEx(h.get(), &size)) return nullptr;
  return std::make_unique<Win32FileReader>(std::move(h), static_cast<std::uint64_t>(size.QuadPart));
}

bool Win32Files::Rename(const std::string& from, const std::string& to) {
  return MoveReplacing(from, to) == 0;
}

bool Win32Files::Duplicate(const std::string& from, const std::string& to) {
  return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

bool Win32Files::RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

std::uint64_t Win32Files::FreeSpace(const std::string& folder) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) return kUnknownSpace;
  return available.QuadPart;
}

bool Win32Files::RemoveFolder(const std::string& path) { return RemoveDirectoryA(path.c_str()) != 0; }

void Win32Files::RemoveLeftovers(const std::string& folder) {
  for (const std::string& name : List(folder, std::string("*") + kTempSuffix)) {
    const std::string path = folder + name;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
  }
}

}  // namespace lmf::win32
