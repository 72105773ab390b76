// Signature checks against openssl's own signature of a sample: valid,
// damaged, and every step failing in turn through the replaceable table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/Crypto.h"
#include "Platform/File.h"

namespace {
#include "testkey/kTestPublicKey.inc"
#include "testkey/kTestSample.inc"
#include "testkey/kTestSampleSignature.inc"

using Platform::SignatureResult;

struct Vector {
  std::vector<uint8_t> data{kTestSample, kTestSample + sizeof kTestSample};
  std::vector<uint8_t> key{kTestPublicKey, kTestPublicKey + sizeof kTestPublicKey};
  std::vector<uint8_t> sig{kTestSampleSignature, kTestSampleSignature + sizeof kTestSampleSignature};
  SignatureResult Verify() const {
    return Platform::VerifySha1RsaSignature(data.data(), data.size(), key.data(), key.size(), sig.data(), sig.size());
  }
};

TEST(Crypto, OpensslSignatureVerifies) {
  Vector v;
  ASSERT_EQ(v.key.size(), Platform::kRsa1024PublicKeyBlobSize);
  ASSERT_EQ(v.sig.size(), Platform::kRsa1024SignatureSize);
  EXPECT_EQ(v.Verify(), Platform::SignatureValid);
}

TEST(Crypto, DamageIsAMismatch) {
  struct Case {
    const char* what;
    void (*damage)(Vector&);
  } cases[] = {
      {"first data byte", [](Vector& v) { v.data[0] ^= 1; }},
      {"last data byte", [](Vector& v) { v.data.back() ^= 0x80; }},
      {"data cut short", [](Vector& v) { v.data.pop_back(); }},
      {"signature low byte", [](Vector& v) { v.sig[0] ^= 1; }},
      {"signature reversed", [](Vector& v) { std::reverse(v.sig.begin(), v.sig.end()); }},
      {"signature short", [](Vector& v) { v.sig.pop_back(); }},
      {"modulus changed", [](Vector& v) { v.key[20] ^= 2; }},
  };
  for (const Case& c : cases) {
    Vector v;
    c.damage(v);
    EXPECT_EQ(v.Verify(), Platform::SignatureMismatch) << c.what;
    EXPECT_NE(Platform::LastError(), 0u) << c.what;
  }
}

TEST(Crypto, BrokenKeyBlobIsRefused) {
  struct Case {
    const char* what;
    size_t offset;
  } cases[] = {{"blob type", 0}, {"blob version", 1}, {"magic", 8}, {"bit length", 13}};
  for (const Case& c : cases) {
    Vector v;
    v.key[c.offset] ^= 0x40;
    EXPECT_EQ(v.Verify(), Platform::SignatureBadKey) << c.what;
  }
  Vector shortKey;
  shortKey.key.resize(100);
  EXPECT_EQ(shortKey.Verify(), Platform::SignatureBadKey);
}

// A table whose step `failing` fails and whose other steps are the system's;
// counts what was released so leaks show.
struct FaultyCrypto {
  static inline int failing = 0;
  static inline int acquired = 0;
  static Platform::CryptoContext* Acquire() {
    if (failing == 3) return nullptr;
    ++acquired;
    return Platform::SystemCryptoFunctions().AcquireContext();
  }
  static Platform::CryptoKey* Import(Platform::CryptoContext* c, const uint8_t* b, size_t s) {
    if (failing == 4) return nullptr;
    ++acquired;
    return Platform::SystemCryptoFunctions().ImportPublicKey(c, b, s);
  }
  static Platform::CryptoHash* Sha1(Platform::CryptoContext* c) {
    if (failing == 5) return nullptr;
    ++acquired;
    return Platform::SystemCryptoFunctions().CreateSha1(c);
  }
  static bool Hash(Platform::CryptoHash* h, const void* d, size_t s) {
    return failing != 6 && Platform::SystemCryptoFunctions().HashData(h, d, s);
  }
  static void DestroyHash(Platform::CryptoHash* h) {
    --acquired;
    Platform::SystemCryptoFunctions().DestroyHash(h);
  }
  static void DestroyKey(Platform::CryptoKey* k) {
    --acquired;
    Platform::SystemCryptoFunctions().DestroyKey(k);
  }
  static void Release(Platform::CryptoContext* c) {
    --acquired;
    Platform::SystemCryptoFunctions().ReleaseContext(c);
  }
};

TEST(Crypto, EachFailingStepHasItsCodeAndReleasesTheRest) {
  static const Platform::CryptoFunctions kFaulty = {
      FaultyCrypto::Acquire,     FaultyCrypto::Import,      FaultyCrypto::Sha1,       FaultyCrypto::Hash,
      Platform::SystemCryptoFunctions().VerifySignature, FaultyCrypto::DestroyHash, FaultyCrypto::DestroyKey,
      FaultyCrypto::Release,
  };
  const Platform::CryptoFunctions* previous = Platform::SetCryptoFunctions(&kFaulty);
  for (int step : {3, 4, 5, 6, 0}) {
    FaultyCrypto::failing = step;
    FaultyCrypto::acquired = 0;
    Vector v;
    EXPECT_EQ(int(v.Verify()), step) << "step " << step;
    EXPECT_EQ(FaultyCrypto::acquired, 0) << "step " << step;
  }
  Platform::SetCryptoFunctions(previous);
}

}  // namespace
