// config.ini with the real host: the proxy password is protected for the
// user at the next save, and the proxy values come back exactly.
#include <gtest/gtest.h>

#include <string>

#include "sdk/lumifold_messages.h"
#include "tests/e2e/e2e_util.h"

#include <wincrypt.h>

namespace lmf::e2e {
namespace {

// Takes the first match in the whole file, whatever its section. The leading line break keeps a
// key from matching the tail of a longer one, so a key on the file's very first line is not found.
std::string ValueOf(const std::string& file, const std::string& key) {
  size_t at = file.find("\r\n" + key + "=");
  if (at == std::string::npos) return "<missing>";
  // Skips the line break (2), the key and the equals sign (1): 12 characters for ProxyPort. On a
  // last line without a line break the second find gives npos, and substr then stops at the end of
  // the file.
  at += key.size() + 3;
  return file.substr(at, file.find("\r\n", at) - at);
}

// Reverses the user's data protection of a Base64 value, as the host does.
// Looked up at run time: the test links nothing beyond the harness.
bool Unprotect(const std::string& base64, std::string& plain) {
  HMODULE crypt32 = LoadLibraryA("crypt32.dll");
  if (!crypt32) return false;
  using ToBinary = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, BYTE*, DWORD*, DWORD*, DWORD*);
  using UnprotectData = BOOL(WINAPI*)(DATA_BLOB*, LPWSTR*, DATA_BLOB*, PVOID, PVOID, DWORD, DATA_BLOB*);
  auto toBinary = reinterpret_cast<ToBinary>(GetProcAddress(crypt32, "CryptStringToBinaryA"));
  auto unprotect = reinterpret_cast<UnprotectData>(GetProcAddress(crypt32, "CryptUnprotectData"));
  DWORD size = 0;
  // With no output buffer this call only reports the decoded size, which the blob needs before the
  // real decoding.
  if (!toBinary || !unprotect ||
      !toBinary(base64.c_str(), static_cast<DWORD>(base64.size()), CRYPT_STRING_BASE64, nullptr, &size, nullptr,
                nullptr))
    return false;
  std::string blob(size, '\0');
  toBinary(base64.c_str(), static_cast<DWORD>(base64.size()), CRYPT_STRING_BASE64,
           reinterpret_cast<BYTE*>(&blob[0]), &size, nullptr, nullptr);
  DATA_BLOB in{size, reinterpret_cast<BYTE*>(&blob[0])};
  DATA_BLOB out{};
  // Without the flag Windows could show a prompt that nobody answers; with it the call fails
  // instead.
  if (!unprotect(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
  plain.assign(reinterpret_cast<char*>(out.pbData), out.cbData);
  // CryptUnprotectData allocates the output and leaves it to the caller to free.
  LocalFree(out.pbData);
  return true;
}

TEST(Config, PlainProxyPasswordIsProtectedAtTheNextSave) {
  AppFolder app("config-proxy");
  const std::string original =
      "[CONFIG]\r\nautostart=0\r\n\r\n"
      "[NETCONN]\r\nbProxy=1\r\nProxyIP=192.168.7.7\r\nProxyUserName=Bob Smith\r\nProxyPwd=s3cret pass\r\n"
      "ProxyPort=3128\r\n";
  app.Write("config.ini", original);
  HostProcess host = app.Start();
  HWND main = host.WaitForMainWindow();
  ASSERT_NE(main, nullptr);

  ASSERT_TRUE(PostMessageA(main, WM_HOST_SAVEANDHIDE, 0, 0));
  std::string saved;
  // A read can catch the file unchanged or half written, so both conditions must hold. On a
  // timeout the last read stays in saved and the checks below fail on it.
  WaitFor([&] {
    saved = app.Read("config.ini");
    return saved != original && ValueOf(saved, "ProxyPort") != "<missing>";
  });
  const std::string stored = ValueOf(saved, "ProxyPwd");
  EXPECT_NE(stored, "s3cret pass");
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  // An empty value would pass the alphabet check below, while "<missing>" fails it on its first
  // character.
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos)
      << stored;
  std::string plain;
  ASSERT_TRUE(Unprotect(stored, plain));
  EXPECT_EQ(plain, "s3cret pass");
  EXPECT_EQ(ValueOf(saved, "bProxy"), "1");
  EXPECT_EQ(ValueOf(saved, "ProxyIP"), "192.168.7.7");
  EXPECT_EQ(ValueOf(saved, "ProxyUserName"), "Bob Smith");
  EXPECT_EQ(ValueOf(saved, "ProxyPort"), "3128");
  EXPECT_EQ(ValueOf(saved, "autostart"), "0");
  EXPECT_TRUE(host.Running());
}

}  // namespace
}  // namespace lmf::e2e
