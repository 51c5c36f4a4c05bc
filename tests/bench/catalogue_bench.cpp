// The catalogue as the gallery opens it: a catalogue of 10,000 entries
// (about 5 MB) has its signature checked and is parsed. The goal is 100 ms
// for this and the list shown together.
#include <benchmark/benchmark.h>

#include "adapters/openssl/crypto_openssl.h"
#include "catalogue/catalogue.h"

namespace {

// The three texts VerifyCatalogue takes: the catalogue as signed, and the signature and public key
// in Base64.
struct Signed {
  std::string json, signature, publicKey;
};

// Built once, at the first call, and shared afterwards, so making the key and signing stay out of
// the timed loop as long as the caller fetches the data before it.
const Signed& TenThousand() {
  static const Signed s = [] {
    lmf::Catalogue c;
    c.made = "2026-12-18T10:00:00Z";
    for (int i = 0; i < 10000; ++i) {
      lmf::CatalogueEntry e;
      e.id = "widget.sample-" + std::to_string(i);
      // Every tenth entry is a theme, which makes 1,000 themes and 9,000 widgets.
      e.kind = i % 10 == 0 ? lmf::EntryKind::Theme : lmf::EntryKind::Widget;
      e.name = "Sample widget number " + std::to_string(i);
      e.author = "An author of widgets";
      e.version = 100 + i % 50;
      e.summary = std::string(300, 's');
      e.licence = "MIT";
      e.homepage = "https://example.org/widgets/sample-" + std::to_string(i);
      e.preview = e.homepage + "/preview.png";
      e.package = e.homepage + "/Sample.LMFWidget";
      e.size = 100000 + i;
      // One hex digit repeated to the length of a SHA-256 in hex: entry 10 gets 64 times "a",
      // entry 16 starts again with "0".
      e.sha256 = std::string(64, "0123456789abcdef"[i % 16]);
      e.host = "1.3.0";
      c.entries.push_back(e);
    }
    lmf::OpenSslCrypto crypto;
    Signed out;
    std::string privateKey, publicKey, signature;
    crypto.NewKeyP256(privateKey, publicKey);
    // The signature covers exactly these bytes, so the text must not change between here and the
    // check.
    out.json = lmf::CatalogueJson(c);
    crypto.SignP256(privateKey, publicKey, out.json, signature);
    out.signature = crypto.ToBase64(signature) + "\n";
    out.publicKey = crypto.ToBase64(publicKey);
    return out;
  }();
  return s;
}

void BM_VerifyAndParseCatalogue(benchmark::State& state) {
  const Signed& s = TenThousand();
  lmf::OpenSslCrypto crypto;
  for (auto _ : state) {
    lmf::Catalogue c;
    std::string error;
    // The count is compared too, so a parse that dropped entries would not pass as a fast one.
    if (!lmf::VerifyCatalogue(crypto, {s.publicKey}, s.json, s.signature, c, error) || c.entries.size() != 10000)
      state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(c);
  }
  state.counters["bytes"] = static_cast<double>(s.json.size());
}
BENCHMARK(BM_VerifyAndParseCatalogue)->Unit(benchmark::kMillisecond);

}  // namespace
