#include "catalogue/catalogue.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <set>
#include <string_view>

#include "platform/ports.h"

namespace lmf {

namespace {

using Json = nlohmann::json;

// A catalogue is an object of entries of objects: three levels. The scan that
// enforces it runs before the JSON library sees the text, so a file of a
// million '[' never reaches a parser that recurses.
constexpr int kMaxDepth = 8;
// Every text a catalogue carries is shown in a list or used as an address;
// none needs to be longer.
constexpr std::size_t kMaxText = 4096;
constexpr std::size_t kMaxId = 128;

std::string Named(const char* what) { return std::string(kCatalogueFile) + ": " + what; }

// Whether the brackets of `json`, outside its strings, nest no deeper than `limit`.
bool NestsWithin(std::string_view json, int limit) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// Valid UTF-8 without control characters (C0, DEL, C1): names go into a list
// and addresses to the network, where neither has a use for them.
bool PlainText(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) return false;
      ++i;
      continue;
    }
    std::size_t length;
    std::uint32_t cp;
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
    if (i + length > s.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp <= 0x9F))
      return false;
    i += length;
  }
  return true;
}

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
  return s.find(' ') == std::string_view::npos;
}

bool IdCharacters(std::string_view id) {
  if (id.empty() || id.size() > kMaxId) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_'))
      return false;
  return true;
}

