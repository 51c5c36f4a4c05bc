// The in-memory INI file every settings, theme and widget file goes through.
//
// Read whole, searched without regard to case, rewritten whole. On rewrite
// comment lines (";"), blank lines and lines before the first section are
// dropped; every section and other line stays in place; a changed key is
// changed in place, a new key is appended to its section and a new section to
// the file; lines end in CR LF and each section is followed by a blank line.
// Duplicate sections and keys are kept; reads and writes use the first one.
//
// The text is kept as read and every line is a place in it (no string per
// line), so reading and rewriting cost about what splitting the text into
// lines costs, at any size. Values and keys written later go to a second
// buffer that only grows while the object lives. Texts are limited to 2 GiB.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lmf {

class Files;

class IniFile {
 public:
  IniFile() = default;
  explicit IniFile(std::string_view text) { SetText(text); }

  void SetText(std::string_view text);
  // As SetText, without copying the text.
  void TakeText(std::string text);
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
  static constexpr std::uint32_t kAdded = 0x80000000u;
  static constexpr std::uint32_t kNoKey = 0xFFFFFFFFu;
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // A piece of text_, or of added_ when kAdded is set in `off`.
  struct Span {
    std::uint32_t off = 0;
    std::uint32_t len = 0;
  };
  struct Line {
    Span key;  // key.off == kNoKey: a line without "=", kept verbatim in value
    Span value;
  };
  struct Slot {
    std::uint32_t hash;
    std::uint32_t ref;  // kNone: empty
  };
  struct Section {
    Span name;
    // The section's lines as read are lines_[begin, end); keys added later
    // follow as a chain through extra_.
    std::uint32_t begin = 0, end = 0;
    std::uint32_t firstExtra = kNone, lastExtra = kNone;
    std::uint32_t extraCount = 0;
    // Key table (keyTables_) of a large section, made on its first look-up.
    mutable std::uint32_t keyTable = kNone;
  };
  struct ExtraLine {
    Line line;
    std::uint32_t next;
  };

  std::string_view View(Span s) const;
  Span Keep(std::string_view s);
  void Parse(size_t start);
  // A line reference: an index into lines_, or into extra_ with kAdded set.
  const Line& At(std::uint32_t ref) const;
  static size_t LineCount(const Section& s) { return (s.end - s.begin) + s.extraCount; }
  Line& At(std::uint32_t ref);
  std::uint32_t FindSection(std::string_view section) const;
  std::uint32_t FindLine(const Section& s, std::string_view key) const;
  const Line* Lookup(std::string_view section, std::string_view key) const;
  Section& AddSection(std::string_view name);
  // Puts `ref` into a table unless an equal name is there already (the first
  // of a name is the one found); Probe finds a name.
  template <class NameOf>
  static void Place(std::vector<Slot>& table, std::uint32_t ref, NameOf nameOf);
  template <class NameOf>
  static std::uint32_t Probe(const std::vector<Slot>& table, std::string_view name, NameOf nameOf);
  void SectionsChanged();

  std::string text_;
  std::string added_;
  std::vector<Line> lines_;
  std::vector<ExtraLine> extra_;
  std::vector<Section> sections_;
  // Section and key tables: open addressing over folded hashes, first one of
  // a name wins. The section table is made on the first look-up among many
  // sections and dropped when sections are erased.
  mutable std::vector<Slot> sectionSlots_;
  mutable std::vector<std::vector<Slot>> keyTables_;
};

// Reads `path` into `ini`; a missing or unreadable file reads as empty.
IniFile LoadIni(Files& files, const std::string& path);

}  // namespace lmf
