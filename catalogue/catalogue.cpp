/*
 * Turns the text of a catalogue into checked entries, turns entries back into text, and checks
 * signatures and package digests against them. Verification comes first: the signature is tested
 * over the raw bytes, and the JSON is parsed once a key has matched. Parsing is a streaming walk
 * in which callbacks track depth and current key, collect one entry's values at a time and check
 * them when its object closes. Problems found in entries are held back until the walk ends, so
 * that a wrong format number is reported ahead of them. The caller's catalogue is assigned after
 * the checks have passed, so a refused text leaves it as it was.
 */
#include "catalogue/catalogue.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <set>
#include <string_view>

#include "platform/ports.h"

namespace lmf {

namespace {

using Json = nlohmann::json;

// A catalogue is an object of entries of objects: three levels. The reader
// stops the library at the first bracket deeper than this, so a file of a
// million '[' is refused before anything is built from it.
constexpr int kMaxDepth = 8;
// Every text a catalogue carries is shown in a list or used as an address;
// none needs to be longer.
constexpr std::size_t kMaxText = 4096;
// The refusal text in ReadEntry spells this number out as 128, so the two have to change together.
constexpr std::size_t kMaxId = 128;

// With an empty text this gives just the prefix "catalogue.json: ", which is how the entry
// messages below begin.
std::string Named(const char* what) { return std::string(kCatalogueFile) + ": " + what; }

// Valid UTF-8 without control characters (C0, DEL, C1): names go into a list
// and addresses to the network, where neither has a use for them.
bool PlainText(std::string_view s) {
  // The index moves by whole characters: one byte for ASCII, two to four for the rest. An empty
  // text passes, so a field that must not be empty needs its own test.
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) return false;
      ++i;
      continue;
    }
    std::size_t length;
    std::uint32_t cp;
    // Lead bytes start at 0xC2 because 0xC0 and 0xC1 could begin nothing but overlong forms of
    // ASCII. That is why the overlong test further down has no case for length 2.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused here, before the loop below reads its
    // continuation bytes.
    if (i + length > s.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // Refuses overlong forms, values past U+10FFFF, surrogates and the C1 controls. The bytes C2
    // 85 give 0x02 << 6 | 0x05 = 0x85, which lies in 0x80 to 0x9F and is refused; E0 80 80 gives
    // 0, below 0x800, and is refused as overlong.
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp <= 0x9F))
      return false;
    i += length;
  }
  return true;
}

// Only `s` is lowered, so `prefix` has to be given in lower case or it cannot match.
bool StartsNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// An http:// or https:// address with a host and no blanks.
bool WebAddress(std::string_view s) {
  std::size_t rest;
  if (StartsNoCase(s, "https://"))
    rest = 8;
  else if (StartsNoCase(s, "http://"))
    rest = 7;
  else
    return false;
  if (s.size() == rest || s[rest] == '/') return false;
  // Looking for the space alone is enough for ReadEntry, since TextField has already refused tabs
  // and line ends as control characters.
  return s.find(' ') == std::string_view::npos;
}

bool IdCharacters(std::string_view id) {
  if (id.empty() || id.size() > kMaxId) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_'))
      return false;
  return true;
}

// Capitals are refused rather than folded, because PackageMatches compares the stored digest
// directly with the lower-case text that Hex makes.
bool LowerHex(std::string_view s, std::size_t length) {
  if (s.size() != length) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Digits separated by single dots: "1.3.0".
bool DottedVersion(std::string_view s) {
  // Refusing a leading dot here is also what makes s[i - 1] valid in the loop: a dot can then be
  // met at index 1 at the earliest. "1..3" fails there, at its second dot.
  if (s.empty() || s.size() > 32 || s.front() == '.' || s.back() == '.') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '.') {
      if (s[i - 1] == '.') return false;
    } else if (s[i] < '0' || s[i] > '9') {
      return false;
    }
  }
  return true;
}

