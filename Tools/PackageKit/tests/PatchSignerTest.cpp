// The patch signer: its signatures are openssl's byte for byte and verify
// with the platform's check; its keys make 148-byte blobs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Crypto.h"
#include "Tools/PackageKit/PatchSigner.h"

namespace {
#include "testkey/kTestPrivatePem.inc"
#include "testkey/kTestPublicKey.inc"
#include "testkey/kTestSample.inc"
#include "testkey/kTestSampleSignature.inc"
#include "testkey/kTestModernPrivatePem.inc"
#include "testkey/kTestModernPublicKey.inc"
#include "testkey/kTestModernSampleSignature.inc"

const std::string kPem(reinterpret_cast<const char*>(kTestPrivatePem), sizeof kTestPrivatePem);

// The fixed key and fixed sample must give exactly the stored signature bytes and the stored
// public-key blob. Any change in byte order or encoding therefore shows up as a mismatch, not as a
// signature that merely verifies.
TEST(PatchSigner, SignsLikeOpensslLeastSignificantByteFirst) {
  std::vector<uint8_t> sig;
  std::string error;
  // ASSERT ends the test when signing fails, so the comparison below never reads an unfilled
  // signature; the streamed error says why it failed.
  ASSERT_TRUE(SignPatchData(kPem, kTestSample, sizeof kTestSample, &sig, &error)) << error;
  EXPECT_EQ(sig, std::vector<uint8_t>(kTestSampleSignature, kTestSampleSignature + sizeof kTestSampleSignature));
  std::vector<uint8_t> blob;
  ASSERT_TRUE(PatchPublicKeyBlob(kPem, &blob, &error)) << error;
  EXPECT_EQ(blob, std::vector<uint8_t>(kTestPublicKey, kTestPublicKey + sizeof kTestPublicKey));
}

// A freshly made pair has no stored reference to compare against, so it is checked by a round
// trip: sign with its PEM, then verify with its blob through the platform's SHA-1 check.
TEST(PatchSigner, NewKeyPairSignsWhatItsBlobVerifies) {
  std::string pem, error;
  std::vector<uint8_t> blob, sig;
  ASSERT_TRUE(MakePatchKeyPair(&pem, &blob, &error)) << error;
  ASSERT_EQ(blob.size(), Platform::kRsa1024PublicKeyBlobSize);
  // Only the "PRIVATE KEY" label is looked for, so either PEM header spelling that contains it
  // passes.
  EXPECT_NE(pem.find("PRIVATE KEY"), std::string::npos);
  const std::string data = "class Patch {};";
  ASSERT_TRUE(SignPatchData(pem, data.data(), data.size(), &sig, &error)) << error;
  ASSERT_EQ(sig.size(), Platform::kRsa1024SignatureSize);
  EXPECT_EQ(Platform::VerifySha1RsaSignature(data.data(), data.size(), blob.data(), blob.size(), sig.data(), sig.size()),
            Platform::SignatureValid);
  // The same signature checked against the fixed test key's blob must be a mismatch. This shows
  // the verifier depends on the key, and that the new pair differs from the fixed one.
  EXPECT_EQ(Platform::VerifySha1RsaSignature(data.data(), data.size(), kTestPublicKey, sizeof kTestPublicKey,
                                             sig.data(), sig.size()),
            Platform::SignatureMismatch);
}

TEST(PatchSigner, RefusesWhatIsNotAnRsa1024Key) {
  std::vector<uint8_t> sig;
  std::string error;
  // Text that is no PEM key must be refused, and a message must be left in error.
  EXPECT_FALSE(SignPatchData("not a key", "x", 1, &sig, &error));
  EXPECT_FALSE(error.empty());
}

// The modern signature: RSA-3072 over SHA-256, openssl's bytes reversed,
// and each kind of key refused where the other is expected.
const std::string kModernPem(reinterpret_cast<const char*>(kTestModernPrivatePem), sizeof kTestModernPrivatePem);

// The same byte-for-byte check as the 1024-bit test, made with the 3072-bit key and its stored
// signature and blob.
TEST(PatchSigner, ModernSignsLikeOpensslLeastSignificantByteFirst) {
  std::vector<uint8_t> sig, blob;
  std::string error;
  ASSERT_TRUE(SignPatchDataModern(kModernPem, kTestSample, sizeof kTestSample, &sig, &error)) << error;
  EXPECT_EQ(sig, std::vector<uint8_t>(kTestModernSampleSignature,
                                      kTestModernSampleSignature + sizeof kTestModernSampleSignature));
  ASSERT_TRUE(ModernPatchPublicKeyBlob(kModernPem, &blob, &error)) << error;
  EXPECT_EQ(blob, std::vector<uint8_t>(kTestModernPublicKey, kTestModernPublicKey + sizeof kTestModernPublicKey));
  // The 1024-bit key handed to the modern signer must fail with an error that mentions 3072. The
  // next line checks the reverse: the 3072-bit key is refused by the old signer.
  EXPECT_FALSE(SignPatchDataModern(kPem, "x", 1, &sig, &error));
  EXPECT_NE(error.find("3072"), std::string::npos) << error;
  EXPECT_FALSE(SignPatchData(kModernPem, "x", 1, &sig, &error));
}

// A round trip for a new 3072-bit pair, verified through the platform's SHA-256 check.
TEST(PatchSigner, NewModernKeyPairSignsWhatItsBlobVerifies) {
  std::string pem, error;
  std::vector<uint8_t> blob, sig;
  ASSERT_TRUE(MakeModernPatchKeyPair(&pem, &blob, &error)) << error;
  ASSERT_EQ(blob.size(), Platform::kRsa3072PublicKeyBlobSize);
  const std::string data = "class Patch {};";
  ASSERT_TRUE(SignPatchDataModern(pem, data.data(), data.size(), &sig, &error)) << error;
  ASSERT_EQ(sig.size(), Platform::kRsa3072SignatureSize);
  EXPECT_EQ(Platform::VerifySha256RsaSignature(data.data(), data.size(), blob.data(), blob.size(), sig.data(),
                                               sig.size()),
            Platform::SignatureValid);
  // Against the fixed modern key's blob, the new signature must fail to verify.
  EXPECT_EQ(Platform::VerifySha256RsaSignature(data.data(), data.size(), kTestModernPublicKey,
                                               sizeof kTestModernPublicKey, sig.data(), sig.size()),
            Platform::SignatureMismatch);
}

}  // namespace
