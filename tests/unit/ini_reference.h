// The INI engine as it was before it kept its lines as places in one buffer:
// one string per key and value, a map per large section. Kept, unchanged but
// for its name, as the reference the engine is compared with byte for byte.
//
// Read whole, searched without regard to case, rewritten whole. On rewrite
// comment lines (";"), blank lines and lines before the first section are
// dropped; every section and other line stays in place; a changed key is
// changed in place, a new key is appended to its section and a new section to
// the file; lines end in CR LF and each section is followed by a blank line.
// Duplicate sections and keys are kept; reads and writes use the first one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lmf::reference {

class IniFile {
 public:
  IniFile() = default;
  explicit IniFile(std::string_view text) { SetText(text); }

  void SetText(std::string_view text);
  std::string Text() const;

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  // A value that is not an integer (see ParseInt) yields the default.
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
  // Integers: 0 false, anything else true; a non-number yields the default.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  // Removes the first section of that name with all its lines.
  void EraseSection(std::string_view section);
  // Removes the first section of each name in one pass.
  void EraseSections(const std::vector<std::string>& names);
  std::vector<std::string> SectionNames() const;
  // Key lines of a section as (key, value), in file order.
  std::vector<std::pair<std::string, std::string>> SectionValues(std::string_view section) const;

 private:
  struct Line {
    std::string key;    // empty for a line without "=" (kept verbatim in value)
    std::string value;
    bool pair = false;
  };
  struct Section {
    std::string name;
    std::vector<Line> lines;
    // Lower-cased key -> first line, built on the first look-up in a large
    // section; small sections are searched line by line.
    mutable std::unordered_map<std::string, size_t> index;
    mutable bool indexed = false;
  };

  const Section* Find(std::string_view section) const;
  Section* Find(std::string_view section);
  static const Line* FindLine(const Section& s, std::string_view key);
  Section& AddSection(std::string_view name);
  void Reindex();

  std::vector<Section> sections_;
  std::unordered_map<std::string, size_t> sectionIndex_;  // lower-cased name -> first section
};

}  // namespace lmf::reference
