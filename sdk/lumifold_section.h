// Lumifold widget SDK: the photo's own section of the theme file, read and
// written safely. Header-only, C++17, Windows alone.
//
// The theme file Themes\<ThemeName> is shared: the host writes its header
// and every photo writes its own section "frimlet-<Index>", all inside one
// process. A photo that rewrites the file in place can leave it cut short
// when the process is killed meanwhile, and a photo that writes the file
// from what it holds can wipe what the host or the others wrote. So:
//
//   lmf_section::WriteSection(theme, name, keys)
//     reads the theme file whole, replaces the section `name` where it
//     stands (or adds it at the end) as "[name]" and "key=value" lines
//     ended by CR LF, writes the whole beside it as "<theme>.tmp~", flushes
//     it, and renames it over the theme (MoveFileEx, REPLACE_EXISTING |
//     WRITE_THROUGH). A kill at any moment leaves the old file or the new
//     one; every other byte (other sections, comments, blank lines, their
//     line ends) stays as it was. Comment lines inside its own section go
//     with it. A file that exists but cannot be read is
//     left alone. The host clears "*.tmp~" leftovers of the themes folder
//     when it starts.
//
//   lmf_section::ReadKey(theme, section, key, def)
//     one value of a section, read afresh (the system's cached copy of the
//     file is let go first: the host replaces the file as a whole).
//
//   lmf_section::ReadSavedPlace(theme, section, place)
//     the opacity, place and size of the photo's FormState,
//     "1/<opacity>/0/0/0/1/<left>|<top>|<width>|<height>/";
//     lmf_section::FormState(place) writes one.
//
// Every call comes on the host's user-interface thread; nothing here locks.
#ifndef LUMIFOLD_SECTION_H
#define LUMIFOLD_SECTION_H

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "lumifold_widget.h"

