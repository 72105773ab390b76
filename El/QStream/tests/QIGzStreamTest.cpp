#include "El/QStream/QIGzStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>

#include "CaptureReports.h"
#include "Platform/File.h"
#include "TempFolder.h"

namespace {

// A gzip member written by zlib itself, with the header fields given.
std::string ZlibMember(const std::string& data, const char* name = nullptr, const char* comment = nullptr,
                       const std::string* extra = nullptr, bool headerCrc = false, int level = 6) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  gz_header h{};
  std::string extraCopy = extra ? *extra : std::string();
  std::string nameCopy = name ? name : "", commentCopy = comment ? comment : "";
  h.name = name ? reinterpret_cast<Bytef*>(nameCopy.data()) : Z_NULL;
  h.comment = comment ? reinterpret_cast<Bytef*>(commentCopy.data()) : Z_NULL;
  h.extra = extra ? reinterpret_cast<Bytef*>(extraCopy.data()) : Z_NULL;
  h.extra_len = uInt(extraCopy.size());
  h.hcrc = headerCrc;
  h.os = 3;
  deflateSetHeader(&z, &h);
  std::string out(deflateBound(&z, uLong(data.size())) + 64 + extraCopy.size() + nameCopy.size() + commentCopy.size(),
                  '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Raw deflate data, for members whose header is built by hand.
std::string RawDeflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(data.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string Le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

uint32_t Crc(const std::string& s) {
  return uint32_t(crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(s.data()), uInt(s.size())));
}

struct Result {
  std::string out;
  bool damaged;
  bool transparent;
};

Result Gunzip(const std::string& in) {
  auto inner = std::make_unique<QIStrStream>(in.data(), QFileSize(in.size()));
  QIGzStream gz(std::move(inner));
  Result r;
  const char* data;
  for (QFileSize n; (n = gz.Peek(data)) > 0;) {
    r.out.append(data, size_t(n));
    gz.Consume(n);
  }
  r.damaged = gz.IsDamaged();
  r.transparent = gz.IsTransparent();
  return r;
}

class QIGzStreamTest : public TempFolderTest {
 protected:
  // Runs a shell command of the host; false where there is none (Wine).
  static bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }
};

}  // namespace

TEST(QIGzStream, ZlibMembersWithEveryHeaderField) {
  std::string data = WordText(300000, 1);
  std::string extra = std::string("AB\x04\x00" "wxyz", 8);
  for (int variant = 0; variant < 5; ++variant) {
    std::string gz = variant == 0 ? ZlibMember(data)
                     : variant == 1 ? ZlibMember(data, "name.txt")
                     : variant == 2 ? ZlibMember(data, nullptr, "a comment")
                     : variant == 3 ? ZlibMember(data, nullptr, nullptr, &extra)
                                    : ZlibMember(data, "n", "c", &extra, true);
    Result r = Gunzip(gz);
    EXPECT_EQ(r.out, data) << variant;
    EXPECT_FALSE(r.damaged) << variant;
    EXPECT_FALSE(r.transparent);
  }
}

TEST(QIGzStream, HeaderBuiltByHand) {
  std::string data = "a member whose header has every optional field";
  // FHCRC | FEXTRA | FNAME | FCOMMENT
  std::string header = std::string("\x1F\x8B\x08\x1E", 4) + Le32(1700000000) + std::string("\x00\x03", 2);
  header += std::string("\x06\x00" "XY\x02\x00" "ab", 8);
  header += std::string("file.txt\0", 9) + std::string("comment\0", 8);
  uint32_t hcrc = Crc(header);
  header += std::string{char(hcrc), char(hcrc >> 8)};
  std::string member = header + RawDeflate(data) + Le32(Crc(data)) + Le32(uint32_t(data.size()));
  Result r = Gunzip(member);
  EXPECT_EQ(r.out, data);
  EXPECT_FALSE(r.damaged);
}

TEST(QIGzStream, ConcatenatedMembers) {
  std::string a = WordText(100000, 2), b = WordText(70000, 3);
  Result r = Gunzip(ZlibMember(a) + ZlibMember(b, "second") + ZlibMember(""));
  EXPECT_EQ(r.out, a + b);
  EXPECT_FALSE(r.damaged);
}

TEST(QIGzStream, DataThatIsNotGzipPassesThrough) {
  EXPECT_EQ(Gunzip("plain text, not gzip").out, "plain text, not gzip");
  EXPECT_TRUE(Gunzip("plain").transparent);
  EXPECT_EQ(Gunzip("x").out, "x");
  EXPECT_EQ(Gunzip(std::string("\x1F", 1) + "z").out, std::string("\x1F", 1) + "z");
  std::string big = WordText(200000, 4);
  EXPECT_EQ(Gunzip(big).out, big);
  Result empty = Gunzip("");
  EXPECT_EQ(empty.out, "");
  EXPECT_FALSE(empty.damaged);
}

