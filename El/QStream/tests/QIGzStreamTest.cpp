/*
 * Tests QIGzStream, which decodes gzip members from an inner stream and passes input that does not
 * start as gzip through unchanged. Gunzip wraps a string in a QIStrStream, drains the decoder with
 * Peek and Consume, and records its damage and transparent flags. The tests build members with
 * GzipMember or RawDeflate, or byte by byte. They concatenate, cut or corrupt those members and
 * check the output, which is expected to be a prefix of the data, along with the flags. Files
 * written by the gzip and pigz tools are also checked when those tools can run.
 */
#include "El/QStream/QIGzStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CaptureReports.h"
#include "Deflate.h"
#include "Platform/File.h"
#include "TempFolder.h"

namespace {

// Little-endian bytes, the order gzip uses for MTIME, CRC32 and ISIZE; for example 0x01020304
// becomes "\x04\x03\x02\x01".
std::string Le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

uint32_t Crc(const std::string& s) {
  // crc32(0, Z_NULL, 0) gives zlib's starting CRC value, which is then extended over every byte of
  // s.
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
  // Peek exposes decoded bytes without moving the stream, and Consume then moves past them; the
  // loop stops once Peek returns 0.
  for (QFileSize n; (n = gz.Peek(data)) > 0;) {
    r.out.append(data, size_t(n));
    gz.Consume(n);
  }
  r.damaged = gz.IsDamaged();
  r.transparent = gz.IsTransparent();
  return r;
}

// Adds a shell runner to the temporary folder fixture so that real gzip tools can write files into
// _dir.
class QIGzStreamTest : public TempFolderTest {
 protected:
  // Runs a shell command of the host; false where there is none (Wine).
  static bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }
};

}  // namespace

