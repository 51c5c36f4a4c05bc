// Small text helpers shared by every subsystem.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lmf {

// ASCII a-z only, as the system's single-byte upper-casing of paths does.
std::string UpperAscii(std::string_view s);
std::string LowerAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Every letter of the Windows-1252 code page upper-cased, as the file system
// folds file names of that code page when it compares them: a-z, the accented
// letters (\xE9 and \xC9 name one file) and the four of 0x9A-0xFF. A letter
// whose capital the code page lacks (\xDF, \xB5) stays as it is.
std::string UpperWindows1252(std::string_view s);

// Removes blanks and control characters (<= ' ') at both ends.
std::string_view TrimView(std::string_view s);
std::string Trim(std::string_view s);

// Decimal, or hexadecimal with a leading "0x" or "$", with an optional sign.
// Blanks around the number are allowed. False when it is not a 32-bit integer.
bool ParseInt(std::string_view text, std::int32_t& value);
std::int32_t StrToIntDef(std::string_view text, std::int32_t def);

// The part of a file name from its last dot on ("" when there is none).
std::string ExtractFileExt(std::string_view path);

}  // namespace lmf
