#include "Es/Crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

// Readable parameter values in failure messages (found by argument lookup,
// so it lives beside the enum).
static void PrintTo(Crc32Impl impl, std::ostream* os);

namespace {

const Crc32Impl kImpls[] = {Crc32Impl::Portable, Crc32Impl::ClMul, Crc32Impl::ClMul512, Crc32Impl::ClMul256};

const char* Name(Crc32Impl impl) {
  switch (impl) {
    case Crc32Impl::Auto: return "Auto";
    case Crc32Impl::Portable: return "Portable";
    case Crc32Impl::ClMul: return "ClMul";
    case Crc32Impl::ClMul512: return "ClMul512";
    case Crc32Impl::ClMul256: return "ClMul256";
  }
  return "?";
}

// Bit at a time, straight from the definition; shares nothing with the code
// under test.
uint32_t ReferenceUpdate(uint32_t r, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    r ^= uint32_t{p[i]} << 24;
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
  }
  return r;
}

// Deterministic bytes that a few lines of any language can reproduce.
std::vector<uint8_t> XorShiftBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  uint32_t x = seed;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return out;
}

std::vector<uint8_t> RandomBytes(size_t n, std::mt19937& rng) {
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Each test runs once per implementation this machine supports.
class Crc32Test : public ::testing::TestWithParam<Crc32Impl> {
 protected:
  void SetUp() override {
    if (!Crc32SetImpl(GetParam())) GTEST_SKIP() << Name(GetParam()) << " not available here";
    ASSERT_EQ(Crc32ActiveImpl(), GetParam());
  }
  void TearDown() override { Crc32SetImpl(Crc32Impl::Auto); }
};

// Independent values: the usual check value, and figures printed by the
// cksum utility (same register rule from 0, then the length in little-endian
// bytes, complemented).
TEST_P(Crc32Test, KnownValues) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32(check.data(), check.size()), 0xFC891918u);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
  EXPECT_EQ(Crc32Update(0xFFFFFFFFu, check.data(), check.size()), 0x0376E6E7u);
  EXPECT_EQ(~Crc32Update(0, check.data(), check.size()), 0x765E7680u);

  struct Case {
    std::vector<uint8_t> data;
    uint32_t cksum;
  };
  const Case cases[] = {
      {std::vector<uint8_t>(check.begin(), check.end()), 930766865u},
      {XorShiftBytes(100, 1), 3418645616u},
      {XorShiftBytes(1000, 2), 766827526u},
      {XorShiftBytes((size_t{1} << 20) + 255, 3), 3186155173u},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t>& data = c.data;
    uint32_t state = Crc32Update(0, data.data(), data.size());
    for (size_t len = data.size(); len != 0; len >>= 8) {
      const uint8_t byte = static_cast<uint8_t>(len);
      state = Crc32Update(state, &byte, 1);
    }
    EXPECT_EQ(~state, c.cksum) << "size " << data.size();
  }
}

// Every length through the short and folding paths, the start offset
// cycling through 0..63, plus large buffers with odd tails.
TEST_P(Crc32Test, MatchesReference) {
  std::mt19937 rng(1234);
  const std::vector<uint8_t> small = RandomBytes(1024 + 64, rng);
  for (size_t len = 0; len <= 1024; ++len) {
    const size_t offset = (len * 7) % 64;
    const uint8_t* p = small.data() + offset;
    ASSERT_EQ(Crc32(p, len), ~ReferenceUpdate(0xFFFFFFFFu, p, len)) << "len " << len << " offset " << offset;
  }

  const std::vector<uint8_t> big = RandomBytes((size_t{1} << 20) + 1024, rng);
  const size_t bigLengths[] = {size_t{1} << 20, (size_t{1} << 20) + 1, (size_t{1} << 20) + 63,
                               (size_t{1} << 20) + 64 + 15, (size_t{1} << 20) + 511};
  for (size_t len : bigLengths) {
    for (size_t offset : {size_t{0}, size_t{1}, size_t{13}}) {
      const uint8_t* p = big.data() + offset;
      EXPECT_EQ(Crc32(p, len), ~ReferenceUpdate(0xFFFFFFFFu, p, len)) << "len " << len << " offset " << offset;
    }
  }
}

// Any state and any split: updating in pieces equals updating at once, and
// the stream object matches the whole-buffer function.
TEST_P(Crc32Test, SplitsCompose) {
  std::mt19937 rng(99);
  const std::vector<uint8_t> data = RandomBytes(300000, rng);
  for (int round = 0; round < 40; ++round) {
    const size_t len = rng() % data.size();
    const uint32_t state = static_cast<uint32_t>(rng());
    const size_t cut = rng() % (len + 1);
    const uint32_t whole = Crc32Update(state, data.data(), len);
    EXPECT_EQ(Crc32Update(Crc32Update(state, data.data(), cut), data.data() + cut, len - cut), whole)
        << "len " << len << " cut " << cut;
    // The second part summed on its own, from 0, and joined.
    EXPECT_EQ(Crc32Concat(Crc32Update(state, data.data(), cut), Crc32Update(0, data.data() + cut, len - cut), len - cut),
              whole)
        << "len " << len << " cut " << cut;
    EXPECT_EQ(whole, ReferenceUpdate(state, data.data(), len)) << "len " << len;

    Crc32Stream stream;
    stream.Update(data.data(), 17);  // discarded by Reset
    stream.Reset();
    size_t pos = 0;
    while (pos < len) {
      // Mostly small pieces, sometimes large ones.
      const size_t limit = (rng() % 4 == 0) ? 70000 : 300;
      const size_t piece = std::min<size_t>(len - pos, rng() % limit);
      stream.Update(data.data() + pos, piece);
      pos += piece;
    }
    EXPECT_EQ(stream.Value(), Crc32(data.data(), len)) << "len " << len;
  }
}

INSTANTIATE_TEST_SUITE_P(AllImpls, Crc32Test, ::testing::ValuesIn(kImpls),
                         [](const ::testing::TestParamInfo<Crc32Impl>& info) { return std::string(Name(info.param)); });

TEST(Crc32Select, AutoPicksARealImplementation) {
  ASSERT_TRUE(Crc32SetImpl(Crc32Impl::Auto));
  const Crc32Impl best = Crc32ActiveImpl();
  EXPECT_NE(best, Crc32Impl::Auto);
  EXPECT_TRUE(Crc32SetImpl(Crc32Impl::Portable));
  EXPECT_EQ(Crc32ActiveImpl(), Crc32Impl::Portable);
  // A refused choice leaves the current one in place.
  for (Crc32Impl impl : kImpls) {
    if (!Crc32SetImpl(impl)) {
      EXPECT_EQ(Crc32ActiveImpl(), Crc32Impl::Portable) << Name(impl);
    }
    Crc32SetImpl(Crc32Impl::Portable);
  }
  ASSERT_TRUE(Crc32SetImpl(Crc32Impl::Auto));
  EXPECT_EQ(Crc32ActiveImpl(), best);
}

}  // namespace

static void PrintTo(Crc32Impl impl, std::ostream* os) { *os << Name(impl); }