TEST(QIGzStream, BytesAfterTheLastMemberComeUnchanged) {
  std::string data = WordText(5000, 5);
  EXPECT_EQ(Gunzip(ZlibMember(data) + "trailing bytes").out, data + "trailing bytes");
  // Also after an empty member.
  EXPECT_EQ(Gunzip(ZlibMember("") + "tail").out, "tail");
}

TEST(QIGzStream, WrongCrcEndsAfterThatMember) {
  std::string a = WordText(10000, 6), b = WordText(10000, 7);
  std::string first = ZlibMember(a);
  first[first.size() - 8] ^= 0x55;
  Result r = Gunzip(first + ZlibMember(b));
  EXPECT_EQ(r.out, a);
  EXPECT_TRUE(r.damaged);
}

TEST(QIGzStream, WrongLengthIsNotChecked) {
  std::string a = WordText(10000, 8);
  std::string member = ZlibMember(a);
  member[member.size() - 1] ^= 0x55;
  Result r = Gunzip(member + ZlibMember("more"));
  EXPECT_EQ(r.out, a + "more");
  EXPECT_FALSE(r.damaged);
}

TEST(QIGzStream, DamagedMembers) {
  std::string data = WordText(50000, 9);
  std::string good = ZlibMember(data);
  // Method other than deflate, reserved flag bits.
  std::string method = good;
  method[2] = 7;
  EXPECT_EQ(Gunzip(method).out, "");
  EXPECT_TRUE(Gunzip(method).damaged);
  std::string flags = good;
  flags[3] = 0x20;
  EXPECT_TRUE(Gunzip(flags).damaged);
  // A header that ends early.
  EXPECT_TRUE(Gunzip(good.substr(0, 6)).damaged);
  EXPECT_EQ(Gunzip(good.substr(0, 6)).out, "");
  // Cut inside the deflate data: fewer bytes, a prefix of the data.
  Result cut = Gunzip(good.substr(0, good.size() / 2));
  EXPECT_LT(cut.out.size(), data.size());
  EXPECT_EQ(cut.out, data.substr(0, cut.out.size()));
  // Cut inside the trailer: all data, then the error.
  Result trailer = Gunzip(good.substr(0, good.size() - 2));
  EXPECT_EQ(trailer.out, data);
  EXPECT_TRUE(trailer.damaged);
  // Garbage in the deflate data.
  std::string broken = good;
  for (size_t i = 20; i < 60; ++i) broken[i] = char(0xFF);
  Result b = Gunzip(broken);
  EXPECT_TRUE(b.damaged);
}

TEST_F(QIGzStreamTest, FilesFromGzipAndPigz) {
  std::string data = WordText(3000000, 10);
  WriteFile(Path("data.txt"), data);
  WriteFile(Path("small.txt"), "small");
  std::string d = _dir;
  // -N keeps the name and time in the header; pigz -p 2 writes its own blocks.
  if (!Shell("gzip --version >/dev/null 2>&1")) GTEST_SKIP() << "no gzip to run here";
  ASSERT_TRUE(Shell("cd '" + d + "' && gzip -N -9 -c data.txt > a.gz && gzip -c small.txt > b.gz"));
  bool pigz = Shell("cd '" + d + "' && pigz -p 2 -c data.txt > p.gz");
  ASSERT_TRUE(Shell("cd '" + d + "' && cat a.gz b.gz > ab.gz"));
  auto fromFile = [&](const char* name) {
    auto file = std::make_unique<QIFStream>();
    file->Open(Path(name).c_str());
    QIGzStream gz(std::move(file));
    std::string out;
    char buf[10000];
    for (QFileSize n; (n = gz.Read(buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    EXPECT_FALSE(gz.IsDamaged()) << name;
    return out;
  };
  EXPECT_EQ(fromFile("a.gz"), data);
  EXPECT_EQ(fromFile("ab.gz"), data + "small");
  if (pigz) {
    EXPECT_EQ(fromFile("p.gz"), data);
  }
  EXPECT_EQ(fromFile("data.txt"), data);  // a plain file
}

TEST(QIGzStream, GarbageNeverCrashes) {
  std::string good = ZlibMember(WordText(20000, 11), "n", "c", nullptr, true) + ZlibMember("x");
  uint32_t seed = 5;
  for (int round = 0; round < 500; ++round) {
    std::string bytes = good;
    for (int k = 0; k < 1 + round % 6; ++k) {
      seed = seed * 1664525u + 1013904223u;
      bytes[(seed >> 8) % std::min<size_t>(bytes.size(), round % 2 ? 40 : bytes.size())] = char(seed >> 24);
    }
    Gunzip(bytes);
  }
}
