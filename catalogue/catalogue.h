// The signed widget catalogue: a static catalogue.json (UTF-8) beside its
// detached signature catalogue.json.sig, served by any web server. The host
// installs from it only what a publisher key it knows has signed.
//
// catalogue.json:
//   {"format": 1, "made": "2026-12-18T10:00:00Z", "entries": [
//     {"id": "sample.clock", "kind": "widget", "name": "Clock", "author": "Lumifold",
//      "version": 130, "summary": "...", "licence": "MIT", "homepage": "https://...",
//      "preview": "https://.../clock.png", "package": "https://.../Clock.LMFWidget",
//      "size": 123456, "sha256": "<64 lower-case hex digits>", "host": "1.3.0"}]}
// catalogue.json.sig: the base64 of the ECDSA P-256 / SHA-256 signature of
// the file's bytes as 64 bytes (r then s, big-endian), and a line end.
// A public key is the base64 of its 64 bytes (X then Y, big-endian).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lmf {

class Crypto;

inline constexpr int kCatalogueFormat = 1;
inline constexpr const char* kCatalogueFile = "catalogue.json";
inline constexpr const char* kSignatureSuffix = ".sig";

enum class EntryKind { Widget, Theme };

struct CatalogueEntry {
  std::string id;  // unique in the catalogue
  EntryKind kind = EntryKind::Widget;
  std::string name, author;
  std::int32_t version = 0;  // the package's FRIMLET.ini Version (a theme's: its Version, or 0)
  std::string summary, licence, homepage;
  std::string preview;  // address of the preview picture; may be ""
  std::string package;  // address of the package
  std::uint64_t size = 0;
  std::string sha256;   // 64 lower-case hex digits
  std::string host;     // the lowest host version it needs ("1.3.0")
};

struct Catalogue {
  int format = kCatalogueFormat;
  std::string made;
  std::vector<CatalogueEntry> entries;
};

// Parses catalogue.json. False, with one readable line in `error`, for
// anything that is not a catalogue of this format (bad JSON, another format
// number, a missing or mistyped field, a duplicate id, a size or nesting
// beyond the bounds below).
inline constexpr std::size_t kMaxCatalogueBytes = 32u << 20;
inline constexpr std::size_t kMaxEntries = 100000;
bool ParseCatalogue(const std::string& json, Catalogue& catalogue, std::string& error);
// The JSON text of a catalogue, as lmfpack writes it.
std::string CatalogueJson(const Catalogue& catalogue);

// Checks `signatureText` (the .sig file) over `bytes` with each of
// `publicKeys` (base64 texts) and, when one holds, parses the catalogue.
// False with the reason ("the catalogue is not signed by a known key", or
// the parser's) otherwise.
bool VerifyCatalogue(Crypto& crypto, const std::vector<std::string>& publicKeys, const std::string& bytes,
                     const std::string& signatureText, Catalogue& catalogue, std::string& error);

// Whether the downloaded package bytes are exactly what the entry signed
// for: its size and SHA-256. False with the reason otherwise.
bool PackageMatches(Crypto& crypto, const CatalogueEntry& entry, const std::string& bytes, std::string& error);

// -1, 0 or 1 as dotted version `a` is lower than, equal to or higher than `b`
// ("1.10.0" > "1.9"; missing parts count as 0).
int CompareVersions(const std::string& a, const std::string& b);

}  // namespace lmf
