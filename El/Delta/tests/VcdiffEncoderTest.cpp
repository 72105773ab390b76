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

// Source text and the next version with an edit every `spacing` bytes: one
// or two bytes inserted, or a byte deleted, so that where the source goes
// on drifts further with every edit.
std::pair<std::string, std::string> EditedText(size_t size, size_t spacing, uint32_t seed) {
  std::string old = NumberedText(size, seed);
  std::string now;
  for (size_t at = 0; at < old.size(); at += spacing) {
    now += old.substr(at, spacing);
    switch (at / spacing % 4) {
      case 0: now += 'X'; break;
      case 1: now += "YZ"; break;
      case 2: now.pop_back(); break;
      default: now += '#'; break;
    }
  }
  return {old, now};
}

TEST(VcdiffEncoder, FindsTheSourceAgainRightAfterSmallEdits) {
  // Lines that repeat with other numbers: many source positions share a
  // hash, and the right one must be picked again after each edit.
  auto [old, now] = EditedText(300000, 400, 3);
  size_t size = 0;
  ASSERT_TRUE(RoundTrip(&old, now, {}, &size) == now);
  size_t edits = old.size() / 400;
  EXPECT_LT(size, edits * 8) << edits << " edits";
}

TEST(VcdiffEncoder, ZlibSectionsAreSmallerAndReadBack) {
  std::string old = GameArchive(300000, 12), now = NextVersion(old, 5);
  std::string text = WordText(200000, 4);
  EncoderOptions zlib;
  zlib.zlibSections = true;
  for (const auto& [source, target] : {std::pair<const std::string*, std::string>{&old, now}, {nullptr, text}}) {
    size_t plain = 0, packed = 0;
    ASSERT_TRUE(RoundTrip(source, target, {}, &plain) == target);
    ASSERT_TRUE(RoundTrip(source, target, zlib, &packed) == target);
    EXPECT_LT(packed, source ? plain : plain * 9 / 10);  // the archive is half random bytes
  }
  // Without the option the header names no compressor.
  EXPECT_EQ(Encode(&old, now)[4], 0);
  EXPECT_EQ(Encode(&old, now, zlib).substr(4, 2), std::string("\x01\x5A", 2));
}

TEST(VcdiffEncoder, DamagedZlibSectionsAreRefused) {
  std::string text = WordText(100000, 7);
  EncoderOptions zlib;
  zlib.zlibSections = true;
  std::string delta = Encode(nullptr, text, zlib);
  // Every byte after the header changed in turn (a sample): refused or,
  // where the byte does not matter, the same output; never anything else.
  for (size_t at = 6; at < delta.size(); at += std::max<size_t>(1, delta.size() / 300)) {
    std::string bad = delta;
    bad[at] ^= 0x41;
    MemorySource d(bad.data(), bad.size());
    MemorySink out;
    VcdiffDecoder decoder(d, nullptr, out);
    if (decoder.DecodeAll()) {
      EXPECT_TRUE(Bytes(out.Bytes()) == text) << "byte " << at;
    } else {
      EXPECT_FALSE(decoder.ErrorText().empty());
    }
  }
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

TEST_F(EncoderAgainstXdelta3, NoLargerThanXdelta3OnText) {
  // xdelta3 -9 -S none is the reference our deltas should not exceed by
  // more than a few percent on text with scattered small edits.
  auto [old, now] = EditedText(400000, 300, 9);
  WriteUnsynced(Path("old"), old);
  WriteUnsynced(Path("new"), now);
  std::string error;
  ASSERT_TRUE(MakeDelta(Path("old").c_str(), Path("new").c_str(), Path("ours").c_str(), &error)) << error;
  ASSERT_TRUE(Shell("xdelta3 -e -9 -S none -f -s '" + Path("old") + "' '" + Path("new") + "' '" + Path("x") + "'"));
  ASSERT_TRUE(Shell("xdelta3 -d -f -s '" + Path("old") + "' '" + Path("ours") + "' '" + Path("out") + "'"));
  EXPECT_TRUE(ReadFile(Path("out")) == now);
  size_t ours = ReadFile(Path("ours")).size(), theirs = ReadFile(Path("x")).size();
  EXPECT_LE(ours, theirs * 105 / 100) << "ours " << ours << ", xdelta3 " << theirs;
}

}  // namespace
