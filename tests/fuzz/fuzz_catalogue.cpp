// Any bytes as catalogue.json, and as its signature: the parser refuses them
// with one line or reads a catalogue that its writer writes back into the
// same catalogue; the signature check never accepts what no known key
// signed; versions compare as an order.
#include <cstddef>
#include <cstdint>
#include <string>

#include "adapters/openssl/crypto_openssl.h"
#include "catalogue/catalogue.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool Same(const lmf::Catalogue& a, const lmf::Catalogue& b) {
  if (a.format != b.format || a.made != b.made || a.entries.size() != b.entries.size()) return false;
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    const lmf::CatalogueEntry &x = a.entries[i], &y = b.entries[i];
    if (x.id != y.id || x.kind != y.kind || x.name != y.name || x.author != y.author || x.version != y.version ||
        x.summary != y.summary || x.licence != y.licence || x.homepage != y.homepage || x.preview != y.preview ||
        x.package != y.package || x.size != y.size || x.sha256 != y.sha256 || x.host != y.host)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  static lmf::OpenSslCrypto crypto;

  lmf::Catalogue catalogue;
  std::string error;
  if (lmf::ParseCatalogue(bytes, catalogue, error)) {
    CHECK(catalogue.format == lmf::kCatalogueFormat);
    lmf::Catalogue again;
    CHECK(lmf::ParseCatalogue(lmf::CatalogueJson(catalogue), again, error));
    CHECK(Same(catalogue, again));
  } else {
    CHECK(error.rfind("catalogue.json: ", 0) == 0);
    CHECK(error.find('\n') == std::string::npos);
  }

  // The first line as the signature file, the rest as the catalogue, checked
  // with a key whose private half nobody has: never accepted.
  static const std::string key =
      "HVK0STlNfE5pJU1MocCMVTsgnJKflEqkVDHcSsZPUjkmmoFR+A8HHofBSwE3XUnzngE4Vi8rj8RXEkvXdkg/DQ==";
  const std::size_t line = bytes.find('\n');
  if (line != std::string::npos && line < 200) {
    lmf::Catalogue signedOne;
    CHECK(!lmf::VerifyCatalogue(crypto, {key}, bytes.substr(line + 1), bytes.substr(0, line),
                                signedOne, error));
  }

  // Versions: antisymmetric, and equal to themselves.
  const std::string a = bytes.substr(0, size / 2), b = bytes.substr(size / 2);
  CHECK(lmf::CompareVersions(a, b) == -lmf::CompareVersions(b, a));
  CHECK(lmf::CompareVersions(a, a) == 0);
  return 0;
}