TEST(QIGzStream, ZlibMembersWithEveryHeaderField) {
  std::string data = WordText(300000, 1);
  // One extra subfield: the id "AB", a little-endian length of 4, and four payload bytes, 8 bytes
  // in all.
  std::string extra = std::string("AB\x04\x00" "wxyz", 8);
  for (int variant = 0; variant < 5; ++variant) {
    std::string gz = variant == 0 ? GzipMember(data)
                     : variant == 1 ? GzipMember(data, "name.txt")
                     : variant == 2 ? GzipMember(data, nullptr, "a comment")
                     : variant == 3 ? GzipMember(data, nullptr, nullptr, &extra)
                                    : GzipMember(data, "n", "c", &extra, true);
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
  // XLEN 6 covers one subfield: "XY", length 2, then "ab".
  header += std::string("\x06\x00" "XY\x02\x00" "ab", 8);
  header += std::string("file.txt\0", 9) + std::string("comment\0", 8);
  // The header CRC is the low 16 bits of the CRC32 of every header byte before it.
  uint32_t hcrc = Crc(header);
  header += std::string{char(hcrc), char(hcrc >> 8)};
  std::string member = header + RawDeflate(data) + Le32(Crc(data)) + Le32(uint32_t(data.size()));
  Result r = Gunzip(member);
  EXPECT_EQ(r.out, data);
  EXPECT_FALSE(r.damaged);
}

TEST(QIGzStream, ConcatenatedMembers) {
  std::string a = WordText(100000, 2), b = WordText(70000, 3);
  // The empty third member adds no bytes and must not count as damage.
  Result r = Gunzip(GzipMember(a) + GzipMember(b, "second") + GzipMember(""));
  EXPECT_EQ(r.out, a + b);
  EXPECT_FALSE(r.damaged);
}

TEST(QIGzStream, DataThatIsNotGzipPassesThrough) {
  EXPECT_EQ(Gunzip("plain text, not gzip").out, "plain text, not gzip");
  EXPECT_TRUE(Gunzip("plain").transparent);
  EXPECT_EQ(Gunzip("x").out, "x");
  // A 0x1F that is not followed by 0x8B is not gzip magic, so both bytes pass through.
  EXPECT_EQ(Gunzip(std::string("\x1F", 1) + "z").out, std::string("\x1F", 1) + "z");
  std::string big = WordText(200000, 4);
  EXPECT_EQ(Gunzip(big).out, big);
  Result empty = Gunzip("");
  EXPECT_EQ(empty.out, "");
  EXPECT_FALSE(empty.damaged);
}

TEST(QIGzStream, BytesAfterTheLastMemberComeUnchanged) {
  std::string data = WordText(5000, 5);
  EXPECT_EQ(Gunzip(GzipMember(data) + "trailing bytes").out, data + "trailing bytes");
  // Also after an empty member.
  EXPECT_EQ(Gunzip(GzipMember("") + "tail").out, "tail");
}

TEST(QIGzStream, WrongCrcEndsAfterThatMember) {
  std::string a = WordText(10000, 6), b = WordText(10000, 7);
  std::string first = GzipMember(a);
  // size - 8 is the first byte of the trailer CRC32; decoding stops after this member, so b never
  // appears.
  first[first.size() - 8] ^= 0x55;
  Result r = Gunzip(first + GzipMember(b));
  EXPECT_EQ(r.out, a);
  EXPECT_TRUE(r.damaged);
}

TEST(QIGzStream, WrongLengthIsNotChecked) {
  std::string a = WordText(10000, 8);
  std::string member = GzipMember(a);
  // The last byte is the top byte of ISIZE; because the length is not compared, decoding continues
  // into the next member.
  member[member.size() - 1] ^= 0x55;
  Result r = Gunzip(member + GzipMember("more"));
  EXPECT_EQ(r.out, a + "more");
  EXPECT_FALSE(r.damaged);
}

TEST(QIGzStream, DamagedMembers) {
  std::string data = WordText(50000, 9);
  std::string good = GzipMember(data);
  // Method other than deflate, reserved flag bits.
  std::string method = good;
  // Byte 2 is the compression method, and only 8 means deflate.
  method[2] = 7;
  EXPECT_EQ(Gunzip(method).out, "");
  EXPECT_TRUE(Gunzip(method).damaged);
  std::string flags = good;
  // 0x20 is one of the reserved FLG bits.
  flags[3] = 0x20;
  EXPECT_TRUE(Gunzip(flags).damaged);
  // A header that ends early.
  EXPECT_TRUE(Gunzip(good.substr(0, 6)).damaged);
  EXPECT_EQ(Gunzip(good.substr(0, 6)).out, "");
  // Cut inside the deflate data: fewer bytes, a prefix of the data, and damage.
  Result cut = Gunzip(good.substr(0, good.size() / 2));
  EXPECT_LT(cut.out.size(), data.size());
  EXPECT_EQ(cut.out, data.substr(0, cut.out.size()));
  EXPECT_TRUE(cut.damaged);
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

TEST(QIGzStream, InputThatEndsInsideAMemberIsDamage) {
  std::string a = WordText(1500, 12), b = WordText(1000, 13);
  std::string first = GzipMember(a, "name"), whole = first + GzipMember(b);
  // Every cut from the second magic byte to the last trailer byte, in either
  // member: a header with no body, a cut deflate stream, a cut trailer.
  for (size_t cut = 2; cut < whole.size(); ++cut) {
    // Exactly one whole member; one member and a lone 0x1F, which is data.
    if (cut == first.size() || cut == first.size() + 1) continue;
    auto inner = std::make_unique<QIStrStream>(whole.data(), QFileSize(cut));
    QIGzStream gz(std::move(inner));
    // The buffer is one byte larger than all the data, so a single Read can return everything the
    // stream yields.
    std::string out(a.size() + b.size() + 1, '\0');
    out.resize(size_t(gz.Read(out.data(), QFileSize(out.size()))));
    ASSERT_TRUE(gz.IsDamaged()) << "cut at " << cut;
    ASSERT_TRUE(gz.Fail()) << "cut at " << cut;  // a reader checking the stream alone sees it
    ASSERT_EQ(out, (a + b).substr(0, out.size())) << "cut at " << cut;
  }
  Result one = Gunzip(first);
  EXPECT_EQ(one.out, a);
  EXPECT_FALSE(one.damaged);
}

TEST(QIGzStream, ALoneFirstMagicByteIsPlainData) {
  struct Case {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"alone", "\x1F", "\x1F"},
      {"after a member", GzipMember("abc") + "\x1F", "abc\x1F"},
      {"after an empty member", GzipMember("") + "\x1F", "\x1F"},
  };
  for (const Case& c : cases) {
    Result r = Gunzip(c.in);
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_FALSE(r.damaged) << c.what;
    // Passing the lone 0x1F through marks the stream transparent, even when a member came before
    // it.
    EXPECT_TRUE(r.transparent) << c.what;
  }
}

TEST(QIGzStream, ReadLineEndsInALoneCrDoNotLoop) {
  // The second case puts a lone CR at the end of a decoded chunk.
  std::string longLine(size_t(QIGzStream::kOutputChunk) - 1, 'x');
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\rb\r\nc\rd", {"a", "b", "c", "d"}},
      {longLine + "\rnext\r\r", {longLine, "next", ""}},
  };
  for (const Case& c : cases) {
    std::string member = GzipMember(c.text);
    QIGzStream gz(std::make_unique<QIStrStream>(member.data(), QFileSize(member.size())));
    std::vector<std::string> lines;
    // Sixteen bytes longer than longLine, so that line fits in one ReadLine call.
    std::string buf(longLine.size() + 16, '\0');
    // Bounded, so a stream that steps back for ever fails instead of hanging.
    for (int i = 0; i < 10; ++i) {
      bool ended = gz.ReadLine(buf.data(), int(buf.size()));
      // A false return with an empty buffer means no more text; a false return with text is a
      // final line that has no end.
      if (!ended && buf[0] == 0) break;
      lines.emplace_back(buf.c_str());
      if (!ended) break;
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_FALSE(gz.IsDamaged());
  }
}

TEST_F(QIGzStreamTest, FilesFromGzipAndPigz) {
  std::string data = WordText(3000000, 10);
  WriteFile(Path("data.txt"), data);
  WriteFile(Path("small.txt"), "small");
  std::string d = _dir;
  // -N keeps the name and time in the header; pigz -p 2 writes its own blocks.
  if (!Shell("gzip --version >/dev/null 2>&1")) GTEST_SKIP() << "no gzip to run here";
  // -9 asks for the strongest compression; b.gz holds a short second member for the concatenation
  // test.
  ASSERT_TRUE(Shell("cd '" + d + "' && gzip -N -9 -c data.txt > a.gz && gzip -c small.txt > b.gz"));
  // pigz is optional, so p.gz is checked only when this command succeeded.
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
  // An uncompressed file must come back as it is, through the pass-through path.
  EXPECT_EQ(fromFile("data.txt"), data);  // a plain file
}

TEST(QIGzStream, GarbageNeverCrashes) {
  std::string good = GzipMember(WordText(20000, 11), "n", "c", nullptr, true) + GzipMember("x");
  uint32_t seed = 5;
  for (int round = 0; round < 500; ++round) {
    std::string bytes = good;
    // Each round overwrites between one and six bytes.
    for (int k = 0; k < 1 + round % 6; ++k) {
      // A fixed-seed linear congruential step, so every run damages the same bytes.
      seed = seed * 1664525u + 1013904223u;
      // Odd rounds hit only the first 40 bytes, near the header, and even rounds may hit any byte.
      bytes[(seed >> 8) % std::min<size_t>(bytes.size(), round % 2 ? 40 : bytes.size())] = char(seed >> 24);
    }
    // The result is ignored; the only requirement is that decoding returns.
    Gunzip(bytes);
  }
}
