/*
 * Reads a batch of file-change records and answers whether the script must restart, ending at the
 * first name that is not an editor's scratch file. ChangesAskForReload steps from record to
 * record, LastPart reduces each name to its final component in lower case, and Scratch judges
 * that.
 */
#include "reload_events.h"

#include <cstring>
#include <string>

namespace script {
namespace {

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool EndsWith(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The last part of the name, lower case; characters beyond ASCII as '?',
// which no rule below looks at.
std::string LastPart(const uint8_t* name, size_t bytes) {
  std::string part;
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    unsigned c = name[i] | name[i + 1] << 8;
    if (c == '\\' || c == '/') {
      part.clear();
    } else {
      part += c < 0x80 ? static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c) : '?';
    }
  }
  return part;
}

bool Scratch(const std::string& name) {
  return name.empty() || EndsWith(name, "~") || name.compare(0, 2, ".#") == 0 || EndsWith(name, ".swp") ||
         EndsWith(name, ".swx") || EndsWith(name, ".tmp") || name == "4913";
}

}  // namespace

bool ChangesAskForReload(const uint8_t* data, size_t size) {
  if (!data || size == 0) return true;
  size_t at = 0;
  while (at + 12 <= size) {
    uint32_t next = ReadU32(data + at), length = ReadU32(data + at + 8);
    // Subtracting keeps a huge length from wrapping round, as the sum at + 12 + length could; the
    // loop condition guarantees that size - at - 12 is not negative.
    if (length > size - at - 12 || length % 2 != 0) return false;
    if (!Scratch(LastPart(data + at + 12, length))) return true;
    // Records are DWORD-aligned and follow each other.
    if (next == 0 || next % 4 != 0 || next > size - at) return false;
    at += next;
  }
  return false;
}

}  // namespace script
