/*
 * Hashes, signs and verifies through CNG, and converts base64 through crypt32. Signing and
 * verifying both hash the message with Sha256 first, then import the raw key bytes as a CNG key
 * blob; a new signature must pass VerifyP256 before it is handed out. The algorithm handles are
 * shared by the calls of one object, while keys and hashes live for a single call. A failure comes
 * back as false, or as empty text from ToBase64, and leaves the caller's output strings as they
 * were.
 */
#include "adapters/win32/crypto_win32.h"

#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "adapters/win32/system_function.h"

namespace lmf::win32 {

namespace {

// Bytes in one P-256 number: a public key is X and Y (64 bytes), a private key is d (32), a
// signature is r and s (64).
constexpr ULONG kCoordinate = 32;

// An NTSTATUS is negative for warnings and errors, so zero and the informational codes pass.
bool Ok(NTSTATUS status) { return status >= 0; }

struct KeyRelease {
  void operator()(BCRYPT_KEY_HANDLE key) const { BCryptDestroyKey(key); }
};
using KeyOwner = std::unique_ptr<void, KeyRelease>;

struct HashRelease {
  void operator()(BCRYPT_HASH_HANDLE hash) const { BCryptDestroyHash(hash); }
};
using HashOwner = std::unique_ptr<void, HashRelease>;

// CNG takes non-const pointers even for input. Where a call writes through the result, the string
// must already have its full size.
PUCHAR Bytes(const std::string& s) { return reinterpret_cast<PUCHAR>(const_cast<char*>(s.data())); }

// An ECC key blob: its header, then X, Y and (private blobs) d.
std::string KeyBlob(ULONG magic, const std::string& parts) {
  BCRYPT_ECCKEY_BLOB header{magic, kCoordinate};
  std::string blob(reinterpret_cast<const char*>(&header), sizeof header);
  return blob + parts;
}

// A null algorithm gives an empty owner, so callers pass Provider's result on unchecked and test
// only the key.
KeyOwner ImportKey(BCRYPT_ALG_HANDLE algorithm, const wchar_t* type, const std::string& blob) {
  BCRYPT_KEY_HANDLE key = nullptr;
  if (!algorithm || !Ok(BCryptImportKeyPair(algorithm, nullptr, type, &key, Bytes(blob), static_cast<ULONG>(blob.size()), 0)))
    return KeyOwner();
  return KeyOwner(key);
}

// Base64 lives in crypt32, which only the catalogue needs.
template <typename Fn>
Fn Crypt32(const char* name) {
  return SystemFunction<Fn>("crypt32.dll", name);
}

}  // namespace

Win32Crypto::~Win32Crypto() {
  if (sha256_) BCryptCloseAlgorithmProvider(sha256_, 0);
  if (ecdsa_) BCryptCloseAlgorithmProvider(ecdsa_, 0);
}

BCRYPT_ALG_HANDLE Win32Crypto::Provider(BCRYPT_ALG_HANDLE& handle, const wchar_t* algorithm) {
  // A failed open leaves null, so the next call tries again.
  if (!handle && !Ok(BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, 0))) handle = nullptr;
  return handle;
}

bool Win32Crypto::Sha256(const std::string& bytes, std::string& digest) {
  BCRYPT_ALG_HANDLE algorithm = Provider(sha256_, BCRYPT_SHA256_ALGORITHM);
  BCRYPT_HASH_HANDLE handle = nullptr;
  if (!algorithm || !Ok(BCryptCreateHash(algorithm, &handle, nullptr, 0, nullptr, 0, 0))) return false;
  HashOwner hash(handle);
  // BCryptHashData takes a ULONG count: a large input goes in pieces.
  constexpr std::size_t kPiece = 1u << 30;
  // 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB; empty input skips the loop and gets the digest
  // of no bytes.
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const ULONG size = static_cast<ULONG>(std::min(kPiece, bytes.size() - at));
    if (!Ok(BCryptHashData(handle, Bytes(bytes) + at, size, 0))) return false;
  }
  std::string out(32, '\0');
  if (!Ok(BCryptFinishHash(handle, Bytes(out), static_cast<ULONG>(out.size()), 0))) return false;
  digest = std::move(out);
  return true;
}

bool Win32Crypto::VerifyP256(const std::string& publicKey, const std::string& message,
                             const std::string& signature) {
  // The blob header promises 32-byte coordinates, so other lengths are refused before the import.
  // The result is false for a signature that does not match and for a failed call alike.
  if (publicKey.size() != 2 * kCoordinate || signature.size() != 2 * kCoordinate) return false;
  std::string digest;
  if (!Sha256(message, digest)) return false;
  KeyOwner key = ImportKey(Provider(ecdsa_, BCRYPT_ECDSA_P256_ALGORITHM), BCRYPT_ECCPUBLIC_BLOB,
                           KeyBlob(BCRYPT_ECDSA_PUBLIC_P256_MAGIC, publicKey));
  return key && Ok(BCryptVerifySignature(key.get(), nullptr, Bytes(digest), static_cast<ULONG>(digest.size()),
                                         Bytes(signature), static_cast<ULONG>(signature.size()), 0));
}

