// The Crypto port on CNG (bcrypt): SHA-256 and ECDSA P-256, as every
// supported Windows has them; base64 through crypt32.
#pragma once

#include <windows.h>
#include <bcrypt.h>

#include "platform/ports.h"

namespace lmf::win32 {

class Win32Crypto : public Crypto {
 public:
  Win32Crypto() = default;
  Win32Crypto(const Win32Crypto&) = delete;
  Win32Crypto& operator=(const Win32Crypto&) = delete;
  ~Win32Crypto() override;
  bool Sha256(const std::string& bytes, std::string& digest) override;
  bool VerifyP256(const std::string& publicKey, const std::string& message, const std::string& signature) override;
  bool NewKeyP256(std::string& privateKey, std::string& publicKey) override;
  bool SignP256(const std::string& privateKey, const std::string& publicKey, const std::string& message,
                std::string& signature) override;
  std::string ToBase64(const std::string& bytes) override;
  bool FromBase64(const std::string& text, std::string& bytes) override;

 private:
  // The algorithm providers, opened on first use and kept: opening one is
  // the slow part of a CNG call.
  BCRYPT_ALG_HANDLE Provider(BCRYPT_ALG_HANDLE& handle, const wchar_t* algorithm);
  BCRYPT_ALG_HANDLE sha256_ = nullptr;
  BCRYPT_ALG_HANDLE ecdsa_ = nullptr;
};

}  // namespace lmf::win32
