#include "settings/ini_file.h"

#include <cstring>
#include <stdexcept>

#include "platform/ports.h"
#include "settings/text.h"

namespace lmf {

namespace {

// Sections with more lines than this, and files with more sections, are
// searched through a table; below it a plain scan is cheaper.
constexpr size_t kScanLimit = 16;

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::uint32_t FoldedHash(std::string_view s) {
  std::uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ static_cast<unsigned char>(Fold(c))) * 16777619u;
  return h;
}

bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

size_t TableSize(size_t entries) {
  size_t size = 16;
  while (size < entries * 2) size *= 2;
  return size;
}

}  // namespace

std::string_view IniFile::View(Span s) const {
  const std::string& buffer = (s.off & kAdded) ? added_ : text_;
  return std::string_view(buffer.data() + (s.off & ~kAdded), s.len);
}

IniFile::Span IniFile::Keep(std::string_view s) {
  if (added_.size() + s.size() >= kAdded) throw std::length_error("INI text too large");
  Span span{static_cast<std::uint32_t>(added_.size()) | kAdded, static_cast<std::uint32_t>(s.size())};
  added_.append(s);
  return span;
}

const IniFile::Line& IniFile::At(std::uint32_t ref) const {
  return (ref & kAdded) ? extra_[ref & ~kAdded].line : lines_[ref];
}

IniFile::Line& IniFile::At(std::uint32_t ref) {
  return (ref & kAdded) ? extra_[ref & ~kAdded].line : lines_[ref];
}

void IniFile::SetText(std::string_view text) { TakeText(std::string(text)); }