bool LowerHex(std::string_view s, std::size_t length) {
  if (s.size() != length) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Digits separated by single dots: "1.3.0".
bool DottedVersion(std::string_view s) {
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

// Reads one entry; the problem, in words that follow "entry N (id) ", otherwise.
class EntryReader {
 public:
  explicit EntryReader(const Json& object) : object_(object) {}

  bool Text(const char* key, std::string& out, std::string& problem) {
    auto it = object_.find(key);
    if (it == object_.end()) return Fail(problem, std::string("has no ") + key);
    if (!it->is_string()) return Fail(problem, std::string("has a ") + key + " that is no text");
    const std::string& s = it->get_ref<const std::string&>();
    if (s.size() > kMaxText) return Fail(problem, std::string("has a ") + key + " longer than " + std::to_string(kMaxText) + " bytes");
    if (!PlainText(s)) return Fail(problem, std::string("has a control character or broken UTF-8 in its ") + key);
    out = s;
    return true;
  }

  bool Unsigned(const char* key, std::uint64_t max, std::uint64_t& out, std::string& problem) {
    auto it = object_.find(key);
    if (it == object_.end()) return Fail(problem, std::string("has no ") + key);
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() > max)
      return Fail(problem, std::string("has a ") + key + " that is no whole number from 0 to " + std::to_string(max));
    out = it->get<std::uint64_t>();
    return true;
  }

 private:
  static bool Fail(std::string& problem, std::string text) {
    problem = std::move(text);
    return false;
  }
  const Json& object_;
};

bool ReadEntry(const Json& value, CatalogueEntry& e, std::string& problem) {
  if (!value.is_object()) {
    problem = "is no object";
    return false;
  }
  EntryReader r(value);
  std::string kind;
  std::uint64_t version = 0;
  if (!r.Text("id", e.id, problem)) return false;
  if (!IdCharacters(e.id)) {
    problem = "has an id that is not 1 to 128 letters, digits, '.', '-' or '_'";
    return false;
  }
  if (!r.Text("kind", kind, problem) || !r.Text("name", e.name, problem) || !r.Text("author", e.author, problem) ||
      !r.Unsigned("version", INT32_MAX, version, problem) || !r.Text("summary", e.summary, problem) ||
      !r.Text("licence", e.licence, problem) || !r.Text("homepage", e.homepage, problem) ||
      !r.Text("preview", e.preview, problem) || !r.Text("package", e.package, problem) ||
      !r.Unsigned("size", UINT64_MAX, e.size, problem) || !r.Text("sha256", e.sha256, problem) ||
      !r.Text("host", e.host, problem))
    return false;
  e.version = static_cast<std::int32_t>(version);
  if (kind == "widget") {
    e.kind = EntryKind::Widget;
  } else if (kind == "theme") {
    e.kind = EntryKind::Theme;
  } else {
    problem = "has a kind that is neither \"widget\" nor \"theme\"";
    return false;
  }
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

std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// One part of a dotted version without its leading zeros ("007" is "7").
std::string_view Part(std::string_view v, std::size_t& at) {
  std::size_t end = v.find('.', at);
  if (end == std::string_view::npos) end = v.size();
  std::string_view part = v.substr(at, end - at);
  at = end < v.size() ? end + 1 : v.size();
  std::size_t digits = 0;
  while (digits < part.size() && part[digits] >= '0' && part[digits] <= '9') ++digits;
  part = part.substr(0, digits);  // a part that is no number counts as 0
  while (!part.empty() && part.front() == '0') part.remove_prefix(1);
  return part;
}

}  // namespace

bool ParseCatalogue(const std::string& json, Catalogue& catalogue, std::string& error) {
  if (json.size() > kMaxCatalogueBytes) {
    error = Named("larger than ") + std::to_string(kMaxCatalogueBytes >> 20) + " MB";
    return false;
  }
  if (!NestsWithin(json, kMaxDepth)) {
    error = Named("nested deeper than a catalogue is");
    return false;
  }
  const Json root = Json::parse(json, nullptr, false);
  if (root.is_discarded()) {
    error = Named("not JSON text in UTF-8");
    return false;
  }
  if (!root.is_object()) {
    error = Named("no JSON object");
    return false;
  }
  auto format = root.find("format");
  if (format == root.end() || !format->is_number_integer()) {
    error = Named("has no format number");
    return false;
  }
  if (!format->is_number_unsigned() || format->get<std::uint64_t>() != static_cast<std::uint64_t>(kCatalogueFormat)) {
    error = Named("has format ") + format->dump() + ", which this version does not read (it reads format " +
            std::to_string(kCatalogueFormat) + ")";
    return false;
  }
  Catalogue result;
  auto made = root.find("made");
  if (made == root.end() || !made->is_string() || made->get_ref<const std::string&>().size() > kMaxText ||
      !PlainText(made->get_ref<const std::string&>())) {
    error = Named("has no time it was made (\"made\")");
    return false;
  }
  result.made = made->get<std::string>();
  auto entries = root.find("entries");
  if (entries == root.end() || !entries->is_array()) {
    error = Named("has no list of entries");
    return false;
  }
  if (entries->size() > kMaxEntries) {
    error = Named("has more than ") + std::to_string(kMaxEntries) + " entries";
    return false;
  }
  result.entries.reserve(entries->size());
  // Ids are compared without regard to ASCII case: settings keep them in INI
  // keys, which do not tell "Clock" from "clock".
  std::set<std::string> ids;
  std::size_t number = 0;
  for (const Json& value : *entries) {
    ++number;
    CatalogueEntry e;
    std::string problem;
    if (!ReadEntry(value, e, problem)) {
      std::string which = "entry " + std::to_string(number);
      if (!e.id.empty() && IdCharacters(e.id)) which += " (" + e.id + ")";
      error = Named("") + which + " " + problem;
      return false;
    }
    if (!ids.insert(LowerAsciiText(e.id)).second) {
      error = Named("") + "entry " + std::to_string(number) + " (" + e.id + ") has the id of an earlier entry";
      return false;
    }
    result.entries.push_back(std::move(e));
  }
  catalogue = std::move(result);
  return true;
}

std::string CatalogueJson(const Catalogue& catalogue) {
  // Keys in the order a reader expects them, not sorted.
  nlohmann::ordered_json root;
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
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    const int c = x.compare(y);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return 0;
}

}  // namespace lmf
