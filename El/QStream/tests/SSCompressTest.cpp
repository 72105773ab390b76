#include "El/QStream/SSCompress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaptureReports.h"
#include "ReferenceLzss.h"
#include "TempFolder.h"

namespace {

std::string Sum32(const std::string& decoded) {
  uint32_t sum = 0;
  for (char c : decoded) sum += static_cast<unsigned char>(c);
  return std::string{char(sum), char(sum >> 8), char(sum >> 16), char(sum >> 24)};
}

// Hands out its bytes in chunks of a fixed small size, so the decoder meets
// chunk ends everywhere.
class SmallChunks : public IFileBuffer {
 public:
  SmallChunks(std::string data, QFileSize chunk) : _data(std::move(data)), _chunk(chunk) {}
  bool IsError() const override { return false; }
  const char* GetData() const override { return _data.data(); }
  QFileSize GetSize() const override { return QFileSize(_data.size()); }
  PosQIStreamBuffer ReadBuffer(QFileSize pos) const override {
    QFileSize start = pos / _chunk * _chunk;
    if (start >= GetSize()) return PosQIStreamBuffer(nullptr, pos, 0);
    QFileSize n = std::min(_chunk, GetSize() - start);
    return PosQIStreamBuffer(new QIStreamBufferTemp(_data.data() + start, size_t(n), nullptr), start, n);
  }

 private:
  std::string _data;
  QFileSize _chunk;
};

struct Outcome {
  bool ok;
  std::string out;
  QFileSize position;  // of the input afterwards
  std::vector<std::string> reports;
};

Outcome Decode(const std::string& in, QFileSize size, QFileSize chunk = 0) {
  CaptureReports reports;
  Ref<IFileBuffer> source;
  if (chunk > 0) {
    source = new SmallChunks(in, chunk);
  } else {
    source = new FileBufferFromMemory(in.data(), QFileSize(in.size()));
  }
  QIStreamDataSource stream(source.GetRef());
  std::string out(size_t(size), '\xAB');
  bool ok = SSCompress().Decode(out.data(), size, stream);
  return {ok, out, stream.TellG(), reports.lines};
}

bool Reported(const Outcome& o, const std::string& text) {
  for (const auto& l : o.reports)
    if (l.find(") : " + text + "\n") != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(SSCompress, EmptyOutputReadsNothing) {
  std::string in = "\x01x";
  Outcome o = Decode(in, 0);
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.position, 0);
  EXPECT_TRUE(o.reports.empty());
}

TEST(SSCompress, LiteralsAndChecksum) {
  std::string in = std::string("\x1F") + "hello" + Sum32("hello");
  Outcome o = Decode(in, 5);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.out, "hello");
  EXPECT_EQ(o.position, QFileSize(in.size()));
}

TEST(SSCompress, MatchFromThePresetWindow) {
  // Distance 18, length 5: five spaces from the preset part of the window.
  std::string in = std::string("\x00\x12\x02", 3) + Sum32("     ");
  Outcome o = Decode(in, 5);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.out, "     ");

  std::string bad = in;
  bad[4] ^= 1;
  Outcome c = Decode(bad, 5);
  EXPECT_FALSE(c.ok);
  EXPECT_TRUE(Reported(c, "Checksum"));
}

TEST(SSCompress, OverlappingMatchRepeats) {
  // "ab", then distance 2 length 7: "ababababa".
  std::string in = std::string("\x03" "ab" "\x02\x04", 5);
  in += Sum32("ababababa");
  Outcome o = Decode(in, 9);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.out, "ababababa");
  // Distance 0 copies the byte 4096 back: from the unset ring area (zeros here).
  std::string zero = std::string("\x00\x00\x00", 3) + Sum32(std::string(3, '\0'));
  Outcome z = Decode(zero, 3);
  ASSERT_TRUE(z.ok);
  EXPECT_EQ(z.out, std::string(3, '\0'));
}

TEST(SSCompress, Failures) {
  // A match longer than what is still expected.
  Outcome over = Decode(std::string("\x00\x12\x02", 3) + Sum32("    "), 4);
  EXPECT_FALSE(over.ok);
  EXPECT_TRUE(Reported(over, "LZW overflow"));

  std::string good = std::string("\x1F") + "hello" + Sum32("hello");
  Outcome inSum = Decode(good.substr(0, good.size() - 2), 5);
  EXPECT_FALSE(inSum.ok);
  EXPECT_TRUE(Reported(inSum, "LZW: end of stream"));
  Outcome inItems = Decode(good.substr(0, 4), 5);
  EXPECT_FALSE(inItems.ok);
  EXPECT_TRUE(Reported(inItems, "LZW: stream read failed"));
  Outcome inMatch = Decode(std::string("\x00\x12", 2), 5);
  EXPECT_TRUE(Reported(inMatch, "LZW: stream read failed"));
  Outcome empty = Decode("", 1);
  EXPECT_TRUE(Reported(empty, "LZW: stream read failed"));
  ASSERT_EQ(empty.reports.size(), 1u);
  // The source position of the decoder comes first.
  EXPECT_NE(empty.reports[0].find("El/QStream/SSCompress.cpp("), std::string::npos) << empty.reports[0];
}