void IniFile::TakeText(std::string text) {
  if (text.size() >= kAdded) throw std::length_error("INI text too large");
  text_ = std::move(text);
  added_.clear();
  lines_.clear();
  extra_.clear();
  sections_.clear();
  sectionSlots_.clear();
  keyTables_.clear();
  // A text editor's UTF-8 byte-order mark would otherwise hide the first section.
  Parse(text_.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
}

// Lines end at CR LF, LF or a lone CR. The next LF and the next CR are each
// searched for once and remembered, so text with only one kind of line end
// is not searched again for the other kind at every line.
void IniFile::Parse(size_t pos) {
  const char* d = text_.data();
  const size_t n = text_.size();
  // Most files have lines of 30 bytes or more; shorter ones grow the list.
  lines_.reserve(n / 32);
  auto next = [&](char c, size_t from) {
    const void* hit = std::memchr(d + from, c, n - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - d) : n;
  };
  size_t nextLf = pos < n ? next('\n', pos) : n;
  size_t nextCr = pos < n ? next('\r', pos) : n;
  bool inSection = false;
  while (pos < n) {
    if (nextLf < pos) nextLf = next('\n', pos);
    if (nextCr < pos) nextCr = next('\r', pos);
    size_t end = nextLf < nextCr ? nextLf : nextCr;
    size_t b = pos, e = end;
    pos = end;
    if (pos < n) {
      if (d[pos] == '\r' && pos + 1 < n && d[pos + 1] == '\n') ++pos;
      ++pos;
    }
    while (b < e && Blank(d[b])) ++b;
    while (e > b && Blank(d[e - 1])) --e;
    if (b == e || d[b] == ';') continue;
    if (d[b] == '[' && d[e - 1] == ']' && e - b >= 2) {
      size_t nb = b + 1, ne = e - 1;
      while (nb < ne && Blank(d[nb])) ++nb;
      while (ne > nb && Blank(d[ne - 1])) --ne;
      Section s;
      s.name = Span{static_cast<std::uint32_t>(nb), static_cast<std::uint32_t>(ne - nb)};
      s.begin = s.end = static_cast<std::uint32_t>(lines_.size());
      sections_.push_back(s);
      inSection = true;
      continue;
    }
    if (!inSection) continue;
    Line l;
    l.key.off = kNoKey;
    l.value = Span{static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(e - b)};
    if (const void* hit = std::memchr(d + b, '=', e - b)) {
      size_t eq = static_cast<size_t>(static_cast<const char*>(hit) - d);
      size_t ke = eq;
      while (ke > b && Blank(d[ke - 1])) --ke;
      if (ke > b) {
        size_t vb = eq + 1;
        while (vb < e && Blank(d[vb])) ++vb;
        l.key = Span{static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(ke - b)};
        l.value = Span{static_cast<std::uint32_t>(vb), static_cast<std::uint32_t>(e - vb)};
      }
    }
    lines_.push_back(l);
    sections_.back().end = static_cast<std::uint32_t>(lines_.size());
  }
}

namespace {

// Builds the rewritten text. Pieces that lie one after the other in the text
// as read (a line already written as key=value CR LF, most lines of most
// files) are gathered into one run and copied at once.
class Rewriter {
 public:
  Rewriter(std::string& out, std::string_view read) : out_(out), read_(read) {}
  ~Rewriter() { Flush(); }

  // A piece of the text as read, from `off` on.
  void Piece(size_t off, std::string_view bytes) {
    if (run_ && off == end_) {
      end_ += bytes.size();
      return;
    }
    Flush();
    run_ = true;
    begin_ = off;
    end_ = off + bytes.size();
  }
  // A line "key=value" CR LF as read, right after the run: the run grows
  // over it without looking at its bytes again.
  bool Line(size_t keyOff, size_t keyLen, size_t valueOff, size_t valueLen) {
    const size_t end = valueOff + valueLen;
    if (!run_ || keyOff != end_ || valueOff != keyOff + keyLen + 1 || read_[keyOff + keyLen] != '=' ||
        end + 2 > read_.size() || read_[end] != '\r' || read_[end + 1] != '\n')
      return false;
    end_ = end + 2;
    return true;
  }
  // Text of the rewrite's own (separators, added values); it extends the run
  // when the text as read has the same bytes next.
  void Literal(std::string_view bytes) {
    if (run_ && bytes.size() <= read_.size() - end_) {
      size_t i = 0;
      while (i < bytes.size() && read_[end_ + i] == bytes[i]) ++i;
      if (i == bytes.size()) {
        end_ += bytes.size();
        return;
      }
    }
    Flush();
    out_ += bytes;
  }

 private:
  void Flush() {
    if (run_) out_.append(read_.data() + begin_, end_ - begin_);
    run_ = false;
  }

  std::string& out_;
  std::string_view read_;
  bool run_ = false;
  size_t begin_ = 0, end_ = 0;
};

}  // namespace

std::string IniFile::Text() const {
  // Every byte written is a byte of the text as read or of added_, used once,
  // or one of at most three separators a line and six a section: a bound
  // that needs no pass over the lines.
  std::string out;
  out.reserve(text_.size() + added_.size() + 3 * (lines_.size() + extra_.size()) + 6 * sections_.size());
  {
    Rewriter w(out, text_);
    auto put = [&](Span s) {
      if (s.off & kAdded)
        w.Literal(View(s));
      else
        w.Piece(s.off, View(s));
    };
    auto line = [&](const Line& l) {
      // kNoKey has the kAdded bit too: a line without a key takes the long way.
      if (!((l.key.off | l.value.off) & kAdded) && w.Line(l.key.off, l.key.len, l.value.off, l.value.len)) return;
      if (l.key.off != kNoKey) {
        put(l.key);
        w.Literal("=");
      }
      put(l.value);
      w.Literal("\r\n");
    };
    for (const Section& s : sections_) {
      w.Literal("[");
      put(s.name);
      w.Literal("]\r\n");
      for (std::uint32_t i = s.begin; i < s.end; ++i) line(lines_[i]);
      for (std::uint32_t x = s.firstExtra; x != kNone; x = extra_[x].next) line(extra_[x].line);
      w.Literal("\r\n");
    }
  }
  return out;
}

template <class NameOf>
void IniFile::Place(std::vector<Slot>& table, std::uint32_t ref, NameOf nameOf) {
  const size_t mask = table.size() - 1;
  std::string_view name = nameOf(ref);
  std::uint32_t h = FoldedHash(name);
  size_t at = h & mask;
  for (; table[at].ref != kNone; at = (at + 1) & mask)
    if (table[at].hash == h && EqualsNoCase(nameOf(table[at].ref), name)) return;
  table[at] = Slot{h, ref};
}

template <class NameOf>
std::uint32_t IniFile::Probe(const std::vector<Slot>& table, std::string_view name, NameOf nameOf) {
  const size_t mask = table.size() - 1;
  std::uint32_t h = FoldedHash(name);
  for (size_t at = h & mask; table[at].ref != kNone; at = (at + 1) & mask)
    if (table[at].hash == h && EqualsNoCase(nameOf(table[at].ref), name)) return table[at].ref;
  return kNone;
}

std::uint32_t IniFile::FindSection(std::string_view section) const {
  auto nameOf = [this](std::uint32_t i) { return View(sections_[i].name); };
  if (sections_.size() <= kScanLimit) {
    for (std::uint32_t i = 0; i < sections_.size(); ++i)
      if (EqualsNoCase(nameOf(i), section)) return i;
    return kNone;
  }
  if (sectionSlots_.empty()) {
    sectionSlots_.assign(TableSize(sections_.size()), Slot{0, kNone});
    for (std::uint32_t i = 0; i < sections_.size(); ++i) Place(sectionSlots_, i, nameOf);
  }
  return Probe(sectionSlots_, section, nameOf);
}

std::uint32_t IniFile::FindLine(const Section& s, std::string_view key) const {
  auto keyOf = [this](std::uint32_t ref) { return View(At(ref).key); };
  if (LineCount(s) <= kScanLimit) {
    for (std::uint32_t i = s.begin; i < s.end; ++i)
      if (lines_[i].key.off != kNoKey && EqualsNoCase(keyOf(i), key)) return i;
    for (std::uint32_t x = s.firstExtra; x != kNone; x = extra_[x].next)
      if (EqualsNoCase(keyOf(x | kAdded), key)) return x | kAdded;
    return kNone;
  }
  if (s.keyTable == kNone) {
    s.keyTable = static_cast<std::uint32_t>(keyTables_.size());
    keyTables_.emplace_back();
  }
  std::vector<Slot>& table = keyTables_[s.keyTable];
  if (table.empty()) {
    table.assign(TableSize(LineCount(s)), Slot{0, kNone});
    for (std::uint32_t i = s.begin; i < s.end; ++i)
      if (lines_[i].key.off != kNoKey) Place(table, i, keyOf);
    for (std::uint32_t x = s.firstExtra; x != kNone; x = extra_[x].next) Place(table, x | kAdded, keyOf);
  }
  return Probe(table, key, keyOf);
}

const IniFile::Line* IniFile::Lookup(std::string_view section, std::string_view key) const {
  std::uint32_t s = FindSection(section);
  if (s == kNone) return nullptr;
  std::uint32_t ref = FindLine(sections_[s], key);
  return ref == kNone ? nullptr : &At(ref);
}

IniFile::Section& IniFile::AddSection(std::string_view name) {
  Section s;
  s.name = Keep(name);
  s.begin = s.end = static_cast<std::uint32_t>(lines_.size());
  sections_.push_back(s);
  // Tables stay at most half full; a full one is made again, twice the size,
  // on the next look-up.
  if (!sectionSlots_.empty()) {
    if (sections_.size() * 2 > sectionSlots_.size())
      sectionSlots_.clear();
    else
      Place(sectionSlots_, static_cast<std::uint32_t>(sections_.size() - 1),
            [this](std::uint32_t i) { return View(sections_[i].name); });
  }
  return sections_.back();
}

void IniFile::SectionsChanged() { sectionSlots_.clear(); }

bool IniFile::SectionExists(std::string_view section) const { return FindSection(section) != kNone; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  return Lookup(section, key) != nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  const Line* l = Lookup(section, key);
  return std::string(l ? View(l->value) : def);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t def) const {
  const Line* l = Lookup(section, key);
  return l ? StrToIntDef(View(l->value), def) : def;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::uint32_t index = FindSection(section);
  Section& s = index == kNone ? AddSection(section) : sections_[index];
  std::uint32_t ref = FindLine(s, key);
  if (ref != kNone) {
    At(ref).value = Keep(value);
    return;
  }
  ExtraLine x{Line{Keep(key), Keep(value)}, kNone};
  std::uint32_t at = static_cast<std::uint32_t>(extra_.size());
  extra_.push_back(x);
  if (s.lastExtra == kNone)
    s.firstExtra = at;
  else
    extra_[s.lastExtra].next = at;
  s.lastExtra = at;
  ++s.extraCount;
  if (s.keyTable != kNone && !keyTables_[s.keyTable].empty()) {
    std::vector<Slot>& table = keyTables_[s.keyTable];
    if (LineCount(s) * 2 > table.size())
      table.clear();
    else
      Place(table, at | kAdded, [this](std::uint32_t r) { return View(At(r).key); });
  }
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::EraseSection(std::string_view section) {
  std::uint32_t index = FindSection(section);
  if (index == kNone) return;
  sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(index));
  SectionsChanged();
}

void IniFile::EraseSections(const std::vector<std::string>& names) {
  std::vector<bool> erase(sections_.size(), false);
  bool any = false;
  for (const std::string& n : names) {
    std::uint32_t index = FindSection(n);
    if (index != kNone) erase[index] = any = true;
  }
  if (!any) return;
  size_t out = 0;
  for (size_t i = 0; i < sections_.size(); ++i)
    if (!erase[i]) sections_[out++] = sections_[i];
  sections_.resize(out);
  SectionsChanged();
}

std::vector<std::string> IniFile::SectionNames() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const Section& s : sections_) names.emplace_back(View(s.name));
  return names;
}

std::vector<std::pair<std::string, std::string>> IniFile::SectionValues(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> out;
  std::uint32_t index = FindSection(section);
  if (index == kNone) return out;
  const Section& s = sections_[index];
  for (std::uint32_t i = s.begin; i < s.end; ++i)
    if (lines_[i].key.off != kNoKey) out.emplace_back(View(lines_[i].key), View(lines_[i].value));
  for (std::uint32_t x = s.firstExtra; x != kNone; x = extra_[x].next)
    out.emplace_back(View(extra_[x].line.key), View(extra_[x].line.value));
  return out;
}

IniFile LoadIni(Files& files, const std::string& path) {
  std::string data;
  IniFile ini;
  if (files.Read(path, data)) ini.TakeText(std::move(data));
  return ini;
}

}  // namespace lmf
