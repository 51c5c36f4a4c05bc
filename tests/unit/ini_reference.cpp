/*
 * Parses INI text into a list of sections, each a list of lines, and writes that list back as
 * text. Look-ups go through two levels: sectionIndex_ gives the position of the first section with
 * a lower-cased name, and FindLine gives the first matching key inside it. The read and write
 * methods are built on these two steps. Both levels store positions, so whatever adds or removes
 * sections or lines has to keep the indexes in step; erasing rebuilds the section index through
 * Reindex.
 */
#include "ini_reference.h"

#include "settings/text.h"

namespace lmf::reference {

void IniFile::SetText(std::string_view text) {
  // Both go together, since positions left in the index would point into the old list.
  sections_.clear();
  sectionIndex_.clear();
  // A text editor's UTF-8 byte-order mark would otherwise hide the first section.
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);

  // Points into sections_, which may move its elements when it grows. That does no harm here,
  // because a section is added only where this pointer is set anew.
  Section* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = TrimView(text.substr(pos, end - pos));
    pos = end;
    if (pos < text.size()) {
      // CR LF is taken as one line end. LF CR counts as two, and the empty line between them is
      // skipped below.
      if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
      ++pos;
    }
    // Dropping empty lines first is what allows line[0], front() and back() here and below.
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      // Only the outer brackets are cut off: "[[A]]" names the section "[A]", and "[]" gives a
      // section with an empty name.
      current = &AddSection(TrimView(line.substr(1, line.size() - 2)));
      continue;
    }
    if (!current) continue;
    Line l;
    // The first "=" divides the line, so "k=a=b" has the value "a=b".
    size_t eq = line.find('=');
    if (eq != std::string_view::npos && eq > 0 && !TrimView(line.substr(0, eq)).empty()) {
      l.key = std::string(TrimView(line.substr(0, eq)));
      l.value = std::string(TrimView(line.substr(eq + 1)));
      l.pair = true;
    } else {
      // A line without a usable key keeps its whole text in value with pair false. Key searches
      // pass over it, but Text() still writes it.
      l.value = std::string(line);
    }
    current->lines.push_back(std::move(l));
  }
}

std::string IniFile::Text() const {
  size_t size = 0;
  for (const Section& s : sections_) {
    // Six covers "[", "]" and two CR LF pairs; the 3 below covers "=" and CR LF. "[A]" with "k=v"
    // comes to 1 + 6 + 1 + 1 + 3 = 12 bytes. A line without a key is counted one byte too long,
    // which a reserve can bear.
    size += s.name.size() + 6;
    for (const Line& l : s.lines) size += l.key.size() + l.value.size() + 3;
  }
  std::string out;
  out.reserve(size);
  for (const Section& s : sections_) {
    out += '[';
    out += s.name;
    out += "]\r\n";
    for (const Line& l : s.lines) {
      if (l.pair) {
        out += l.key;
        out += '=';
      }
      out += l.value;
      out += "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

const IniFile::Section* IniFile::Find(std::string_view section) const {
  auto it = sectionIndex_.find(LowerAscii(section));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

IniFile::Section* IniFile::Find(std::string_view section) {
  auto it = sectionIndex_.find(LowerAscii(section));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

namespace {
constexpr size_t kIndexThreshold = 16;
}  // namespace

// The result points into s.lines and holds until a line is added to that section or the section is
// moved or removed.
const IniFile::Line* IniFile::FindLine(const Section& s, std::string_view key) {
  if (s.lines.size() <= kIndexThreshold) {
    for (const Line& l : s.lines)
      if (l.pair && EqualsNoCase(l.key, key)) return &l;
    return nullptr;
  }
  if (!s.indexed) {
    s.index.clear();
    s.index.reserve(s.lines.size());
    // emplace does not replace an existing entry, so going forward leaves each key at its first
    // line, the same answer the line-by-line search gives.
    for (size_t i = 0; i < s.lines.size(); ++i)
      if (s.lines[i].pair) s.index.emplace(LowerAscii(s.lines[i].key), i);
    s.indexed = true;
  }
  auto it = s.index.find(LowerAscii(key));
  return it == s.index.end() ? nullptr : &s.lines[it->second];
}

IniFile::Section& IniFile::AddSection(std::string_view name) {
  // The size before push_back is the new section's position. For a repeated name emplace changes
  // nothing, and look-ups stay with the first section.
  sectionIndex_.emplace(LowerAscii(name), sections_.size());
  sections_.push_back(Section{std::string(name), {}, {}, false});
  return sections_.back();
}

// After a removal the later positions have shifted, and a duplicate of an erased name may now be
// the first of its name.
void IniFile::Reindex() {
  sectionIndex_.clear();
  for (size_t i = 0; i < sections_.size(); ++i) sectionIndex_.emplace(LowerAscii(sections_[i].name), i);
}

bool IniFile::SectionExists(std::string_view section) const { return Find(section) != nullptr; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  const Section* s = Find(section);
  return s && FindLine(*s, key);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  const Section* s = Find(section);
  const Line* l = s ? FindLine(*s, key) : nullptr;
  return l ? l->value : std::string(def);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t def) const {
  const Section* s = Find(section);
  const Line* l = s ? FindLine(*s, key) : nullptr;
  return l ? StrToIntDef(l->value, def) : def;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  // The default travels as 1 or 0, so a missing or non-numeric value comes back as the default
  // itself.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = Find(section);
  if (!s) s = &AddSection(section);
  if (const Line* found = FindLine(*s, key)) {
    // FindLine returns a const pointer; its distance from the start of the vector gives the
    // position through which the line can be changed. The key's spelling stays.
    s->lines[static_cast<size_t>(found - s->lines.data())].value = std::string(value);
    return;
  }
  // An index already built must learn the new line, whose position is the size before push_back.
  // One not yet built will pick the line up when it is made.
  if (s->indexed) s->index.emplace(LowerAscii(key), s->lines.size());
  s->lines.push_back(Line{std::string(key), std::string(value), true});
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::EraseSection(std::string_view section) {
  auto it = sectionIndex_.find(LowerAscii(section));
  if (it == sectionIndex_.end()) return;
  sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(it->second));
  Reindex();
}

// All names are looked up before anything is removed. Naming a section twice therefore erases one
// section, whereas two calls of EraseSection would also take its duplicate.
void IniFile::EraseSections(const std::vector<std::string>& names) {
  std::vector<bool> erase(sections_.size(), false);
  bool any = false;
  for (const std::string& n : names) {
    auto it = sectionIndex_.find(LowerAscii(n));
    if (it != sectionIndex_.end()) erase[it->second] = any = true;
  }
  if (!any) return;
  size_t out = 0;
  for (size_t i = 0; i < sections_.size(); ++i)
    if (!erase[i]) {
      // Kept sections slide down over the erased ones in order. The test avoids moving a section
      // onto itself.
      if (out != i) sections_[out] = std::move(sections_[i]);
      ++out;
    }
  sections_.resize(out);
  Reindex();
}

std::vector<std::string> IniFile::SectionNames() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

std::vector<std::pair<std::string, std::string>> IniFile::SectionValues(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> out;
  if (const Section* s = Find(section))
    for (const Line& l : s->lines)
      if (l.pair) out.emplace_back(l.key, l.value);
  return out;
}

}  // namespace lmf::reference
