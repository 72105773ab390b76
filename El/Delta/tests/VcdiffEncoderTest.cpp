// The encoder: round trips through our decoder on varied data and window
// sizes, and its deltas decoded by the real xdelta3.
#include <gtest/gtest.h>

#include "DeltaTestSupport.h"
#include "El/Delta/FileDeltaCodec.h"
#include "El/Delta/VcdiffDecoder.h"
#include "El/Delta/VcdiffEncoder.h"

using namespace Delta;

namespace {

std::string Encode(const std::string* old, const std::string& now, const EncoderOptions& options = {}) {
  MemorySource source(old ? old->data() : "", old ? old->size() : 0), target(now.data(), now.size());
  MemorySink delta;
  VcdiffEncoder encoder(old ? &source : nullptr, target, delta, options);
  EXPECT_TRUE(encoder.EncodeAll()) << encoder.ErrorText();
  return Bytes(delta.Bytes());
}

std::string RoundTrip(const std::string* old, const std::string& now, const EncoderOptions& options, size_t* deltaSize) {
  std::string delta = Encode(old, now, options);
  *deltaSize = delta.size();
  MemorySource d(delta.data(), delta.size()), source(old ? old->data() : "", old ? old->size() : 0);
  MemorySink out;
  VcdiffDecoder decoder(d, old ? &source : nullptr, out);
  EXPECT_TRUE(decoder.DecodeAll()) << decoder.ErrorText();
  return Bytes(out.Bytes());
}

struct Pair {
  const char* name;
  std::string old, now;
  size_t maxDelta;  // what a working matcher stays under
};

std::vector<Pair> Pairs() {
  std::string archive = GameArchive(400000, 21), text = WordText(150000, 5), binary = RandomBytes(120000, 6);
  return {
      {"archive", archive, NextVersion(archive, 1), 40000},
      {"text", text, NextVersion(text, 2), 15000},
      {"binary", binary, NextVersion(binary, 3), 12000},
      {"identical", archive, archive, 200},
      {"empty old", "", text, text.size()},
      {"empty new", text, "", 16},
      {"both empty", "", "", 16},
      {"tiny", "ab", "abc", 32},
      {"appended", binary, binary + binary.substr(100, 5000), 200},
      {"runs", std::string(), std::string(70000, '\0') + "x" + std::string(5000, 'y'), 200},
  };
}

TEST(VcdiffEncoder, RoundTripsAndFindsTheMatches) {
  for (const Pair& p : Pairs()) {
    for (uint64_t window : {uint64_t(8) << 20, uint64_t(4096)}) {
      EncoderOptions options;
      options.windowSize = window;
      size_t size = 0;
      EXPECT_TRUE(RoundTrip(&p.old, p.now, options, &size) == p.now) << p.name << " window " << window;
      if (window > 4096) {
        EXPECT_LE(size, p.maxDelta) << p.name;
      }
    }
  }
}

TEST(VcdiffEncoder, SmallIndexOnALargerSource) {
  // Few indexed blocks: long blocks, still every moved block found.
  std::string old = GameArchive(600000, 8), now = NextVersion(old, 4);
  EncoderOptions options;
  options.maxIndexedBlocks = 1024;
  size_t size = 0;
  EXPECT_TRUE(RoundTrip(&old, now, options, &size) == now);
  EXPECT_LT(size, now.size() / 5);
}

TEST(VcdiffEncoder, WithoutSource) {
  std::string now = WordText(100000, 3);
  size_t size = 0;
  EXPECT_TRUE(RoundTrip(nullptr, now, {}, &size) == now);
  EXPECT_LT(size, now.size() / 2);  // repeats within the target are copies
}

class EncoderAgainstXdelta3 : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    if (!HaveXdelta3()) GTEST_SKIP() << "xdelta3 is not available here";
  }
};

TEST_F(EncoderAgainstXdelta3, Xdelta3DecodesOurDeltas) {
  for (const Pair& p : Pairs()) {
    for (uint64_t window : {uint64_t(8) << 20, uint64_t(16384)}) {
      EncoderOptions options;
      options.windowSize = window;
      WriteUnsynced(Path("old"), p.old);
      WriteUnsynced(Path("new"), p.now);
      std::string error;
      ASSERT_TRUE(MakeDelta(Path("old").c_str(), Path("new").c_str(), Path("delta").c_str(), &error, options)) << error;
      ASSERT_TRUE(Shell("xdelta3 -d -f -s '" + Path("old") + "' '" + Path("delta") + "' '" + Path("out") + "'"))
          << p.name;
      EXPECT_TRUE(ReadFile(Path("out")) == p.now) << p.name << " window " << window;
    }
  }
}

}  // namespace
