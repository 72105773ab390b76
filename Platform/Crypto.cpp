// Signature checks: the step sequence is shared, the steps are the system's.
#include "Platform/Crypto.h"

#include <atomic>
#include <vector>

#include "Platform/File.h"

#ifdef _WIN32
#include "Win32/Crypto.inc"
#else
#include "Posix/Crypto.inc"
#endif

namespace Platform {

namespace {
// The table in force starts as the system's and is constant-initialized, so it is ready before any
// dynamic initialization. Being atomic, a swap is seen whole by callers on other threads.
constinit std::atomic<const CryptoFunctions*> g_crypto{&kSystemCrypto};

// Releases what the check acquired; the error of the failing step survives.
class CryptoObjects {
 public:
  // Keeps a reference to the table that acquired the objects, so they are released through that
  // same table even if another is installed meanwhile.
  explicit CryptoObjects(const CryptoFunctions& f) : _f(f) {}
  ~CryptoObjects() {
    // The release calls go through the table and may set their own error, so the failing step's
    // error is saved first and put back last.
    uint32_t error = LastError();
    // Hash and key are released before the context they were made from.
    if (hash) _f.DestroyHash(hash);
    if (key) _f.DestroyKey(key);
    if (ctx) _f.ReleaseContext(ctx);
    SetLastError(error);
  }
  CryptoObjects(const CryptoObjects&) = delete;
  CryptoObjects& operator=(const CryptoObjects&) = delete;

  CryptoContext* ctx = nullptr;
  CryptoKey* key = nullptr;
  CryptoHash* hash = nullptr;

 private:
  const CryptoFunctions& _f;
};
}  // namespace

const CryptoFunctions& Crypto() { return *g_crypto.load(); }
const CryptoFunctions& SystemCryptoFunctions() { return kSystemCrypto; }
const CryptoFunctions* SetCryptoFunctions(const CryptoFunctions* table) {
  // Null puts the system table back. The previous table is returned so the caller can restore it.
  return g_crypto.exchange(table ? table : &kSystemCrypto);
}

namespace {
// Each step is checked right after it runs. An early return leaves the release to o's destructor,
// so when ImportPublicKey fails the answer is SignatureBadKey, only the context is released, and
// LastError still holds the import's error.
SignatureResult VerifyRsaSignature(bool sha256, const void* data, size_t size, const uint8_t* keyBlob, size_t keySize,
                                   const uint8_t* signature, size_t signatureSize) {
  const CryptoFunctions& f = Crypto();
  CryptoObjects o(f);
  // SHA-256 needs a provider that has it, so the context is chosen by the hash.
  o.ctx = sha256 ? f.AcquireSha256Context() : f.AcquireContext();
  if (!o.ctx) return SignatureNoContext;
  o.key = f.ImportPublicKey(o.ctx, keyBlob, keySize);
  if (!o.key) return SignatureBadKey;
  o.hash = sha256 ? f.CreateSha256(o.ctx) : f.CreateSha1(o.ctx);
  if (!o.hash) return SignatureNoHash;
  if (!f.HashData(o.hash, data, size)) return SignatureHashFailed;
  if (!f.VerifySignature(o.hash, o.key, signature, signatureSize)) return SignatureMismatch;
  return SignatureValid;
}
}  // namespace

SignatureResult VerifySha1RsaSignature(const void* data, size_t size, const uint8_t* keyBlob, size_t keySize,
                                       const uint8_t* signature, size_t signatureSize) {
  return VerifyRsaSignature(false, data, size, keyBlob, keySize, signature, signatureSize);
}

SignatureResult VerifySha256RsaSignature(const void* data, size_t size, const uint8_t* keyBlob, size_t keySize,
                                         const uint8_t* signature, size_t signatureSize) {
  return VerifyRsaSignature(true, data, size, keyBlob, keySize, signature, signatureSize);
}

bool Sha256Bytes(const void* data, size_t size, uint8_t digest[kSha256Size]) {
  Sha256 hash;
  hash.Update(data, size);
  return hash.Final(digest);
}

bool Sha256File(const char* path, uint8_t digest[kSha256Size], uint64_t* size) {
  const FileFunctions& f = Files();
  FileHandle h = f.OpenRead(path);
  if (!IsValid(h)) return false;
  // The 1 MiB block is on the heap, and memory use stays the same whatever the file's size.
  std::vector<uint8_t> block(size_t(1) << 20);
  Sha256 hash;
  uint64_t done = 0;
  int64_t got = 0;
  // Each read names its offset. The loop ends on 0, the end of the file, or on a negative count, a
  // failure.
  while ((got = f.ReadAt(h, block.data(), block.size(), done)) > 0) {
    hash.Update(block.data(), size_t(got));
    done += uint64_t(got);
  }
  f.Close(h);
  // A read failure gives no digest, and *size is written only when the file was read to its end.
  if (got < 0) return false;
  if (size) *size = done;
  return hash.Final(digest);
}

}  // namespace Platform