TEST(SSCompress, BlocksBackToBack) {
  std::string first = std::string("\x1F") + "hello" + Sum32("hello");
  std::string second = std::string("\x07" "abc" "\x03\x00", 6) + Sum32("abcabc");
  std::string both = first + second;
  QIStrStream in(both.data(), QFileSize(both.size()));
  char out[16];
  ASSERT_TRUE(SSCompress().Decode(out, 5, in));
  EXPECT_EQ(in.TellG(), QFileSize(first.size()));
  EXPECT_EQ(std::string(out, 5), "hello");
  ASSERT_TRUE(SSCompress().Decode(out, 6, in));
  EXPECT_EQ(std::string(out, 6), "abcabc");
  EXPECT_EQ(in.TellG(), QFileSize(both.size()));
}

TEST(SSCompress, FailedStreamFailsAtOnce) {
  QIFStream missing;
  {
    CaptureReports quiet;
    missing.Open("no/such/file.bin");
  }
  char out[4];
  CaptureReports reports;
  EXPECT_FALSE(SSCompress().Decode(out, 4, missing));
  EXPECT_TRUE(reports.Contains("LZW: stream read failed"));
}

// Random bytes as compressed input, decoded by both decoders over whole
// buffers and over small chunks: every outcome must agree.
TEST(SSCompress, AgreesWithTheRingDecoder) {
  uint32_t seed = 12345;
  auto next = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 300; ++round) {
    std::string in;
    size_t n = next() % 6000;
    for (size_t i = 0; i < n; ++i) in.push_back(char(round % 3 == 0 && i % 9 == 0 ? 0xFF : next()));
    size_t size = next() % (n * 4 + 20) + 1;
    std::string refOut, refFailure;
    size_t refUsed = 0;
    bool refOk = ReferenceLzssDecode(&refOut, size, in, &refUsed, &refFailure);
    for (QFileSize chunk : {QFileSize(0), QFileSize(1), QFileSize(7), QFileSize(17), QFileSize(4096)}) {
      Outcome o = Decode(in, QFileSize(size), chunk);
      ASSERT_EQ(o.ok, refOk) << "round " << round << " chunk " << chunk;
      if (refOk) {
        EXPECT_EQ(o.out, refOut) << "round " << round << " chunk " << chunk;
        EXPECT_EQ(o.position, QFileSize(refUsed));
      } else {
        EXPECT_TRUE(Reported(o, refFailure)) << "round " << round << " chunk " << chunk << " " << refFailure;
        // The reference stops at the failing item; the output agrees up to there.
        size_t agreed = refFailure == "LZW overflow" || refFailure == "LZW: stream read failed" ? refOut.size() : size;
        EXPECT_EQ(o.out.substr(0, agreed), refOut.substr(0, agreed)) << "round " << round;
      }
    }
  }
}

// Streams that end with their checksum, built from the reference decoder's output.
TEST(SSCompress, RandomStreamsWithChecksums) {
  uint32_t seed = 777;
  auto next = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 200; ++round) {
    std::string items;
    size_t n = next() % 5000 + 1;
    for (size_t i = 0; i < n; ++i) items.push_back(char(next()));
    // Decode as far as possible to learn how many bytes a prefix of the
    // items yields, then close the stream after the item that ends there.
    std::string out;
    size_t used = 0;
    std::string failure;
    ReferenceLzssDecode(&out, size_t(1) << 30, items, &used, &failure);
    if (out.empty()) continue;
    size_t size = out.size();
    ReferenceLzssDecode(&out, size, items, &used, &failure);  // stops at the checksum: the items end at `used`
    std::string stream = items.substr(0, used) + Sum32(out);
    std::string refOut;
    size_t refUsed = 0;
    ASSERT_TRUE(ReferenceLzssDecode(&refOut, size, stream, &refUsed, &failure)) << failure;
    for (QFileSize chunk : {QFileSize(0), QFileSize(3), QFileSize(16), QFileSize(4096)}) {
      Outcome o = Decode(stream, QFileSize(size), chunk);
      ASSERT_TRUE(o.ok) << "round " << round << " chunk " << chunk;
      EXPECT_EQ(o.out, refOut);
      EXPECT_EQ(o.position, QFileSize(refUsed));
    }
  }
}