bool Win32Crypto::NewKeyP256(std::string& privateKey, std::string& publicKey) {
  BCRYPT_ALG_HANDLE algorithm = Provider(ecdsa_, BCRYPT_ECDSA_P256_ALGORITHM);
  BCRYPT_KEY_HANDLE handle = nullptr;
  if (!algorithm || !Ok(BCryptGenerateKeyPair(algorithm, &handle, 256, 0))) return false;
  KeyOwner key(handle);
  if (!Ok(BCryptFinalizeKeyPair(handle, 0))) return false;
  ULONG size = 0;
  if (!Ok(BCryptExportKey(handle, nullptr, BCRYPT_ECCPRIVATE_BLOB, nullptr, 0, &size, 0))) return false;
  std::string blob(size, '\0');
  if (!Ok(BCryptExportKey(handle, nullptr, BCRYPT_ECCPRIVATE_BLOB, Bytes(blob), size, &size, 0))) return false;
  BCRYPT_ECCKEY_BLOB header;
  // An 8-byte header and X, Y and d make 104 bytes: the public key is taken from offset 8, the
  // private key from offset 72.
  if (size != sizeof header + 3 * kCoordinate) return false;
  std::memcpy(&header, blob.data(), sizeof header);
  if (header.cbKey != kCoordinate) return false;
  publicKey = blob.substr(sizeof header, 2 * kCoordinate);
  privateKey = blob.substr(sizeof header + 2 * kCoordinate, kCoordinate);
  SecureZeroMemory(&blob[0], blob.size());
  return true;
}

bool Win32Crypto::SignP256(const std::string& privateKey, const std::string& publicKey, const std::string& message,
                           std::string& signature) {
  if (privateKey.size() != kCoordinate || publicKey.size() != 2 * kCoordinate) return false;
  std::string digest;
  if (!Sha256(message, digest)) return false;
  std::string blob = KeyBlob(BCRYPT_ECDSA_PRIVATE_P256_MAGIC, publicKey + privateKey);
  KeyOwner key = ImportKey(Provider(ecdsa_, BCRYPT_ECDSA_P256_ALGORITHM), BCRYPT_ECCPRIVATE_BLOB, blob);
  // This blob holds the private key, so it is wiped whether or not the import worked; the imported
  // key no longer needs it.
  SecureZeroMemory(&blob[0], blob.size());
  if (!key) return false;
  std::string out(2 * kCoordinate, '\0');
  ULONG size = 0;
  if (!Ok(BCryptSignHash(key.get(), nullptr, Bytes(digest), static_cast<ULONG>(digest.size()), Bytes(out),
                         static_cast<ULONG>(out.size()), &size, 0)) ||
      size != out.size())
    return false;
  // A signature the public key refuses (the halves of two keys) is no signature.
  if (!VerifyP256(publicKey, message, out)) return false;
  signature = std::move(out);
  return true;
}

std::string Win32Crypto::ToBase64(const std::string& bytes) {
  static const auto toText = Crypt32<decltype(&CryptBinaryToStringA)>("CryptBinaryToStringA");
  if (bytes.empty()) return std::string();
  // The sizing call counts the closing null, the second call does not: 3 bytes give 5, then 4
  // characters, and the text is cut to that.
  DWORD chars = 0;
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  if (!toText || bytes.size() > 0x3FFFFFFF || !toText(Bytes(bytes), static_cast<DWORD>(bytes.size()), flags, nullptr, &chars))
    return std::string();
  std::string text(chars, '\0');
  if (!toText(Bytes(bytes), static_cast<DWORD>(bytes.size()), flags, &text[0], &chars)) return std::string();
  text.resize(chars);
  while (!text.empty() && (text.back() == '\0' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

bool Win32Crypto::FromBase64(const std::string& text, std::string& bytes) {
  static const auto fromText = Crypt32<decltype(&CryptStringToBinaryA)>("CryptStringToBinaryA");
  if (text.empty()) {
    bytes.clear();
    return true;
  }
  DWORD size = 0;
  if (!fromText || text.size() % 4 != 0 || text.size() > 0x7FFFFFFF ||
      !fromText(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr))
    return false;
  std::string out(size, '\0');
  if (!fromText(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, Bytes(out), &size, nullptr, nullptr))
    return false;
  out.resize(size);
  // crypt32 passes over line breaks and blanks; only the canonical spelling,
  // which encodes back to itself, is taken.
  if (ToBase64(out) != text) return false;
  bytes = std::move(out);
  return true;
}

}  // namespace lmf::win32
