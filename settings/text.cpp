/*
 * Works on plain bytes, with no locale and no knowledge of multi-byte text: the ASCII helpers
 * leave bytes above 0x7F alone, and only the Windows-1252 one maps them. Trimming yields a view,
 * which the string form copies and the number parser builds on; the parser in turn backs the
 * variant with a default. Nothing here keeps state between calls.
 */
#include "settings/text.h"

namespace lmf {

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Capitals lie 0x20 below most small letters, so 0xE9 becomes 0xC9; the exceptions have branches
// of their own.
std::string UpperWindows1252(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    // Plain char may be signed, and then a byte such as 0xE9 would be negative and miss the ranges
    // below.
    const unsigned char c = static_cast<unsigned char>(ch);
    // 0xF7 is the division sign; without the exception it would turn into 0xD7, the multiplication
    // sign.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
      ch = static_cast<char>(c - 0x20);
    else if (c == 0x9A || c == 0x9C || c == 0x9E)  // s and z with caron, the oe ligature
      ch = static_cast<char>(c - 0x10);
    else if (c == 0xFF)  // y with diaeresis; its capital lies at 0x9F
      ch = static_cast<char>(0x9F);
  }
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The result points into the caller's text and must not outlive it. Text made up of blanks alone
// gives an empty view, because the second loop stops at b.
std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

// `value` is written only on success, so after false it holds what it held before.
bool ParseInt(std::string_view text, std::int32_t& value) {
  std::string t = Trim(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < t.size() && t[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= t.size()) return false;
  // The limit is tested after each digit, so acc stays far below 64 bits however long the text is.
  std::uint64_t acc = 0;
  for (; i < t.size(); ++i) {
    char c = t[i];
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (hex && c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return false;
    acc = acc * (hex ? 16 : 10) + d;
    // Hexadecimal takes up to 32 bits (as a bit pattern); decimal must fit.
    if (hex ? acc > 0xFFFFFFFFull : acc > 0x80000000ull) return false;
  }
  // Hexadecimal is a bit pattern: "$FFFFFFFF" gives -1, and so does "-$1".
  if (hex) {
    std::uint32_t bits = static_cast<std::uint32_t>(acc);
    if (negative) bits = 0u - bits;
    value = static_cast<std::int32_t>(bits);
    return true;
  }
  // The loop lets 2147483648 through for the sake of "-2147483648"; without a minus sign it is
  // refused here.
  if (!negative && acc > 0x7FFFFFFFull) return false;
  value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(acc))
                   : static_cast<std::int32_t>(acc);
  return true;
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t def) {
  std::int32_t v;
  return ParseInt(text, v) ? v : def;
}

std::string ExtractFileExt(std::string_view path) {
  // Separators are searched along with the dot, so a dot in a folder name does not count:
  // "C:\a.b\c" stops at the last backslash and gives "".
  size_t dot = path.find_last_of(".\\/:");
  if (dot == std::string_view::npos || path[dot] != '.') return std::string();
  return std::string(path.substr(dot));
}

}  // namespace lmf
