// Patch signing with OpenSSL's libcrypto.
#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>
#include <string>

#include "Tools/PackageKit/PatchSigner.h"

namespace {

// The two kinds of key: the RSA-1024/SHA-1 one and the modern one.
struct KeyKind {
  int bits;
  const EVP_MD* (*md)();
};
constexpr KeyKind kClassic{1024, EVP_sha1};
constexpr KeyKind kModern{3072, EVP_sha256};

struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
  void operator()(BIGNUM* p) const { BN_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

bool Fail(std::string* error, const char* what) {
  char detail[256];
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  *error = what;
  if (code) {
    ERR_error_string_n(code, detail, sizeof detail);
    *error += std::string(" (") + detail + ")";
  }
  return false;
}

Owned<EVP_PKEY> ReadPrivateKey(const KeyKind& kind, const std::string& pem, std::string* error) {
  Owned<BIO> bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
  Owned<EVP_PKEY> key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key) {
    Fail(error, "not a PEM private key");
  } else if (!EVP_PKEY_is_a(key.get(), "RSA") || EVP_PKEY_get_bits(key.get()) != kind.bits) {
    *error = "the key is not an RSA key of " + std::to_string(kind.bits) + " bits";
    key.reset();
  }
  return key;
}

bool BlobOf(const KeyKind& kind, EVP_PKEY* key, std::vector<uint8_t>* blob, std::string* error) {
  const int kKeyBits = kind.bits;
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  bool got = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) && EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e);
  Owned<BIGNUM> modulus(n), exponent(e);
  if (!got || BN_num_bits(exponent.get()) > 32) return Fail(error, "cannot read the public key");
  uint32_t exp = uint32_t(BN_get_word(exponent.get()));
  // PUBLICKEYBLOB, version 2, CALG_RSA_SIGN, "RSA1", bit length, exponent.
  const uint32_t words[] = {0x2400u, 0x31415352u, uint32_t(kKeyBits), exp};
  blob->assign({0x06, 0x02, 0x00, 0x00});
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) blob->push_back(uint8_t(w >> (8 * i)));
  size_t header = blob->size();
  blob->resize(header + kKeyBits / 8);
  if (BN_bn2lebinpad(modulus.get(), blob->data() + header, kKeyBits / 8) != kKeyBits / 8)
    return Fail(error, "cannot write the modulus");
  return true;
}

}  // namespace

namespace {

bool MakeKeyPair(const KeyKind& kind, std::string* privatePem, std::vector<uint8_t>* publicBlob, std::string* error) {
  Owned<EVP_PKEY> key(EVP_RSA_gen(unsigned(kind.bits)));
  if (!key) return Fail(error, "cannot make an RSA key");
  Owned<BIO> bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return Fail(error, "cannot write the private key");
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  privatePem->assign(data, size_t(size));
  return BlobOf(kind, key.get(), publicBlob, error);
}

bool PublicBlob(const KeyKind& kind, const std::string& privatePem, std::vector<uint8_t>* publicBlob,
                std::string* error) {
  Owned<EVP_PKEY> key = ReadPrivateKey(kind, privatePem, error);
  return key && BlobOf(kind, key.get(), publicBlob, error);
}

bool Sign(const KeyKind& kind, const std::string& privatePem, const void* data, size_t size,
          std::vector<uint8_t>* signature, std::string* error) {
  Owned<EVP_PKEY> key = ReadPrivateKey(kind, privatePem, error);
  if (!key) return false;
  Owned<EVP_MD_CTX> md(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pctx = nullptr;  // owned by md
  size_t length = 0;
  if (!md || EVP_DigestSignInit(md.get(), &pctx, kind.md(), nullptr, key.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1 || EVP_DigestSignUpdate(md.get(), data, size) != 1 ||
      EVP_DigestSignFinal(md.get(), nullptr, &length) != 1)
    return Fail(error, "cannot sign");
  signature->resize(length);
  if (EVP_DigestSignFinal(md.get(), signature->data(), &length) != 1 || length != size_t(kind.bits / 8))
    return Fail(error, "cannot sign");
  std::reverse(signature->begin(), signature->end());  // CryptoAPI's byte order
  return true;
}

}  // namespace

bool MakePatchKeyPair(std::string* privatePem, std::vector<uint8_t>* publicBlob, std::string* error) {
  return MakeKeyPair(kClassic, privatePem, publicBlob, error);
}

bool PatchPublicKeyBlob(const std::string& privatePem, std::vector<uint8_t>* publicBlob, std::string* error) {
  return PublicBlob(kClassic, privatePem, publicBlob, error);
}

bool SignPatchData(const std::string& privatePem, const void* data, size_t size, std::vector<uint8_t>* signature,
                   std::string* error) {
  return Sign(kClassic, privatePem, data, size, signature, error);
}

bool MakeModernPatchKeyPair(std::string* privatePem, std::vector<uint8_t>* publicBlob, std::string* error) {
  return MakeKeyPair(kModern, privatePem, publicBlob, error);
}

bool ModernPatchPublicKeyBlob(const std::string& privatePem, std::vector<uint8_t>* publicBlob, std::string* error) {
  return PublicBlob(kModern, privatePem, publicBlob, error);
}

bool SignPatchDataModern(const std::string& privatePem, const void* data, size_t size,
                         std::vector<uint8_t>* signature, std::string* error) {
  return Sign(kModern, privatePem, data, size, signature, error);
}
