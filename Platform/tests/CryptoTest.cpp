// Signature checks against openssl's own signature of a sample: valid,
// damaged, and every step failing in turn through the replaceable table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Crypto.h"
#include "Platform/File.h"

namespace {
#include "testkey/kTestPublicKey.inc"
#include "testkey/kTestSample.inc"
#include "testkey/kTestSampleSignature.inc"
#include "testkey/kTestModernPublicKey.inc"
#include "testkey/kTestModernSampleSignature.inc"

using Platform::SignatureResult;

// Fresh copies of the sample, the RSA-1024 key blob and its SHA-1 signature. A case damages only
// its own copies, so the included arrays stay intact for the next one.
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
  // Each case starts from an undamaged Vector, so exactly one change is in force when Verify must
  // report a mismatch and leave a nonzero LastError.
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
  // Flips bit 0x40 at the byte the label names. A blob cut to 100 bytes, shorter than
  // kRsa1024PublicKeyBlobSize, must be refused the same way.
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
  // The number of the step that fails; 0 lets every step succeed.
  static inline int failing = 0;
  // Counted up before each creating call and down in each destroy or release, so 0 after Verify
  // means everything created was given back.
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
  // Creates nothing, so it leaves the counter alone.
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

// The entries follow the order of CryptoFunctions. Verification and the SHA-256 entries stay the
// system's, so only steps 3 to 6 can fail.
TEST(Crypto, EachFailingStepHasItsCodeAndReleasesTheRest) {
  static const Platform::CryptoFunctions kFaulty = {
      FaultyCrypto::Acquire,     FaultyCrypto::Import,      FaultyCrypto::Sha1,       FaultyCrypto::Hash,
      Platform::SystemCryptoFunctions().VerifySignature, FaultyCrypto::DestroyHash, FaultyCrypto::DestroyKey,
      FaultyCrypto::Release,
      Platform::SystemCryptoFunctions().AcquireSha256Context, Platform::SystemCryptoFunctions().CreateSha256,
  };
  // The old table is put back after the loop. EXPECT failures do not leave the test, so a failing
  // case cannot skip that restore.
  const Platform::CryptoFunctions* previous = Platform::SetCryptoFunctions(&kFaulty);
  for (int step : {3, 4, 5, 6, 0}) {
    FaultyCrypto::failing = step;
    FaultyCrypto::acquired = 0;
    Vector v;
    // The step number is also the expected result code; step 0 needs SignatureValid to be 0. Step
    // 4: Acquire succeeds (acquired = 1), Import returns null, and Verify must return 4 after
    // releasing the context, bringing acquired back to 0.
    EXPECT_EQ(int(v.Verify()), step) << "step " << step;
    EXPECT_EQ(FaultyCrypto::acquired, 0) << "step " << step;
  }
  Platform::SetCryptoFunctions(previous);
}

}  // namespace

// SHA-256 against the published test vectors, fed whole, in uneven pieces
// and from a file larger than one read block.
namespace {
// Two lowercase hex digits per byte, high nibble first, for kSha256Size bytes.
std::string Hex(const uint8_t* d) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < Platform::kSha256Size; ++i) text += {kDigits[d[i] >> 4], kDigits[d[i] & 15]};
  return text;
}
}  // namespace

TEST(Sha256, KnownVectors) {
  struct Case {
    std::string data;
    const char* digest;
  } const cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    uint8_t whole[Platform::kSha256Size];
    ASSERT_TRUE(Platform::Sha256Bytes(c.data.data(), c.data.size(), whole));
    EXPECT_EQ(Hex(whole), c.digest) << c.data.size() << " bytes";
    Platform::Sha256 pieces;
    // Pieces of 1, 4, 13, 40, 121, … bytes, the last one clamped to what remains: "abc" is fed as
    // 1 then 2 bytes, and "" gets no Update before Final.
    for (size_t at = 0, n = 1; at < c.data.size(); at += n, n = n * 3 + 1)
      pieces.Update(c.data.data() + at, std::min(n, c.data.size() - at));
    uint8_t split[Platform::kSha256Size];
    ASSERT_TRUE(pieces.Final(split));
    EXPECT_EQ(Hex(split), c.digest) << c.data.size() << " bytes in pieces";
  }
}

