/*
 * Tests the file primitives' CopyRange and OpenWrite. Each test gets a fresh temporary folder from
 * SetUp, and TearDown removes it with everything in it. Read opens a file again and returns at
 * most its first 1 MiB, or "<missing>" when it cannot be opened. The tests use CopyRange with an
 * explicit source offset, and its copy is expected to land at the destination handle's current
 * write position. It returns the bytes it copied: fewer when the source ends, 0 past the end, and
 * -1 on a handle that cannot be read.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/File.h"

using namespace Platform;

namespace {

class CopyRangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _dir = MakeTempFolder("gk-copyrange-");
    ASSERT_FALSE(_dir.empty());
  }
  void TearDown() override { RemoveTree(_dir.c_str()); }
  std::string Path(const char* name) const { return _dir + Separator() + name; }
  // A negative ReadAt result becomes empty text. The largest file read here is 5 + 200000 + 5000 +
  // 1 + 10 = 205016 bytes, well under the 1 MiB buffer.
  std::string Read(const std::string& path) {
    FileHandle h = Files().OpenRead(path.c_str());
    if (!IsValid(h)) return "<missing>";
    std::string out(1 << 20, '\0');
    int64_t n = Files().ReadAt(h, out.data(), out.size(), 0);
    Files().Close(h);
    out.resize(size_t(n < 0 ? 0 : n));
    return out;
  }
  std::string _dir;
};

}  // namespace

TEST_F(CopyRangeTest, CopiesARangeToTheWritePosition) {
  std::string data;
  for (int i = 0; i < 300000; ++i) data += char('a' + i % 26);
  ASSERT_TRUE(WriteFileAtomic(Path("src").c_str(), data.data(), data.size()));
  FileHandle from = Files().OpenRead(Path("src").c_str());
  FileHandle to = Files().OpenWrite(Path("dst").c_str(), false);
  ASSERT_TRUE(IsValid(from) && IsValid(to));
  ASSERT_EQ(Files().Write(to, "head:", 5), 5);
  // The copy follows "head:" in dst, so it goes to the write handle's position rather than to
  // offset 0.
  EXPECT_EQ(Files().CopyRange(from, 1000, to, 200000), 200000);
  EXPECT_EQ(Files().CopyRange(from, 0, to, 0), 0);
  EXPECT_EQ(Files().CopyRange(from, 8192, to, 5000), 5000);  // page-aligned: the kernel's own copy
  ASSERT_EQ(Files().Write(to, ":", 1), 1);
  // The source ends first: what there is.
  EXPECT_EQ(Files().CopyRange(from, data.size() - 10, to, 100), 10);
  // A source offset past the end is no error: 0 bytes, not -1.
  EXPECT_EQ(Files().CopyRange(from, data.size() + 5, to, 100), 0);
  EXPECT_TRUE(Files().Close(to));
  EXPECT_TRUE(Files().Close(from));
  EXPECT_TRUE(Read(Path("dst")) == "head:" + data.substr(1000, 200000) + data.substr(8192, 5000) + ":" + data.substr(data.size() - 10));
}

TEST_F(CopyRangeTest, FailsOnAHandleThatCannotBeRead) {
  FileHandle to = Files().OpenWrite(Path("dst").c_str(), false);
  ASSERT_TRUE(IsValid(to));
  // After Close, `closed` still holds a value, but it no longer names an open file.
  FileHandle closed = Files().OpenWrite(Path("other").c_str(), false);  // closed at once
  Files().Close(closed);
  EXPECT_EQ(Files().CopyRange(closed, 0, to, 10), -1);
  Files().Close(to);
}

TEST_F(CopyRangeTest, WriteStillTruncatesAFileWithContent) {
  ASSERT_TRUE(WriteFileAtomic(Path("f").c_str(), "old content", 11));
  // "old content" is 11 bytes; reading back exactly "new" shows OpenWrite removed the other 8.
  FileHandle h = Files().OpenWrite(Path("f").c_str(), false);
  ASSERT_TRUE(IsValid(h));
  ASSERT_EQ(Files().Write(h, "new", 3), 3);
  Files().Close(h);
  EXPECT_EQ(Read(Path("f")), "new");
}
