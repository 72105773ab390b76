// The description check answers 0 for a signed description and 7 for one
// changed byte anywhere in it.
#include <gtest/gtest.h>

#include <vector>

#include "El/Patch/Signature.h"

namespace {
#include "testkey/kTestPublicKey.inc"
#include "testkey/kTestSample.inc"
#include "testkey/kTestSampleSignature.inc"

TEST(Signature, OneChangedByteAnywhereIsError7) {
  std::vector<uint8_t> data(kTestSample, kTestSample + sizeof kTestSample);
  ASSERT_EQ(VerifyDescriptionSignature(data.data(), data.size(), kTestPublicKey, kTestSampleSignature), 0);
  for (size_t at : {size_t(0), data.size() / 2, data.size() - 1}) {
    data[at] ^= 0x10;
    EXPECT_EQ(VerifyDescriptionSignature(data.data(), data.size(), kTestPublicKey, kTestSampleSignature), 7) << at;
    data[at] ^= 0x10;
  }
}

TEST(Signature, BuiltInKeyIsAKeyBlob) {
  const uint8_t* key = PatchPublicKey();
  EXPECT_EQ(key[0], 0x06);  // PUBLICKEYBLOB
  EXPECT_EQ(key[8], 'R');
  EXPECT_EQ(key[11], '1');
}

}  // namespace
