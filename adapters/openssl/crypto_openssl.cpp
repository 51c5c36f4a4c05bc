/*
 * Does SHA-256, ECDSA over P-256 and base64 with libcrypto. Keys and signatures cross the
 * interface as raw big-endian strings of fixed width: a 32-byte scalar, a 64-byte x || y point, a
 * 64-byte r || s. Signing and verifying both rebuild a libcrypto key from these strings on each
 * call, run the one shared digest routine, and translate between the raw signature and the DER
 * form libcrypto uses. Signing ends by verifying its own result. No state is kept between calls,
 * and results are handed to the caller only once a call has succeeded.
 */
#include "adapters/openssl/crypto_openssl.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <climits>
#include <memory>

namespace lmf {

namespace {

// One deleter with an overload for each libcrypto type, so Owned<T> finds the matching free
// function by pointer type. BIGNUMs are wiped as they are freed, because some hold a private
// scalar.
struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
  void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
  void operator()(BIGNUM* p) const { BN_clear_free(p); }
  void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

// The width in bytes of a P-256 coordinate, and equally of the private scalar and of r and s.
constexpr std::size_t kCoordinate = 32;

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// A P-256 key from its raw parts: the public point always, the private
// scalar when given (32 bytes).
Owned<EVP_PKEY> MakeKey(const std::string& publicKey, const std::string* privateKey) {
  if (publicKey.size() != 2 * kCoordinate) return nullptr;
  if (privateKey && privateKey->size() != kCoordinate) return nullptr;
  // The marker byte and the two coordinates make 65 bytes.
  const std::string point = "\x04" + publicKey;  // the uncompressed encoding
  Owned<OSSL_PARAM_BLD> build(OSSL_PARAM_BLD_new());
  // The builder keeps a pointer to a pushed BIGNUM and reads it only in OSSL_PARAM_BLD_to_param,
  // so the scalar must outlive the block that fills it.
  Owned<BIGNUM> scalar;
  if (!build || !OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) ||
      !OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()))
    return nullptr;
  if (privateKey) {
    scalar.reset(BN_bin2bn(Bytes(*privateKey), static_cast<int>(kCoordinate), nullptr));
    if (!scalar || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar.get())) return nullptr;
  }
  Owned<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(build.get()));
  Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &key, privateKey ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
    return nullptr;
  // Owned before the check below, so a refused key is freed on return.
  Owned<EVP_PKEY> owned(key);
  // fromdata takes the point as given; a point off the curve is no key.
  Owned<EVP_PKEY_CTX> check(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  if (!check || EVP_PKEY_public_check(check.get()) != 1) return nullptr;
  return owned;
}

// Takes the message itself and hashes it with SHA-256 on the way. When signing, `der` is the
// output; when verifying, it is the input and stays unchanged.
bool Digest(bool sign, EVP_PKEY* key, const std::string& message, std::string& der) {
  Owned<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
  if (!ctx) return false;
  if (sign) {
    std::size_t size = 0;
    if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &size, Bytes(message), message.size()) != 1)
      return false;
    // The first call only gives an upper bound. DER integers vary in length, so the second call
    // reports the true size and the string is cut to it.
    der.assign(size, '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(&der[0]), &size, Bytes(message),
                       message.size()) != 1)
      return false;
    der.resize(size);
    return true;
  }
  // Only 1 means a match: 0 is a wrong signature and a negative value an error, and both come out
  // as false.
  return EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
         EVP_DigestVerify(ctx.get(), Bytes(der), der.size(), Bytes(message), message.size()) == 1;
}

}  // namespace

bool OpenSslCrypto::Sha256(const std::string& bytes, std::string& digest) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out, &size, EVP_sha256(), nullptr) != 1) return false;
  digest.assign(reinterpret_cast<const char*>(out), size);
  return true;
}

