/*
 * Answers small requests through Windows: today's date, the user's name, MD5 digests, upper case,
 * and encryption of text for storage. Protect encrypts and then encodes as base64, and Unprotect
 * undoes the two steps in reverse order. Their crypt32 functions are looked up on first use, while
 * the provider for MD5 is acquired once per object and held until the destructor.
 */
#include "adapters/win32/system_win32.h"

#include <wincrypt.h>

#include "adapters/win32/system_function.h"

namespace lmf::win32 {

namespace {
// Data protection lives in crypt32, which only a proxy password needs.
template <typename Fn>
Fn Crypt32(const char* name) {
  return SystemFunction<Fn>("crypt32.dll", name);
}
}  // namespace

std::string Win32System::ShortDateToday() {
  char buf[128];
  int n = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, buf, sizeof buf);
  // The count includes the terminating null, hence the minus one.
  return n > 0 ? std::string(buf, static_cast<size_t>(n - 1)) : std::string();
}

Win32System::~Win32System() {
  if (provider_) CryptReleaseContext(static_cast<HCRYPTPROV>(provider_), 0);
}

std::string Win32System::Md5Hex(const std::string& bytes) {
  // Callers on several threads share one provider. A failed acquisition is not tried again, and
  // every later digest is then empty.
  std::call_once(providerOnce_, [this] {
    HCRYPTPROV prov = 0;
    if (CryptAcquireContextA(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) provider_ = prov;
  });
  HCRYPTHASH hash = 0;
  std::string out;
  if (!provider_ || !CryptCreateHash(static_cast<HCRYPTPROV>(provider_), CALG_MD5, 0, 0, &hash)) return out;
  BYTE digest[16];
  DWORD len = sizeof digest;
  if (CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0) &&
      CryptGetHashParam(hash, HP_HASHVAL, digest, &len, 0)) {
    static const char kHex[] = "0123456789abcdef";
    for (DWORD i = 0; i < len; ++i) {
      // High half first: the byte 0xAF becomes "af".
      out += kHex[digest[i] >> 4];
      out += kHex[digest[i] & 15];
    }
  }
  CryptDestroyHash(hash);
  return out;
}

std::string Win32System::UserName() {
  char buf[257];
  DWORD len = sizeof buf;
  if (!GetUserNameA(buf, &len) || len == 0) return std::string();
  // On success the length includes the terminating null.
  return std::string(buf, len - 1);
}

bool Win32System::Protect(const std::string& plain, std::string& base64) {
  DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
  DATA_BLOB out{};
  // Static, so each lookup happens once; a failed one is remembered too.
  static const auto protect = Crypt32<decltype(&CryptProtectData)>("CryptProtectData");
  static const auto toText = Crypt32<decltype(&CryptBinaryToStringA)>("CryptBinaryToStringA");
  if (!protect || !toText) return false;
  // With no machine-wide flag the data is bound to the current Windows user, and the call fails
  // rather than show a dialog.
  if (!protect(&in, L"ProxyPwd", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return false;
  DWORD chars = 0;
  // The first call reports the size with the terminator; the second writes the text and sets the
  // count without it, which the resize then applies.
  bool ok = toText(out.pbData, out.cbData, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, nullptr,
                                 &chars);
  if (ok) {
    std::string text(chars, '\0');
    ok = toText(out.pbData, out.cbData, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, &text[0],
                              &chars);
    text.resize(chars);
    while (!text.empty() && (text.back() == '\0' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
    // The caller's string changes only on success.
    if (ok) base64 = text;
  }
  // The system allocated this buffer, so it is freed whether or not the encoding worked.
  LocalFree(out.pbData);
  return ok;
}

bool Win32System::Unprotect(const std::string& base64, std::string& plain) {
  static const auto fromText = Crypt32<decltype(&CryptStringToBinaryA)>("CryptStringToBinaryA");
  static const auto unprotect = Crypt32<decltype(&CryptUnprotectData)>("CryptUnprotectData");
  if (!fromText || !unprotect) return false;
  DWORD size = 0;
  // Asks for the decoded size first; text that decodes to nothing is refused.
  if (!fromText(base64.c_str(), static_cast<DWORD>(base64.size()), CRYPT_STRING_BASE64, nullptr,
                            &size, nullptr, nullptr) ||
      size == 0)
    return false;
  std::string blob(size, '\0');
  if (!fromText(base64.c_str(), static_cast<DWORD>(base64.size()), CRYPT_STRING_BASE64,
                            reinterpret_cast<BYTE*>(&blob[0]), &size, nullptr, nullptr))
    return false;
  DATA_BLOB in{size, reinterpret_cast<BYTE*>(&blob[0])};
  DATA_BLOB out{};
  if (!unprotect(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
  // Reached only when every step has worked, so a failure leaves the caller's text as it was. The
  // length is explicit, and embedded nulls survive.
  plain.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return true;
}

std::string Win32System::UpperCase(const std::string& text) {
  std::string upper = text;
  // Converts in place by the system's language rules, keeping the length.
  if (!upper.empty()) CharUpperBuffA(&upper[0], static_cast<DWORD>(upper.size()));
  return upper;
}

}  // namespace lmf::win32
