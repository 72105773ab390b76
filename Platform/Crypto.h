// Signature checks: an RSA signature over the SHA-1 digest of some bytes,
// with the public key given as a CryptoAPI PUBLICKEYBLOB and the signature
// least significant byte first, the way CryptoAPI writes it. Windows uses
// CryptoAPI itself, other systems OpenSSL's libcrypto with the same inputs.
//
// The check runs as a fixed sequence of steps whose failures answer their
// own codes. Each step goes through the CryptoFunctions table, which a test
// may swap to make one step fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform {

// Results of VerifySha1RsaSignature.
enum SignatureResult : int {
  SignatureValid = 0,
  SignatureNoContext = 3,    // no cryptographic provider
  SignatureBadKey = 4,       // the key blob cannot be imported
  SignatureNoHash = 5,       // no SHA-1 hash object
  SignatureHashFailed = 6,   // hashing the data failed
  SignatureMismatch = 7,     // the signature does not match
};

// Size of a PUBLICKEYBLOB of a 1024-bit key: 8-byte blob header, 12-byte
// RSA header, 128-byte modulus.
constexpr size_t kRsa1024PublicKeyBlobSize = 148;
constexpr size_t kRsa1024SignatureSize = 128;
// The modern signature: RSA-3072 over SHA-256, the same blob and byte order.
constexpr size_t kRsa3072PublicKeyBlobSize = 404;
constexpr size_t kRsa3072SignatureSize = 384;

// Opaque objects of the provider; the table owns their meaning.
struct CryptoContext;
struct CryptoKey;
struct CryptoHash;

// The replaceable table of steps. Failures return null or false and leave
// an error code for LastError().
struct CryptoFunctions {
  CryptoContext* (*AcquireContext)();
  CryptoKey* (*ImportPublicKey)(CryptoContext* ctx, const uint8_t* blob, size_t size);
  CryptoHash* (*CreateSha1)(CryptoContext* ctx);
  bool (*HashData)(CryptoHash* hash, const void* data, size_t size);
  // `signature` is least significant byte first.
  bool (*VerifySignature)(CryptoHash* hash, CryptoKey* key, const uint8_t* signature, size_t size);
  void (*DestroyHash)(CryptoHash* hash);
  void (*DestroyKey)(CryptoKey* key);
  void (*ReleaseContext)(CryptoContext* ctx);
  // A provider that has SHA-256, and a SHA-256 hash object of it.
  CryptoContext* (*AcquireSha256Context)();
  CryptoHash* (*CreateSha256)(CryptoContext* ctx);
};

const CryptoFunctions& Crypto();
const CryptoFunctions* SetCryptoFunctions(const CryptoFunctions* table);
const CryptoFunctions& SystemCryptoFunctions();

// Runs the steps in order and releases whatever was acquired on every path.
SignatureResult VerifySha1RsaSignature(const void* data, size_t size, const uint8_t* keyBlob, size_t keySize,
                                       const uint8_t* signature, size_t signatureSize);
// The same steps over SHA-256 (5: no SHA-256 hash object).
SignatureResult VerifySha256RsaSignature(const void* data, size_t size, const uint8_t* keyBlob, size_t keySize,
                                         const uint8_t* signature, size_t signatureSize);

// SHA-256 by the system's own implementation (CNG on Windows, libcrypto
// elsewhere), fed piece by piece so no file is ever held whole.
constexpr size_t kSha256Size = 32;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  // False once any step failed; the digest is then never produced.
  bool Ok() const { return _state != nullptr; }
  void Update(const void* data, size_t size);
  bool Final(uint8_t digest[kSha256Size]);

 private:
  struct State;
  State* _state = nullptr;
};

bool Sha256Bytes(const void* data, size_t size, uint8_t digest[kSha256Size]);
// The digest and size of a file, read in 1 MiB blocks; false when it
// cannot be read to its end.
bool Sha256File(const char* path, uint8_t digest[kSha256Size], uint64_t* size);

}  // namespace Platform