bool OpenSslCrypto::VerifyP256(const std::string& publicKey, const std::string& message,
                               const std::string& signature) {
  if (signature.size() != 2 * kCoordinate) return false;
  Owned<EVP_PKEY> key = MakeKey(publicKey, nullptr);
  if (!key) return false;
  // The signature travels as r || s; libcrypto takes it DER-encoded.
  Owned<ECDSA_SIG> sig(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(Bytes(signature), static_cast<int>(kCoordinate), nullptr);
  BIGNUM* s = BN_bin2bn(Bytes(signature) + kCoordinate, static_cast<int>(kCoordinate), nullptr);
  // On success `sig` takes over r and s and frees them; until then they belong to this function,
  // hence the BN_free calls, which accept null.
  if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return false;
  }
  // A null pointer makes i2d allocate the buffer, which then has to go back through OPENSSL_free.
  unsigned char* der = nullptr;
  const int size = i2d_ECDSA_SIG(sig.get(), &der);
  if (size <= 0) return false;
  std::string derText(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size));
  OPENSSL_free(der);
  return Digest(false, key.get(), message, derText);
}

bool OpenSslCrypto::NewKeyP256(std::string& privateKey, std::string& publicKey) {
  Owned<EVP_PKEY> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) return false;
  BIGNUM* scalar = nullptr;
  if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &scalar) != 1) return false;
  Owned<BIGNUM> owned(scalar);
  unsigned char point[1 + 2 * kCoordinate];
  std::size_t size = 0;
  unsigned char d[kCoordinate];
  // A compressed point would be 33 bytes and is refused here. BN_bn2binpad pads on the left, so a
  // scalar with leading zero bytes still fills all 32.
  if (EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point, sizeof point, &size) != 1 ||
      size != sizeof point || point[0] != 0x04 || BN_bn2binpad(scalar, d, sizeof d) != sizeof d)
    return false;
  privateKey.assign(reinterpret_cast<const char*>(d), sizeof d);
  publicKey.assign(reinterpret_cast<const char*>(point) + 1, 2 * kCoordinate);
  OPENSSL_cleanse(d, sizeof d);
  return true;
}

bool OpenSslCrypto::SignP256(const std::string& privateKey, const std::string& publicKey, const std::string& message,
                             std::string& signature) {
  Owned<EVP_PKEY> key = MakeKey(publicKey, &privateKey);
  std::string der;
  if (!key || !Digest(true, key.get(), message, der)) return false;
  // d2i moves the pointer it is given, so it gets a copy.
  const unsigned char* p = Bytes(der);
  Owned<ECDSA_SIG> sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size())));
  if (!sig) return false;
  unsigned char rs[2 * kCoordinate];
  // Padding keeps s at offset 32 even when r is short: an r of 31 bytes gets one leading zero.
  if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), rs, kCoordinate) != kCoordinate ||
      BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), rs + kCoordinate, kCoordinate) != kCoordinate)
    return false;
  std::string made(reinterpret_cast<const char*>(rs), sizeof rs);
  // Nothing checks that the two halves belong together: a signature the
  // public key refuses is no signature.
  if (!VerifyP256(publicKey, message, made)) return false;
  signature = std::move(made);
  return true;
}

std::string OpenSslCrypto::ToBase64(const std::string& bytes) {
  // EVP_EncodeBlock counts in int. The longest input let through, 1610612730 bytes, gives
  // 2147483640 characters, which still fits; anything longer yields an empty string.
  if (bytes.size() > INT_MAX / 4 * 3 - 3) return std::string();
  // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
  // writes: 4 bytes need 9, and the resize leaves 8.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), Bytes(bytes), static_cast<int>(bytes.size()));
  text.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return text;
}

// Empty text is valid and gives empty bytes. On failure `bytes` keeps its old value.
bool OpenSslCrypto::FromBase64(const std::string& text, std::string& bytes) {
  // EVP_DecodeBlock skips blanks at either end and counts padding as zero
  // bytes; only the canonical spelling, which encodes back to itself, passes.
  if (text.empty() || text.size() % 4 != 0 || text.size() > INT_MAX) return text.empty() ? (bytes.clear(), true) : false;
  std::string out(text.size() / 4 * 3, '\0');
  const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]), Bytes(text), static_cast<int>(text.size()));
  if (size < 0) return false;
  // "QQ==" decodes to 3 bytes, less 2 for padding, which leaves "A". "QR==" also leaves "A", but
  // that encodes back to "QQ==", so it is refused.
  std::size_t padding = 0;
  if (text[text.size() - 1] == '=') ++padding;
  if (text[text.size() - 2] == '=') ++padding;
  out.resize(static_cast<std::size_t>(size) - padding);
  if (ToBase64(out) != text) return false;
  bytes = std::move(out);
  return true;
}

}  // namespace lmf