namespace lmf_section {

// The keys of a section, in the order they are written.
using Keys = std::vector<std::pair<std::string, std::string>>;

// Themes\<ThemeName> below the application folder, as InitPlugin gives both.
inline std::string ThemeFilePath(const std::string& appPath, const std::string& themeName) {
  return appPath + "Themes\\" + themeName;
}

// "frimlet-<index>", the section the photo at that index owns.
inline std::string SectionName(int index) { return LMF_THEME_SECTION_PREFIX + std::to_string(index); }

// `path` below the application folder as a relative path (WidgetIniPath is
// written so); any other path as it is.
inline std::string RelativeToApp(const std::string& appPath, const std::string& path) {
  if (path.size() >= appPath.size() && _strnicmp(path.c_str(), appPath.c_str(), appPath.size()) == 0)
    return path.substr(appPath.size());
  return path;
}

// Lets go of the system's copy of the file kept for the profile calls. The
// host rewrites the theme file as a whole, by a new file put in its place,
// and can do so twice within the file system's clock tick: the cached copy
// would then look current while it is not.
inline void ForgetCachedProfile(const std::string& path) {
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
}

// One value of a section, read afresh; `def` when the file, the section or
// the key is missing.
inline std::string ReadKey(const std::string& path, const std::string& section, const char* key, const char* def) {
  ForgetCachedProfile(path);
  // Large enough for a script widget's settings line.
  std::vector<char> buf(65536);
  GetPrivateProfileStringA(section.c_str(), key, def, buf.data(), static_cast<DWORD>(buf.size()), path.c_str());
  return buf.data();
}

// The FormState fields a photo owns: 1/alpha/0/0/0/1/left|top|width|height/.
// A width or height of 0 means the photo's own default size.
struct SavedPlace {
  int alpha = 255;
  int left = 200, top = 200, width = 0, height = 0;
};

// False, and `out` untouched, when `text` is no FormState of that form.
inline bool ParseFormState(const std::string& text, SavedPlace& out) {
  int shown = 0, alpha = 0, a = 0, b = 0, c = 0, d = 0, left = 0, top = 0, width = 0, height = 0;
  if (std::sscanf(text.c_str(), "%d/%d/%d/%d/%d/%d/%d|%d|%d|%d/", &shown, &alpha, &a, &b, &c, &d, &left, &top,
                  &width, &height) != 10)
    return false;
  out.alpha = std::clamp(alpha, 0, 255);
  out.left = left;
  out.top = top;
  out.width = width;
  out.height = height;
  return true;
}

inline std::string FormState(const SavedPlace& place) {
  char state[96];
  std::snprintf(state, sizeof state, "1/%d/0/0/0/1/%d|%d|%d|%d/", place.alpha, place.left, place.top, place.width,
                place.height);
  return state;
}

// The saved place of the photo whose section is `section`; false when the
// section holds none.
inline bool ReadSavedPlace(const std::string& theme, const std::string& section, SavedPlace& out) {
  return ParseFormState(ReadKey(theme, section, LMF_KEY_FORM_STATE, ""), out);
}

namespace detail {

inline std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The name of the section a line opens, or false when it opens none.
inline bool SectionHeader(const std::string& line, std::string& name) {
  std::string t = Trimmed(line);
  size_t close = t.find(']');
  if (t.empty() || t[0] != '[' || close == std::string::npos) return false;
  name = Trimmed(t.substr(1, close - 1));
  return true;
}

}  // namespace detail

// `data` with the first section `name` (matched without regard to case)
// replaced by `body`, its key=value lines, where it stood, or added at the
// end. Every other byte stays as it was, the blank lines that close the old
// section included. A later section of the same name stays too: readers take
// the first.
inline std::string WithSection(const std::string& data, const std::string& name, const std::string& body) {
  size_t begin = std::string::npos, end = data.size(), pos = 0;
  while (pos < data.size()) {
    size_t next = data.find('\n', pos);
    next = next == std::string::npos ? data.size() : next + 1;
    std::string header;
    if (detail::SectionHeader(data.substr(pos, next - pos), header)) {
      if (begin != std::string::npos) {
        end = pos;
        break;
      }
      if (_stricmp(header.c_str(), name.c_str()) == 0) begin = pos;
    }
    pos = next;
  }
  std::string section = "[" + name + "]\r\n" + body;
  if (begin == std::string::npos) {
    std::string out = data;
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    return out + section;
  }
  // The old section's trailing blank lines part it from the next one: kept.
  size_t tail = end;
  while (tail > begin) {
    size_t lineStart = data.rfind('\n', tail >= 2 ? tail - 2 : 0);
    lineStart = lineStart == std::string::npos || lineStart < begin ? begin : lineStart + 1;
    if (lineStart == begin || !detail::Trimmed(data.substr(lineStart, tail - lineStart)).empty()) break;
    tail = lineStart;
  }
  return data.substr(0, begin) + section + data.substr(tail);
}

// The whole file. False when it cannot be read; `missing` tells a file that
// is not there from one that cannot be read.
inline bool ReadWholeFile(const std::string& path, std::string& data, bool& missing) {
  data.clear();
  missing = false;
  // Shared for deletion too: the host may rename a new theme over it meanwhile.
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return false;
  }
  char buf[16384];
  DWORD n = 0;
  bool ok = true;
  while ((ok = ReadFile(f, buf, sizeof buf, &n, nullptr) != FALSE) && n > 0) data.append(buf, n);
  CloseHandle(f);
  return ok;
}

// Puts `data` in the file's place in one step: written beside it as
// "<path>.tmp~", flushed to the disk, then renamed over it. A process killed
// meanwhile leaves the old file whole, never a file cut short. A target that
// another process holds open for a moment (reading it, scanning it) refuses
// the rename: tried again for up to half a second.
inline bool PutFileInPlace(const std::string& path, const std::string& data) {
  const std::string temp = path + ".tmp~";
  HANDLE f = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) && written == data.size() &&
            FlushFileBuffers(f);
  CloseHandle(f);
  for (int attempt = 0; ok; ++attempt) {
    if (MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD code = GetLastError();
    const bool held = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
    if (!held || attempt == 25) break;
    Sleep(20);
  }
  DeleteFileA(temp.c_str());
  return false;
}

// Writes the section `name` of the INI file at `path` with `keys`, the safe
// way (PutFileInPlace), keeping the rest of the file byte for byte. A file
// that is missing is made; one that exists but cannot be read is left alone.
inline bool WriteSection(const std::string& path, const std::string& name, const Keys& keys) {
  std::string data;
  bool missing = false;
  if (!ReadWholeFile(path, data, missing) && !missing) return false;
  std::string body;
  for (const auto& [key, value] : keys) body += key + "=" + value + "\r\n";
  return PutFileInPlace(path, WithSection(data, name, body));
}

}  // namespace lmf_section

#endif  // LUMIFOLD_SECTION_H