TEST(Sha256, FileReadInBlocksMatchesBytes) {
  const std::string dir = Platform::MakeTempFolder("gk-sha256-");
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + Platform::Separator() + "big.bin";
  // 3 MiB plus 12345 bytes, so the file is read in several blocks and ends in a partial one. The
  // pattern differs from byte to byte, so a block read twice or skipped changes the digest.
  std::string data(3 * 1048576 + 12345, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 2654435761u >> 13);
  ASSERT_TRUE(Platform::WriteFileAtomic(path.c_str(), data.data(), data.size()));
  uint8_t fromFile[Platform::kSha256Size], fromBytes[Platform::kSha256Size];
  uint64_t size = 0;
  EXPECT_TRUE(Platform::Sha256File(path.c_str(), fromFile, &size));
  EXPECT_EQ(size, data.size());
  ASSERT_TRUE(Platform::Sha256Bytes(data.data(), data.size(), fromBytes));
  EXPECT_EQ(Hex(fromFile), Hex(fromBytes));
  // A missing file must fail rather than give the digest of nothing.
  EXPECT_FALSE(Platform::Sha256File((dir + Platform::Separator() + "missing").c_str(), fromFile, &size));
  Platform::RemoveTree(dir.c_str());
}

// The modern check against openssl's RSA-3072 SHA-256 signature of the
// sample: valid, and every change refused; a SHA-1 signature or key is no
// modern one.
TEST(Crypto, ModernSignatureVerifiesAndEveryChangeIsRefused) {
  // The same sample, with the RSA-3072 key blob and its SHA-256 signature.
  struct Modern {
    std::vector<uint8_t> data{kTestSample, kTestSample + sizeof kTestSample};
    std::vector<uint8_t> key{kTestModernPublicKey, kTestModernPublicKey + sizeof kTestModernPublicKey};
    std::vector<uint8_t> sig{kTestModernSampleSignature, kTestModernSampleSignature + sizeof kTestModernSampleSignature};
    SignatureResult Verify() const {
      return Platform::VerifySha256RsaSignature(data.data(), data.size(), key.data(), key.size(), sig.data(),
                                                sig.size());
    }
  };
  Modern genuine;
  ASSERT_EQ(genuine.key.size(), Platform::kRsa3072PublicKeyBlobSize);
  ASSERT_EQ(genuine.sig.size(), Platform::kRsa3072SignatureSize);
  EXPECT_EQ(genuine.Verify(), Platform::SignatureValid);
  // Only a blob cut to 300 bytes is a bad key; every other change, the RSA-1024 key included, is a
  // mismatch.
  struct Case {
    const char* what;
    void (*change)(Modern&);
    SignatureResult result;
  } const cases[] = {
      {"data byte", [](Modern& m) { m.data[500] ^= 4; }, Platform::SignatureMismatch},
      {"signature byte", [](Modern& m) { m.sig[383] ^= 1; }, Platform::SignatureMismatch},
      {"signature short", [](Modern& m) { m.sig.pop_back(); }, Platform::SignatureMismatch},
      {"the SHA-1 signature",
       [](Modern& m) { m.sig.assign(kTestSampleSignature, kTestSampleSignature + sizeof kTestSampleSignature); },
       Platform::SignatureMismatch},
      {"the RSA-1024 key", [](Modern& m) { m.key.assign(kTestPublicKey, kTestPublicKey + sizeof kTestPublicKey); },
       Platform::SignatureMismatch},
      {"modulus byte", [](Modern& m) { m.key[100] ^= 8; }, Platform::SignatureMismatch},
      {"blob cut", [](Modern& m) { m.key.resize(300); }, Platform::SignatureBadKey},
  };
  // Each case changes a fresh copy. Afterwards the genuine RSA-3072 signature and key must also
  // fail the SHA-1 check.
  for (const Case& c : cases) {
    Modern m;
    c.change(m);
    EXPECT_EQ(m.Verify(), c.result) << c.what;
  }
  // Neither check takes the other's signature.
  EXPECT_EQ(Platform::VerifySha1RsaSignature(genuine.data.data(), genuine.data.size(), genuine.key.data(),
                                             genuine.key.size(), genuine.sig.data(), genuine.sig.size()),
            Platform::SignatureMismatch);
}