std::string LowerAsciiText(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The fields of an entry, in the order the writer writes them.
enum Field { kId, kKind, kName, kAuthor, kVersion, kSummary, kLicence, kHomepage, kPreview, kPackage, kSize,
             // The values index both kFieldNames and the reader's fields_, so the three must keep
             // the same order. kFieldCount doubles as the mark for "no known field" in field_.
             kSha256, kHost, kFieldCount };
const char* const kFieldNames[kFieldCount] = {"id",      "kind",     "name",    "author", "version",
                                               "summary", "licence",  "homepage", "preview", "package",
                                               "size",    "sha256",   "host"};

// One value as the reader met it: its kind, and the text or the whole number.
struct Value {
  // Missing means that the key has not been met. A null, a boolean or a nested value is stored as
  // Other, so it is reported as mistyped rather than absent, and a second use of its key is still
  // noticed. OtherNumber holds negative numbers and fractions, so 1.0 is not accepted where 1 is.
  enum Kind { Missing, Text, Unsigned, OtherNumber, Other } kind = Missing;
  std::string text;
  std::uint64_t number = 0;
};

// Returns false so that a caller can record the problem and leave in one statement.
bool Fail(std::string& problem, std::string text) {
  problem = std::move(text);
  return false;
}

// The text is moved out of `v` on success, so afterwards the id has to be taken from the entry and
// not from the reader's field.
bool TextField(Value& v, const char* key, std::string& out, std::string& problem) {
  if (v.kind == Value::Missing) return Fail(problem, std::string("has no ") + key);
  if (v.kind != Value::Text) return Fail(problem, std::string("has a ") + key + " that is no text");
  if (v.text.size() > kMaxText)
    return Fail(problem, std::string("has a ") + key + " longer than " + std::to_string(kMaxText) + " bytes");
  if (!PlainText(v.text)) return Fail(problem, std::string("has a control character or broken UTF-8 in its ") + key);
  out = std::move(v.text);
  return true;
}

// `max` itself is allowed. The bound is what makes a later narrowing cast of `out` lossless.
bool NumberField(const Value& v, const char* key, std::uint64_t max, std::uint64_t& out, std::string& problem) {
  if (v.kind == Value::Missing) return Fail(problem, std::string("has no ") + key);
  if (v.kind != Value::Unsigned || v.number > max)
    return Fail(problem, std::string("has a ") + key + " that is no whole number from 0 to " + std::to_string(max));
  out = v.number;
  return true;
}

// Checks one entry's fields; the problem, in words that follow "entry N (id) ", otherwise.
bool ReadEntry(Value (&f)[kFieldCount], CatalogueEntry& e, std::string& problem) {
  std::string kind;
  std::uint64_t version = 0;
  // The id is read and checked first so that a problem in a later field can be reported together
  // with it.
  if (!TextField(f[kId], "id", e.id, problem)) return false;
  if (!IdCharacters(e.id))
    return Fail(problem, "has an id that is not 1 to 128 letters, digits, '.', '-' or '_'");
  // The chain stops at the first field that fails, so `problem` describes that one and the fields
  // after it stay unread.
  if (!TextField(f[kKind], "kind", kind, problem) || !TextField(f[kName], "name", e.name, problem) ||
      !TextField(f[kAuthor], "author", e.author, problem) ||
      !NumberField(f[kVersion], "version", INT32_MAX, version, problem) ||
      !TextField(f[kSummary], "summary", e.summary, problem) || !TextField(f[kLicence], "licence", e.licence, problem) ||
      !TextField(f[kHomepage], "homepage", e.homepage, problem) ||
      !TextField(f[kPreview], "preview", e.preview, problem) || !TextField(f[kPackage], "package", e.package, problem) ||
      !NumberField(f[kSize], "size", UINT64_MAX, e.size, problem) ||
      !TextField(f[kSha256], "sha256", e.sha256, problem) || !TextField(f[kHost], "host", e.host, problem))
    return false;
  // Loses nothing, as NumberField has bounded the value by INT32_MAX.
  e.version = static_cast<std::int32_t>(version);
  if (kind == "widget") {
    e.kind = EntryKind::Widget;
  } else if (kind == "theme") {
    e.kind = EntryKind::Theme;
  } else {
    problem = "has a kind that is neither \"widget\" nor \"theme\"";
    return false;
  }
  // Author, summary and licence may be empty texts, though their keys must be present. Homepage
  // and preview may be empty too, but otherwise have to be web addresses; the package address has
  // no such exception.
  if (e.name.empty())
    problem = "has an empty name";
  else if (!WebAddress(e.package))
    problem = "has a package address that is no http:// or https:// address";
  else if (!e.homepage.empty() && !WebAddress(e.homepage))
    problem = "has a homepage that is no http:// or https:// address";
  else if (!e.preview.empty() && !WebAddress(e.preview))
    problem = "has a preview address that is no http:// or https:// address";
  else if (e.size == 0)
    problem = "has a size of 0";
  else if (!LowerHex(e.sha256, 64))
    problem = "has a sha256 that is not 64 lower-case hexadecimal digits";
  else if (!DottedVersion(e.host))
    problem = "has a host version that is no dotted version (\"1.3.0\")";
  else
    return true;
  return false;
}

// Reads the catalogue as the JSON library walks the text, entry by entry,
// without building the document: a catalogue of 10,000 entries is read in a
// fraction of the time a document tree takes.
class Reader : public nlohmann::json_sax<Json> {
 public:
  // In this and the other callbacks, returning false ends the walk at once. That is kept for
  // faults of the whole file; a fault in one entry is noted and the walk goes on.
  bool null() override { return Scalar(Value::Other); }
  bool boolean(bool) override { return Scalar(Value::Other); }
  bool number_integer(number_integer_t val) override {
    FormatText(std::to_string(val));
    return Scalar(Value::OtherNumber);
  }
  bool number_unsigned(number_unsigned_t val) override {
    FormatText(std::to_string(val));
    // Depth 2 inside the list is the place of an entry itself, so a bare number there is counted
    // as an entry that is no object.
    if (depth_ == 2 && inEntries_) return Scalar(Value::Other);
    Value* v = Target();
    if (v) {
      v->kind = Value::Unsigned;
      v->number = val;
    }
    return true;
  }
  bool number_float(number_float_t, const string_t& text) override {
    FormatText(text);
    return Scalar(Value::OtherNumber);
  }
  bool string(string_t& val) override {
    if (depth_ == 2 && inEntries_) return Scalar(Value::Other);
    Value* v = Target();
    if (v) {
      v->kind = Value::Text;
      v->text = val;
    }
    return true;
  }
  bool binary(binary_t&) override { return Scalar(Value::Other); }

  bool start_object(std::size_t) override {
    // Decided before Deeper raises depth_. For an entry, the root brace makes the depth 1, the
    // list makes it 2 and the entry's own brace makes it 3, the depth at which its keys are read.
    const bool entry = depth_ == 2 && inEntries_;
    if (!entry && !Scalar(Value::Other)) return false;  // a field whose value is an object is mistyped
    if (!Deeper()) return false;
    if (depth_ == 1) {
      rootIsObject_ = true;
    } else if (entry) {
      // Counting comes before the fields are cleared and before any problem is noted, so messages
      // carry this entry's number, starting from 1. Clearing to Missing keeps values of the entry
      // before from standing in for absent ones.
      if (!NewEntry()) return false;
      inEntry_ = true;
      field_ = kFieldCount;
      for (Value& v : fields_) v = Value();
    }
    return true;
  }
  bool end_object() override {
    // An object nested in a field closes at depth 4 or more, so it does not end the entry early.
    if (depth_ == 3 && inEntry_) {
      inEntry_ = false;
      FinishEntry();
    }
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    // Only an array under the root's "entries" key counts as the list. If the key holds anything
    // else, entriesSeen_ stays false and Result reports that there is no list.
    const bool entries = depth_ == 1 && rootKey_ == kEntriesKey;
    if (!entries && !Scalar(Value::Other)) return false;  // in the list: an entry that is no object
    if (!Deeper()) return false;
    if (entries) {
      // A second list is caught here and not in key(), because "entries" has no slot in root_ that
      // could show it was met.
      if (entriesSeen_) return Twice("entries");
      entriesSeen_ = inEntries_ = true;
    }
    return true;
  }
  bool end_array() override {
    // Arrays nested within the list close at depth 3 or more, so they leave the flag set.
    if (depth_ == 2) inEntries_ = false;
    --depth_;
    return true;
  }
  bool key(string_t& val) override {
    if (depth_ == 1) {
      rootKey_ = val == "format" ? kFormatKey : val == "made" ? kMadeKey : val == "entries" ? kEntriesKey : kOtherKey;
      // The kEntriesKey test must come before root_ is indexed: the array has two places, for the
      // format and the time made.
      if (rootKey_ != kOtherKey && rootKey_ != kEntriesKey && root_[rootKey_].kind != Value::Missing) return Twice(val);
    } else if (depth_ == 3 && inEntry_) {
      // An unknown key leaves field_ at kFieldCount. Target then gives null, so its value is
      // skipped instead of landing in the field before it.
      field_ = kFieldCount;
      for (int i = 0; i < kFieldCount; ++i)
        if (val == kFieldNames[i]) field_ = i;
      if (field_ != kFieldCount && fields_[field_].kind != Value::Missing)
        EntryProblem("has the key " + val + " twice");
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    if (error_.empty()) error_ = Named("not JSON text in UTF-8");
    return false;
  }

  // After the walk: the catalogue, or the first problem in the order the
  // file's parts matter (its JSON, its format, then its entries).
  bool Result(bool walked, Catalogue& catalogue, std::string& error) {
    // A walk stopped by a callback has its reason in error_; the general JSON message is for one
    // that stopped without a reason.
    if (!walked || !error_.empty()) {
      error = error_.empty() ? Named("not JSON text in UTF-8") : error_;
      return false;
    }
    if (!rootIsObject_) return Fail(error, Named("no JSON object"));
    const Value& format = root_[kFormatKey];
    // Negative and fractional numbers are let through to the next test, so that 1.0 is refused as
    // "format 1.0" instead of as having no format.
    if (format.kind != Value::Unsigned && format.kind != Value::OtherNumber)
      return Fail(error, Named("has no format number"));
    if (format.kind != Value::Unsigned || format.number != static_cast<std::uint64_t>(kCatalogueFormat))
      return Fail(error, Named("has format ") + formatText_ + ", which this version does not read (it reads format " +
                             std::to_string(kCatalogueFormat) + ")");
    Value& made = root_[kMadeKey];
    if (made.kind != Value::Text || made.text.size() > kMaxText || !PlainText(made.text))
      return Fail(error, Named("has no time it was made (\"made\")"));
    if (!entriesSeen_) return Fail(error, Named("has no list of entries"));
    // Read after format and time made, so a file of another format is named as such even if its
    // entries also failed the checks.
    if (!entryError_.empty()) return Fail(error, entryError_);
    catalogue.format = kCatalogueFormat;
    catalogue.made = std::move(made.text);
    catalogue.entries = std::move(entries_);
    return true;
  }

 private:
  // The first two values index root_ and must stay 0 and 1.
  enum RootKey { kFormatKey, kMadeKey, kEntriesKey, kOtherKey };

  // The format number as the file spells it, for the message that refuses it.
  void FormatText(const std::string& text) {
    if (depth_ == 1 && rootKey_ == kFormatKey) formatText_ = text;
  }

  bool Deeper() {
    // The depth is raised before it is compared, so the eighth bracket is accepted and the ninth
    // ends the walk.
    if (++depth_ <= kMaxDepth) return true;
    error_ = Named("nested deeper than a catalogue is");
    return false;
  }
  bool Twice(const std::string& key) {
    error_ = Named("has the key ") + key + " twice";
    return false;
  }
  // Where a scalar at the current place goes; null where nothing reads it.
  Value* Target() {
    if (depth_ == 1 && rootKey_ != kOtherKey && rootKey_ != kEntriesKey) return &root_[rootKey_];
    if (depth_ == 3 && inEntry_ && field_ < kFieldCount) return &fields_[field_];
    return nullptr;
  }
  bool Scalar(Value::Kind kind) {
    Value* v = Target();
    if (v) v->kind = kind;
    if (depth_ == 2 && inEntries_) {
      // The entry is counted first, so that the message below names its own number and not the one
      // before.
      if (!NewEntry()) return false;
      EntryProblem("is no object");
    }
    return true;
  }
  bool NewEntry() {
    if (++entryNumber_ <= kMaxEntries) return true;
    error_ = Named("has more than ") + std::to_string(kMaxEntries) + " entries";
    return false;
  }
  void EntryProblem(const std::string& problem) {
    // The first problem stays; later ones are dropped without ending the walk, since the format
    // may still follow the entries in the file.
    if (!entryError_.empty()) return;
    std::string which = "entry " + std::to_string(entryNumber_);
    const Value& id = fields_[kId];
    // The id can be shown only if it came before the faulty key. Its characters are checked here
    // because ReadEntry has not seen it yet, and the message must not carry odd text.
    if (inEntry_ && id.kind == Value::Text && IdCharacters(id.text)) which += " (" + id.text + ")";
    entryError_ = Named("") + which + " " + problem;
  }
  void FinishEntry() {
    if (!entryError_.empty()) return;  // the first problem is the one shown; nothing more is kept
    CatalogueEntry e;
    std::string problem;
    if (!ReadEntry(fields_, e, problem)) {
      std::string which = "entry " + std::to_string(entryNumber_);
      // Uses e.id, since ReadEntry has moved the text out of fields_. It is empty when the id
      // itself was missing, mistyped or not plain text.
      if (!e.id.empty() && IdCharacters(e.id)) which += " (" + e.id + ")";
      entryError_ = Named("") + which + " " + problem;
      return;
    }
    // Ids are compared without regard to ASCII case: settings keep them in
    // INI keys, which do not tell "Clock" from "clock".
    if (!ids_.insert(LowerAsciiText(e.id)).second) {
      entryError_ = Named("") + "entry " + std::to_string(entryNumber_) + " (" + e.id + ") has the id of an earlier entry";
      return;
    }
    entries_.push_back(std::move(e));
  }

  int depth_ = 0;
  bool rootIsObject_ = false, entriesSeen_ = false, inEntries_ = false, inEntry_ = false;
  RootKey rootKey_ = kOtherKey;
  Value root_[2];
  int field_ = kFieldCount;
  Value fields_[kFieldCount];
  std::size_t entryNumber_ = 0;
  std::vector<CatalogueEntry> entries_;
  std::set<std::string> ids_;
  // error_ belongs to faults that end the walk, while entryError_ waits until Result has judged
  // the format.
  std::string error_, entryError_, formatText_;
};

std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // The loop variable is unsigned so that bytes from 0x80 up give an index from 0 to 15; 0xAF
  // becomes "af".
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// One part of a dotted version without its leading zeros ("007" is "7").
std::string_view Part(std::string_view v, std::size_t& at) {
  // `at` stays within the text's size, so a version that has run out yields empty parts instead of
  // an exception. For "1.10.0" from 0, the part is "1" and `at` becomes 2. The result is a view
  // into `v` and lives no longer than its text.
  std::size_t end = v.find('.', at);
  if (end == std::string_view::npos) end = v.size();
  std::string_view part = v.substr(at, end - at);
  at = end < v.size() ? end + 1 : v.size();
  std::size_t digits = 0;
  while (digits < part.size() && part[digits] >= '0' && part[digits] <= '9') ++digits;
  // Leading digits still count: "3b" is taken as "3", while "beta" leaves nothing and ranks as 0.
  part = part.substr(0, digits);  // a part that is no number counts as 0
  while (!part.empty() && part.front() == '0') part.remove_prefix(1);
  return part;
}

}  // namespace

bool ParseCatalogue(const std::string& json, Catalogue& catalogue, std::string& error) {
  // Tested before the walk so that an oversized text costs no parsing. The shift turns the byte
  // limit into the 32 of the message.
  if (json.size() > kMaxCatalogueBytes) {
    error = Named("larger than ") + std::to_string(kMaxCatalogueBytes >> 20) + " MB";
    return false;
  }
  Reader reader;
  const bool walked = Json::sax_parse(json, &reader);
  return reader.Result(walked, catalogue, error);
}

std::string CatalogueJson(const Catalogue& catalogue) {
  // Keys in the order a reader expects them, not sorted.
  nlohmann::ordered_json root;
  // Nothing is checked on writing: a catalogue with, say, an empty name is written as it is, and
  // ParseCatalogue would refuse it.
  root["format"] = catalogue.format;
  root["made"] = catalogue.made;
  nlohmann::ordered_json& entries = root["entries"] = nlohmann::ordered_json::array();
  for (const CatalogueEntry& e : catalogue.entries) {
    nlohmann::ordered_json o;
    o["id"] = e.id;
    o["kind"] = e.kind == EntryKind::Theme ? "theme" : "widget";
    o["name"] = e.name;
    o["author"] = e.author;
    o["version"] = e.version;
    o["summary"] = e.summary;
    o["licence"] = e.licence;
    o["homepage"] = e.homepage;
    o["preview"] = e.preview;
    o["package"] = e.package;
    o["size"] = e.size;
    o["sha256"] = e.sha256;
    o["host"] = e.host;
    entries.push_back(std::move(o));
  }
  // Broken UTF-8 in a text becomes U+FFFD instead of an exception.
  return root.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

bool VerifyCatalogue(Crypto& crypto, const std::vector<std::string>& publicKeys, const std::string& bytes,
                     const std::string& signatureText, Catalogue& catalogue, std::string& error) {
  std::string text = signatureText;
  // The line feed goes first and the carriage return second; the other way round, a text ending in
  // CR LF would keep its CR.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  std::string signature;
  if (!crypto.FromBase64(text, signature) || signature.size() != 64) {
    error = std::string(kCatalogueFile) + kSignatureSuffix + ": no signature (the base64 of 64 bytes)";
    return false;
  }
  bool signedByKnownKey = false;
  for (const std::string& keyText : publicKeys) {
    std::string key;
    // A key that does not decode or has the wrong length is passed over, so one bad line among the
    // keys does not block the others. An empty list of keys ends in refusal.
    if (crypto.FromBase64(keyText, key) && key.size() == 64 && crypto.VerifyP256(key, bytes, signature)) {
      signedByKnownKey = true;
      break;
    }
  }
  if (!signedByKnownKey) {
    error = "the catalogue is not signed by a known key";
    return false;
  }
  return ParseCatalogue(bytes, catalogue, error);
}

bool PackageMatches(Crypto& crypto, const CatalogueEntry& entry, const std::string& bytes, std::string& error) {
  // The cheap comparison comes first, so a package of the wrong length is refused without being
  // hashed.
  if (bytes.size() != entry.size) {
    error = entry.package + ": " + std::to_string(bytes.size()) + " bytes, where the catalogue says " +
            std::to_string(entry.size);
    return false;
  }
  std::string digest;
  if (!crypto.Sha256(bytes, digest)) {
    error = entry.package + ": its SHA-256 could not be computed";
    return false;
  }
  if (Hex(digest) != entry.sha256) {
    error = entry.package + ": its SHA-256 is not the one the catalogue signed for";
    return false;
  }
  return true;
}

int CompareVersions(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    std::string_view x = Part(a, i), y = Part(b, j);
    // With leading zeros gone, the longer part is the larger number, and equal lengths compare
    // like text, so no part can overflow an integer. For "1.10.0" and "1.9", the first parts are
    // equal, then "10" has two digits against one, giving 1. "1.0" and "1" give 0, as a zero and a
    // part that is absent are both empty.
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    const int c = x.compare(y);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return 0;
}

}  // namespace lmf
