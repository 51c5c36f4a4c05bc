// The signed catalogue: its parser, the signature check over the file's
// bytes, the package check, versions, and the native Crypto it runs on.
#include <gtest/gtest.h>

#include <functional>

#include "adapters/openssl/crypto_openssl.h"
#include "catalogue/catalogue.h"
#include "catalogue/keys.h"

namespace lmf {
namespace {

// Checks the catalogue code from the outside: a sample is written with CatalogueJson, signed with
// a key made for the run, and handed to VerifyCatalogue, which must accept the exact bytes or
// refuse with a fixed message. The parser tests skip the signature and call ParseCatalogue on text
// in which one thing has been altered, so a refusal can be pinned on that alteration. The
// signature tests share two key pairs, made once before the first of them, while the parsed result
// and the error text are new for each test. The last groups check the download check, version
// order, P-256 signing and base64 by themselves.
std::string Unhex(const std::string& hex) {
  std::string out;
  // Two digits make one byte. Writing the bound as i + 1 < size keeps an empty string out of the
  // loop, where size - 1 would wrap round, and leaves a lone last digit unread.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Every field holds a value the parser accepts, so a test that alters one of them knows what
// caused the refusal. Only the id and the kind differ between calls.
CatalogueEntry Entry(const std::string& id, EntryKind kind = EntryKind::Widget) {
  CatalogueEntry e;
  e.id = id;
  e.kind = kind;
  e.name = "Clock \xC3\xA9t\xC3\xA9";  // UTF-8 is welcome
  e.author = "Lumifold";
  e.version = 130;
  e.summary = "Shows the time";
  e.licence = "MIT";
  e.homepage = "https://example.org/clock";
  e.preview = "https://example.org/clock.png";
  e.package = "https://example.org/Clock.LMFWidget";
  e.size = 123456;
  // 64 lower-case hexadecimal digits, which is all the parser asks of this field. It is the digest
  // of no package here; the test of PackageMatches sets its own.
  e.sha256 = std::string(64, 'a');
  e.host = "1.3.0";
  return e;
}

// The ids must differ from each other, because the parser refuses a second entry with an id it has
// already seen.
Catalogue Sample() {
  Catalogue c;
  c.made = "2026-12-18T10:00:00Z";
  c.entries = {Entry("widget.clock"), Entry("widget.frame"), Entry("theme.garden", EntryKind::Theme)};
  // An empty preview is allowed, so the round trip covers an empty field as well as filled ones.
  c.entries[2].preview = "";
  return c;
}

// Compares field by field. A field added to CatalogueEntry has to be added here too, or the round
// trip would pass even if the writer or the parser lost it.
bool Same(const CatalogueEntry& a, const CatalogueEntry& b) {
  return a.id == b.id && a.kind == b.kind && a.name == b.name && a.author == b.author && a.version == b.version &&
         a.summary == b.summary && a.licence == b.licence && a.homepage == b.homepage && a.preview == b.preview &&
         a.package == b.package && a.size == b.size && a.sha256 == b.sha256 && a.host == b.host;
}

// The keys are static because making them once is enough. GoogleTest builds a new fixture object
// for each test, so parsed and error never carry over from one test to the next.
struct Signed : ::testing::Test {
  static void SetUpTestSuite() {
    ASSERT_TRUE(crypto.NewKeyP256(privateKey, publicKey));
    // The second pair stands for a signer the verifier does not know: its public key is in the
    // list only where a test puts it there.
    ASSERT_TRUE(crypto.NewKeyP256(otherPrivate, otherPublic));
  }
  // Returns what a signature file holds: the base64 of the signature and one line end. The default
  // arguments are read at each call, so they see the keys that SetUpTestSuite has filled in by
  // then.
  static std::string Sign(const std::string& bytes, const std::string& key = privateKey,
                          const std::string& pub = publicKey) {
    std::string signature;
    // EXPECT and not ASSERT, since a failing ASSERT returns without a value and so compiles only
    // in functions that return void.
    EXPECT_TRUE(crypto.SignP256(key, pub, bytes, signature));
    return crypto.ToBase64(signature) + "\n";
  }
  bool Verify(const std::string& bytes, const std::string& sig, std::vector<std::string> keys = {}) {
    // An empty list stands for "the first public key only". A test can therefore not use this
    // helper to try a verifier that has no keys at all.
    if (keys.empty()) keys = {crypto.ToBase64(publicKey)};
    return VerifyCatalogue(crypto, keys, bytes, sig, parsed, error);
  }
  static OpenSslCrypto crypto;
  static std::string privateKey, publicKey, otherPrivate, otherPublic;
  Catalogue parsed;
  std::string error;
};
OpenSslCrypto Signed::crypto;
std::string Signed::privateKey, Signed::publicKey, Signed::otherPrivate, Signed::otherPublic;

TEST_F(Signed, AWrittenCatalogueReadsBackEntryForEntry) {
  const Catalogue c = Sample();
  const std::string json = CatalogueJson(c);
  ASSERT_TRUE(Verify(json, Sign(json))) << error;
  EXPECT_EQ(parsed.format, kCatalogueFormat);
  EXPECT_EQ(parsed.made, c.made);
  ASSERT_EQ(parsed.entries.size(), c.entries.size());
  // Compared by index, so the order of the entries has to survive as well as their contents.
  for (std::size_t i = 0; i < c.entries.size(); ++i) EXPECT_TRUE(Same(parsed.entries[i], c.entries[i])) << i;
  // Keys in the written order, for people who read the file.
  EXPECT_LT(json.find("\"id\""), json.find("\"kind\""));
  // Each search stops at the first hit, so it is the first entry whose order is checked.
  EXPECT_LT(json.find("\"sha256\""), json.find("\"host\""));
}

TEST_F(Signed, OneByteChangedAnywhereIsRefusedWhole) {
  const std::string json = CatalogueJson(Sample());
  const std::string sig = Sign(json);
  // Goes byte by byte near both ends of the file and by steps of seven between them. Each position
  // costs three verifications, so trying every byte would make the test slower for little gain.
  for (std::size_t at = 0; at < json.size(); at += (at < 64 || at + 64 > json.size()) ? 1 : 7) {
    // Each mask flips a single bit: the lowest, the one that switches the case of an ASCII letter
    // ('a' 0x61 becomes 'A' 0x41), and the highest, which takes an ASCII byte out of ASCII.
    for (unsigned char bit : {0x01, 0x20, 0x80}) {
      std::string changed = json;
      changed[at] = static_cast<char>(changed[at] ^ bit);
      ASSERT_FALSE(Verify(changed, sig)) << "byte " << at;
      // Many of these changes also break the JSON or its UTF-8. Getting the signature message all
      // the same shows that the signature is judged before the text is parsed.
      ASSERT_EQ(error, "the catalogue is not signed by a known key") << "byte " << at;
    }
  }
  // A blank after the last brace would not matter to a JSON parser, so only the signature over the
  // exact bytes can refuse this.
  std::string longer = json + " ";
  EXPECT_FALSE(Verify(longer, sig));
}

TEST_F(Signed, OnlyAKnownKeyOfTheListCounts) {
  const std::string json = CatalogueJson(Sample());
  const std::string mine = crypto.ToBase64(publicKey), other = crypto.ToBase64(otherPublic);
  // The signature itself is sound, but the list holds only the first key.
  EXPECT_FALSE(Verify(json, Sign(json, otherPrivate, otherPublic)));
  EXPECT_EQ(error, "the catalogue is not signed by a known key");
  // More keys may be added; a damaged or empty one among them harms nothing.
  EXPECT_TRUE(Verify(json, Sign(json, otherPrivate, otherPublic), {"", "not base64", mine, other})) << error;
  // The first key in the list does not match, and the search must go on to the second.
  EXPECT_TRUE(Verify(json, Sign(json), {other, mine})) << error;
  // "AAAA" is well-formed base64 but gives only 3 bytes where a key has 64, and the last key is a
  // real one that did not sign. With the signer's own key absent, nothing in the list may match.
  EXPECT_FALSE(Verify(json, Sign(json), {"", "AAAA", crypto.ToBase64(std::string(64, '\0')), other}));
}

TEST_F(Signed, SignatureFilesThatAreNoSignature) {
  const std::string json = CatalogueJson(Sample());
  const std::string good = Sign(json);
  // Takes off the line end that Sign adds. The 88 characters left are the base64 of 64 bytes, with
  // two padding signs at the end.
  const std::string text = good.substr(0, good.size() - 1);
  EXPECT_TRUE(Verify(json, text)) << "no line end";
  EXPECT_TRUE(Verify(json, text + "\r\n")) << "a Windows line end";
  const std::string noSignature = "catalogue.json.sig: no signature (the base64 of 64 bytes)";
  // Each case breaks the form in its own way. Four characters fewer leave 84, which decode cleanly
  // to 63 bytes; two copies in a row put padding in the middle; a leading blank or a second line
  // end is refused although one line end is fine. The million letters check that a huge file gets
  // the same plain answer.
  for (const std::string& sig : {std::string(), std::string("\n"), text.substr(0, text.size() - 4) + "\n",
                                 text.substr(0, 40), text + text + "\n", " " + good, text + "\n\n",
                                 crypto.ToBase64(std::string(63, 'x')), std::string(1000000, 'A')}) {
    EXPECT_FALSE(Verify(json, sig)) << sig;
    EXPECT_EQ(error, noSignature) << sig;
  }
  // A signature of the right length that is none.
  EXPECT_FALSE(Verify(json, crypto.ToBase64(std::string(64, '\0'))));
  EXPECT_FALSE(Verify(json, crypto.ToBase64(std::string(64, '\xFF'))));
}

TEST_F(Signed, ATruncatedFileIsRefused) {
  const std::string json = CatalogueJson(Sample());
  // Cuts the text to nothing, to one byte, to half, and to just short of its end.
  for (std::size_t keep : {std::size_t{0}, std::size_t{1}, json.size() / 2, json.size() - 2}) {
    EXPECT_FALSE(Verify(json.substr(0, keep), Sign(json))) << keep;
    // Signed as truncated, the signature holds and the parser refuses it.
    EXPECT_FALSE(Verify(json.substr(0, keep), Sign(json.substr(0, keep)))) << keep;
    // Each call to Verify passes the same error string, so this is the text of the second call,
    // the one whose signature matched.
    EXPECT_EQ(error, "catalogue.json: not JSON text in UTF-8") << keep;
  }
}

TEST_F(Signed, SignedJunkIsStillRefusedByTheParser) {
  // 10 MB stays below the 32 MB limit for a catalogue, so the size check cannot be what refuses
  // it.
  std::string junk(10u << 20, '\0');
  std::uint32_t x = 12345;
  // A linear congruential generator with a fixed start gives the same bytes on every run, so a
  // failure can be repeated. Unsigned overflow wraps by definition, and the top byte is used
  // because the low bits of such a generator repeat after a short cycle.
  for (char& c : junk) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  EXPECT_FALSE(Verify(junk, Sign(junk)));
  // rfind with position 0 can only match at the start, so this tests for a prefix. The rest of the
  // message depends on the junk, but it must stay on one line.
  EXPECT_EQ(error.rfind("catalogue.json: ", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

// Text of a catalogue whose one entry has `field` set to the raw JSON `value`
// (or the field removed, for a null `value`).
std::string WithField(const std::string& field, const char* value) {
  const std::string json = CatalogueJson(Catalogue{kCatalogueFormat, "2026-12-18T10:00:00Z", {Entry("widget.clock")}});
  // The writer puts each field of an entry on a line of its own.
  const std::string key = "\"" + field + "\": ";
  // Finds the first line with this key. The search includes the colon and the blank, so a value
  // with the same text is not taken for the key.
  const std::size_t at = json.find(key), lineEnd = json.find('\n', at);
  // The last field of an entry has no comma after it, and both ways of editing the text below have
  // to respect that.
  const bool last = json[lineEnd - 1] != ',';
  // Puts the raw value between the key and the line end and restores the comma where there was
  // one, so that only the value itself can make the text bad JSON.
  if (value) return json.substr(0, at + key.size()) + value + (last ? "" : ",") + json.substr(lineEnd);
  const std::size_t lineStart = json.rfind('\n', at);
  // Cuts from the line end before the field up to its own line end, which stays and closes the
  // previous line.
  std::string out = json.substr(0, lineStart) + json.substr(lineEnd);
  if (last) out.erase(lineStart - 1, 1);  // the comma before it
  return out;
}

TEST(CatalogueParser, EveryFieldIsCheckedForItsKindAndHostileText) {
  const char* const texts[] = {"id", "kind", "name", "author", "summary", "licence", "homepage", "preview",
                               "package", "sha256", "host"};
  // A doubled backslash reaches the parser as a JSON escape, while a single one is resolved by the
  // compiler and puts the raw byte into the text. The letter after \xFF is a 'z' because a 'b'
  // would be read as a further digit of the escape.
  const char* const hostile[] = {
      "\"a\\u0000b\"",     // NUL
      "\"a\\nb\"",         // line break
      "\"a\\u001bb\"",     // escape
      "\"a\\u007fb\"",     // DEL
      "\"a\\u0085b\"",     // C1 next line
      "\"a\xFFz\"",        // no UTF-8
      "\"a\xC0\xAF\"",     // overlong '/'
      "\"a\xED\xA0\x80\"", // an encoded surrogate
      "\"a\\ud800b\"",     // a lone surrogate escape
      "\"a\xE2\x82\"",     // cut short
  };
  for (const char* field : texts) {
    Catalogue c;
    std::string error;
    EXPECT_FALSE(ParseCatalogue(WithField(field, nullptr), c, error)) << field;
    // The message names the entry by its id, for example "catalogue.json: entry 1 (widget.clock)
    // has no name". Without an id only the number is left.
    EXPECT_EQ(error, std::string("catalogue.json: entry 1") + (std::string(field) == "id" ? "" : " (widget.clock)") +
                         " has no " + field);
    // JSON null counts as a value of the wrong kind and not as a missing field, hence a message
    // other than the one above.
    for (const char* bad : {"1", "null", "[\"x\"]", "{}", "true"}) {
      EXPECT_FALSE(ParseCatalogue(WithField(field, bad), c, error)) << field << "=" << bad;
      EXPECT_NE(error.find("no text"), std::string::npos) << field << "=" << bad << ": " << error;
    }
    for (const char* bad : hostile) {
      EXPECT_FALSE(ParseCatalogue(WithField(field, bad), c, error)) << field << "=" << bad;
      EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    // 5010 characters in the shape of an http address, so the address fields cannot refuse it for
    // its scheme.
    const std::string huge = "\"https://x/" + std::string(5000, 'a') + "\"";
    EXPECT_FALSE(ParseCatalogue(WithField(field, huge.c_str()), c, error)) << field;
  }
  for (const char* field : {"version", "size"}) {
    Catalogue c;
    std::string error;
    EXPECT_FALSE(ParseCatalogue(WithField(field, nullptr), c, error)) << field;
    // Only plain whole numbers count: 1e3 is refused although its value is whole. The last one is
    // 2^64, one more than an unsigned 64-bit integer holds.
    for (const char* bad : {"-1", "1.5", "\"1\"", "null", "1e3", "18446744073709551616"})
      EXPECT_FALSE(ParseCatalogue(WithField(field, bad), c, error)) << field << "=" << bad;
  }
}

// Each row replaces one field of an otherwise valid entry and gives the message expected, or none
// if the value is allowed.
TEST(CatalogueParser, ValuesOutsideTheFormat) {
  struct Case {
    const char* field;
    const char* value;
    const char* error;  // "" for a value that is fine
  };
  // The rows sit on both sides of each limit. A size of 4294967296 is 2^32 and must pass, so sizes
  // need more than 32 bits, while a version of 2147483648 is one too many. Homepage and preview
  // may be empty but the package address may not. The scheme is matched in either case, and a
  // theme whose package ends in .LMFWidget is accepted.
  const Case cases[] = {
      {"kind", "\"plugin\"", "has a kind that is neither \"widget\" nor \"theme\""},
      {"kind", "\"Widget\"", "has a kind that is neither \"widget\" nor \"theme\""},
      {"kind", "\"theme\"", ""},
      {"id", "\"\"", "has an id that is not 1 to 128 letters, digits, '.', '-' or '_'"},
      {"id", "\"..\\\\x\"", "has an id that is not"},
      {"id", "\"a b\"", "has an id that is not"},
      {"id", "\"Sample_Clock-2.x\"", ""},
      {"name", "\"\"", "has an empty name"},
      {"author", "\"\"", ""},
      {"size", "0", "has a size of 0"},
      {"size", "4294967296", ""},
      {"version", "2147483648", "has a version that is no whole number from 0 to 2147483647"},
      {"version", "0", ""},
      {"sha256", "\"ABCDEF0000000000000000000000000000000000000000000000000000000000\"", "has a sha256 that is not"},
      {"sha256", "\"abc\"", "has a sha256 that is not 64 lower-case hexadecimal digits"},
      {"sha256", "\"g000000000000000000000000000000000000000000000000000000000000000\"", "has a sha256"},
      {"package", "\"file:///C:/Windows/evil.LMFWidget\"", "has a package address that is no http"},
      {"package", "\"ftp://example.org/a\"", "has a package address"},
      {"package", "\"https://\"", "has a package address"},
      {"package", "\"https:///path\"", "has a package address"},
      {"package", "\"https://example.org/a b\"", "has a package address"},
      {"package", "\"\"", "has a package address"},
      {"package", "\"HTTP://example.org/a\"", ""},
      {"homepage", "\"javascript:alert(1)\"", "has a homepage that is no http"},
      {"homepage", "\"\"", ""},
      {"preview", "\"\\\\\\\\server\\\\share\\\\a.png\"", "has a preview address that is no http"},
      {"preview", "\"\"", ""},
      {"host", "\"1.3\"", ""},
      {"host", "\"1..3\"", "has a host version that is no dotted version"},
      {"host", "\"1.3.0-beta\"", "has a host version"},
      {"host", "\"\"", "has a host version"},
  };
  for (const Case& c : cases) {
    Catalogue catalogue;
    std::string error;
    const bool ok = ParseCatalogue(WithField(c.field, c.value), catalogue, error);
    if (*c.error == '\0') {
      EXPECT_TRUE(ok) << c.field << "=" << c.value << ": " << error;
    } else {
      EXPECT_FALSE(ok) << c.field << "=" << c.value;
      // Looks for the expected text anywhere in the message, so a row may give just its beginning.
      EXPECT_NE(error.find(c.error), std::string::npos) << c.field << "=" << c.value << ": " << error;
      EXPECT_EQ(error.rfind("catalogue.json: entry 1", 0), 0u) << error;
    }
  }
}

TEST(CatalogueParser, TheFileAsAWhole) {
  const std::string entry = CatalogueJson(Catalogue{1, "m", {Entry("a")}});
  // Keeps what stands between the outer brackets: the text of a single entry with the id "a",
  // ready to be put into hand-written catalogues.
  const std::string one = entry.substr(entry.find('[') + 1, entry.rfind(']') - entry.find('[') - 1);
  struct Case {
    std::string json;
    const char* error;
  };
  // A parser that calls itself for each bracket would run out of stack on a million of them, so
  // the depth has to be limited before that.
  const std::string deep(1000000, '[');
  std::string deepInEntry = "{\"format\": 1, \"made\": \"m\", \"entries\": [";
  // The same depth attempt made with objects inside an entry, to show that the limit is not tied
  // to arrays or to the top level.
  for (int i = 0; i < 100000; ++i) deepInEntry += "{\"id\": ";
  // One element here and kMaxEntries more from the loop make one too many. The elements are
  // numbers and no objects, so the expected message also shows that the count is checked before
  // any entry is looked at.
  std::string many = "{\"format\": 1, \"made\": \"m\", \"entries\": [0";
  for (std::size_t i = 0; i < kMaxEntries; ++i) many += ",0";
  many += "]}";
  // Covers the frame around the entries. A byte order mark and unknown keys are accepted, a
  // repeated key is refused, and ids that differ only in case ("a" and "A") count as the same. The
  // last row is one byte over the size limit and made of blanks; it must be reported as too large,
  // not as bad JSON.
  const Case cases[] = {
      {"{\"format\": 1, \"made\": \"m\", \"entries\": []}", ""},
      {"\xEF\xBB\xBF{\"format\": 1, \"made\": \"m\", \"entries\": [], \"later\": {\"x\": [1]}}", ""},
      {"{\"format\": 2, \"made\": \"m\", \"entries\": []}",
       "catalogue.json: has format 2, which this version does not read (it reads format 1)"},
      {"{\"format\": 0, \"made\": \"m\", \"entries\": []}", "has format 0"},
      {"{\"format\": -1, \"made\": \"m\", \"entries\": []}", "has format -1"},
      {"{\"format\": \"1\", \"made\": \"m\", \"entries\": []}", "catalogue.json: has no format number"},
      {"{\"format\": 1.0, \"made\": \"m\", \"entries\": []}", "catalogue.json: has format 1.0, which"},
      {"{\"format\": 1, \"format\": 2, \"made\": \"m\", \"entries\": []}", "catalogue.json: has the key format twice"},
      {"{\"format\": 1, \"made\": \"m\", \"entries\": [], \"entries\": []}", "catalogue.json: has the key entries twice"},
      {"{\"format\": 1, \"made\": \"m\", \"entries\": [" + one.substr(0, one.rfind('}')) + ", \"id\": \"b\"}]}",
       "catalogue.json: entry 1 (a) has the key id twice"},
      {"{\"format\": 1, \"made\": \"m\", \"entries\": [" + one + ", [], \"x\"]}", "catalogue.json: entry 2 is no object"},
      // The format decides before any entry is read, wherever it stands.
      {"{\"entries\": [7], \"made\": \"m\", \"format\": 2}", "catalogue.json: has format 2,"},
      {"{\"made\": \"m\", \"entries\": []}", "catalogue.json: has no format number"},
      {"{\"format\": 1, \"entries\": []}", "catalogue.json: has no time it was made (\"made\")"},
      {"{\"format\": 1, \"made\": \"a\\u0007\", \"entries\": []}", "has no time it was made"},
      {"{\"format\": 1, \"made\": \"m\"}", "catalogue.json: has no list of entries"},
      {"{\"format\": 1, \"made\": \"m\", \"entries\": {}}", "catalogue.json: has no list of entries"},
      {"{\"format\": 1, \"made\": \"m\", \"entries\": [7]}", "catalogue.json: entry 1 is no object"},
      {"{\"format\": 1, \"made\": \"m\", \"entries\": [" + one + "," + one + "]}",
       "catalogue.json: entry 2 (a) has the id of an earlier entry"},
      {"{\"format\": 1, \"made\": \"m\", \"entries\": [" + one + "," + std::string(one).replace(one.find("\"a\""), 3, "\"A\"") + "]}",
       "catalogue.json: entry 2 (A) has the id of an earlier entry"},
      {"[1]", "catalogue.json: no JSON object"},
      {"", "catalogue.json: not JSON text in UTF-8"},
      {"{\"format\": 1, \"made\": \"m\", \"entries\": []", "catalogue.json: not JSON text in UTF-8"},
      {"{\"format\": 1, \"made\": \"m\", \"entries\": []} x", "catalogue.json: not JSON text in UTF-8"},
      {deep, "catalogue.json: nested deeper than a catalogue is"},
      {deepInEntry, "catalogue.json: nested deeper than a catalogue is"},
      // Brackets inside texts are no nesting.
      {"{\"format\": 1, \"made\": \"" + std::string(2000, '[') + "\\\"{\", \"entries\": []}", ""},
      {many, "catalogue.json: has more than 100000 entries"},
      {std::string(kMaxCatalogueBytes + 1, ' '), "catalogue.json: larger than 32 MB"},
  };
  for (const Case& c : cases) {
    Catalogue catalogue;
    std::string error;
    const bool ok = ParseCatalogue(c.json, catalogue, error);
    if (*c.error == '\0') {
      // Only the first 80 characters are shown, since some of these texts run to megabytes.
      EXPECT_TRUE(ok) << c.json.substr(0, 80) << ": " << error;
    } else {
      EXPECT_FALSE(ok) << c.json.substr(0, 80);
      EXPECT_NE(error.find(c.error), std::string::npos) << c.json.substr(0, 80) << ": " << error;
    }
  }
}

TEST(CatalogueParser, ARefusedFileLeavesTheCatalogueAsItWas) {
  Catalogue c = Sample();
  std::string error;
  // The format and the time are fine and the list is refused at its first entry, so the parser has
  // already read good values by then. None of them may reach the caller's catalogue.
  ASSERT_FALSE(ParseCatalogue("{\"format\": 1, \"made\": \"m\", \"entries\": [7]}", c, error));
  EXPECT_EQ(c.entries.size(), 3u);
}

TEST(CatalogueParser, BrokenTextIsWrittenAsReplacementCharacters) {
  Catalogue c = Sample();
  // The byte FF never occurs in UTF-8. Written as it is, it would make the parser refuse the whole
  // file because of one summary.
  c.entries[0].summary = "a\xFF";
  Catalogue back;
  std::string error;
  EXPECT_TRUE(ParseCatalogue(CatalogueJson(c), back, error)) << error;
  // EF BF BD is the UTF-8 form of U+FFFD. The text changes on its way through the writer, and that
  // is the price of a file that can be read back.
  EXPECT_EQ(back.entries[0].summary, "a\xEF\xBF\xBD");
}

TEST(PackageMatches, SizeAndDigestOfTheDownload) {
  OpenSslCrypto crypto;
  CatalogueEntry e = Entry("widget.clock");
  e.size = 3;
  e.sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";  // SHA-256("abc")
  std::string error;
  EXPECT_TRUE(PackageMatches(crypto, e, "abc", error)) << error;
  // The same length as "abc", so the size check passes and the digest has to find the difference.
  EXPECT_FALSE(PackageMatches(crypto, e, "abd", error));
  EXPECT_EQ(error, "https://example.org/Clock.LMFWidget: its SHA-256 is not the one the catalogue signed for");
  EXPECT_FALSE(PackageMatches(crypto, e, "abcd", error));
  EXPECT_EQ(error, "https://example.org/Clock.LMFWidget: 4 bytes, where the catalogue says 3");
  EXPECT_FALSE(PackageMatches(crypto, e, "", error));
}

// Looser than the parser's check of the host field, which refuses "1..3": here any text gets an
// order.
TEST(CompareVersions, DottedPartsCompareAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // Missing or empty parts count as 0, so "1..2" equals "1.0.2". A part ends at its first
  // character that is no digit, so "1.2a" equals "1.2". The parts of twenty digits are larger than
  // 64 bits can hold and must still compare correctly.
  const Case cases[] = {
      {"1.10.0", "1.9", 1},    {"1.9", "1.10.0", -1},  {"1.3", "1.3.0", 0},    {"1.3.0.0", "1.3", 0},
      {"", "0", 0},            {"", "0.0.1", -1},      {"01.2", "1.02", 0},    {"2", "10", -1},
      {"1.2.511", "1.3.0", -1}, {"99999999999999999999.1", "99999999999999999998.9", 1},
      {"1.x", "1.0", 0},       {"1.2a", "1.2", 0},     {"1..2", "1.0.2", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // The swapped pair must give the opposite sign, which also fixes the results to exactly -1, 0
    // and 1.
    EXPECT_EQ(CompareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(NativeCrypto, AKnownSignatureAndAKeyOfItsOwn) {
  OpenSslCrypto crypto;
  // P-256 / SHA-256 over "sample", from the deterministic ECDSA test vectors (RFC 6979, A.2.5).
  const std::string d = Unhex("C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721");
  // The two coordinates of the point, 32 bytes each, without the leading format byte that other
  // encodings carry. The signature below is likewise two numbers of 32 bytes.
  const std::string pub = Unhex("60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6"
                                "7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299");
  const std::string sig = Unhex("EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716"
                                "F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8");
  EXPECT_TRUE(crypto.VerifyP256(pub, "sample", sig));
  EXPECT_FALSE(crypto.VerifyP256(pub, "samplf", sig));
  std::string own;
  ASSERT_TRUE(crypto.SignP256(d, pub, "sample", own));
  // The new signature is not compared with the published one: ECDSA may use a fresh random number
  // each time, so only its length and its verification can be relied on.
  EXPECT_EQ(own.size(), 64u);
  EXPECT_TRUE(crypto.VerifyP256(pub, "sample", own));

  std::string priv, pub2, sig2;
  ASSERT_TRUE(crypto.NewKeyP256(priv, pub2));
  EXPECT_EQ(priv.size(), 32u);
  EXPECT_EQ(pub2.size(), 64u);
  ASSERT_TRUE(crypto.SignP256(priv, pub2, "", sig2));
  EXPECT_TRUE(crypto.VerifyP256(pub2, "", sig2));
  EXPECT_FALSE(crypto.VerifyP256(pub, "", sig2));

  // Malformed input is refused, never a crash.
  std::string offCurve = pub;
  // Flips the lowest bit of the second coordinate. The first one is unchanged, so the pair no
  // longer satisfies the equation of the curve.
  offCurve[63] = static_cast<char>(offCurve[63] ^ 1);
  EXPECT_FALSE(crypto.VerifyP256(offCurve, "sample", sig));
  EXPECT_FALSE(crypto.VerifyP256(std::string(64, '\0'), "sample", sig));
  EXPECT_FALSE(crypto.VerifyP256(pub.substr(1), "sample", sig));
  EXPECT_FALSE(crypto.VerifyP256(pub, "sample", sig.substr(1)));
  std::string out;
  EXPECT_FALSE(crypto.SignP256(d.substr(1), pub, "sample", out));
  EXPECT_FALSE(crypto.SignP256(d, offCurve, "sample", out));
  // A private key with another key's public half makes no signature that
  // the public half would refuse.
  EXPECT_FALSE(crypto.SignP256(priv, pub, "sample", out));
}

TEST(NativeCrypto, Base64HasOneSpelling) {
  OpenSslCrypto crypto;
  EXPECT_EQ(crypto.ToBase64("A"), "QQ==");
  // The length is given because the text begins with a NUL, which would otherwise end it at once.
  // These three bytes produce both '/' and '+'.
  EXPECT_EQ(crypto.ToBase64(std::string("\0\xFF\xFE", 3)), "AP/+");
  EXPECT_EQ(crypto.ToBase64(""), "");
  struct Case {
    const char* text;
    bool ok;
    std::string bytes;
  };
  // The decoder takes exactly what the encoder writes. "QR==" differs from "QQ==" only in bits
  // that padding leaves unused, so a lenient decoder would read both as "A". Blanks, line ends,
  // missing padding and the URL alphabet ('-' and '_') are refused too.
  const Case cases[] = {
      {"QQ==", true, "A"}, {"QUI=", true, "AB"}, {"AP/+", true, std::string("\0\xFF\xFE", 3)}, {"", true, ""},
      {"QQ", false, ""},   {"QQ=", false, ""},   {"QR==", false, ""},  {" QQ==", false, ""}, {"QQ==\n", false, ""},
      {"Q Q==", false, ""}, {"QQ==QQ==", false, ""}, {"Q===", false, ""}, {"AP-_", false, ""}, {"====", false, ""},
  };
  for (const Case& c : cases) {
    // Starts out filled, so the empty text, which is valid, has to clear it.
    std::string bytes = "untouched";
    EXPECT_EQ(crypto.FromBase64(c.text, bytes), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(bytes, c.bytes) << c.text;
  }
}

TEST(ProjectKey, IsAPublicKeyOfItsOwn) {
  OpenSslCrypto crypto;
  std::string key;
  // FromBase64 accepts no blank or line end, so a slip made while pasting a new key into the
  // constant shows up here.
  ASSERT_TRUE(crypto.FromBase64(kProjectCatalogueKey, key));
  EXPECT_EQ(key.size(), 64u);
  // Only a point on the curve signs anything; the private half is nobody's here.
  std::string priv, pub, sig;
  ASSERT_TRUE(crypto.NewKeyP256(priv, pub));
  EXPECT_FALSE(crypto.SignP256(priv, key, "x", sig));
}

}  // namespace
}  // namespace lmf
