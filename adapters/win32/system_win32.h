// Date, hashes, the user, data protection and case on Win32.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/ports.h"

namespace lmf::win32 {

class Win32System : public System {
 public:
  ~Win32System() override;
  std::string ShortDateToday() override;
  std::string Md5Hex(const std::string& bytes) override;
  std::string UserName() override;
  bool Protect(const std::string& plain, std::string& base64) override;
  bool Unprotect(const std::string& base64, std::string& plain) override;
  std::string UpperCase(const std::string& text) override;

 private:
  // The hash provider, acquired at the first hash and kept: under Wine each
  // acquisition loads and each release unloads the provider's DLL, and a
  // token is hashed twice for every photo started.
  std::once_flag providerOnce_;
  std::uintptr_t provider_ = 0;
};

}  // namespace lmf::win32
