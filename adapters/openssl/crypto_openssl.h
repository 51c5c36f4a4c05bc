// The Crypto port on the system's libcrypto (OpenSSL 3): the native lmfpack
// and the native tests. Not part of any Windows build, which has CNG.
#pragma once

#include "platform/ports.h"

namespace lmf {

class OpenSslCrypto : public Crypto {
 public:
  bool Sha256(const std::string& bytes, std::string& digest) override;
  bool VerifyP256(const std::string& publicKey, const std::string& message, const std::string& signature) override;
  bool NewKeyP256(std::string& privateKey, std::string& publicKey) override;
  bool SignP256(const std::string& privateKey, const std::string& publicKey, const std::string& message,
                std::string& signature) override;
  std::string ToBase64(const std::string& bytes) override;
  bool FromBase64(const std::string& text, std::string& bytes) override;
};

}  // namespace lmf
