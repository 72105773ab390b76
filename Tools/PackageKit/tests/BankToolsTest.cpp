#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaptureReports.h"
#include "El/Install/BankExtractor.h"
#include "El/QStream/QFBank.h"
#include "El/QStream/SSCompress.h"
#include "TempFolder.h"
#include "Tools/PackageKit/BankWriter.h"
#include "Tools/PackageKit/LzssEncoder.h"

using PackageKit::BankWriter;
using PackageKit::LzssEncoder;

namespace {

std::string RoundTrip(const std::string& data, size_t* packedSize = nullptr) {
  std::vector<unsigned char> packed;
  LzssEncoder().Encode(data.data(), data.size(), packed);
  if (packedSize) *packedSize = packed.size();
  packed.push_back('!');  // what follows the checksum stays unread
  QIStrStream in(packed.data(), QFileSize(packed.size()));
  std::string out(data.size(), '\0');
  if (!SSCompress().Decode(out.data(), QFileSize(out.size()), in)) return "<failed>";
  if (in.TellG() != QFileSize(packed.size()) - 1) return "<position>";
  return out;
}

std::string Contents(IFileBuffer* buffer) {
  if (!buffer) return "<null>";
  std::string out(size_t(buffer->GetSize()), '\0');
  out.resize(size_t(buffer->Read(out.data(), 0, buffer->GetSize())));
  return out;
}

}  // namespace

TEST(LzssEncoder, RoundTrips) {
  std::vector<std::string> inputs = {"", "a", "ab", "abc", std::string(100, ' '), std::string(5000, 'x'),
                                     std::string(20000, '\0'), WordText(100000, 1), RandomBytes(70000, 2)};
  std::string periodic;
  for (int i = 0; i < 3000; ++i) periodic += "0123456789abcdefghijklmnopqrstuvwxyz"[i % 37];
  inputs.push_back(periodic);
  std::string mixed = WordText(30000, 3) + RandomBytes(5000, 4) + WordText(30000, 3);
  inputs.push_back(mixed);
  for (size_t i = 0; i < inputs.size(); ++i) EXPECT_TRUE(RoundTrip(inputs[i]) == inputs[i]) << "input " << i;
}

TEST(LzssEncoder, CompressesWell) {
  size_t packed = 0;
  std::string text = WordText(1 << 20, 5);
  ASSERT_EQ(RoundTrip(text, &packed), text);
  EXPECT_LT(packed, text.size() / 4) << packed;
  // Leading spaces come from the preset window: one match for 18 of them.
  ASSERT_EQ(RoundTrip(std::string(18, ' '), &packed), std::string(18, ' '));
  EXPECT_EQ(packed, 1u + 2u + 4u);
  // Random data grows by at most one flag byte per eight bytes.
  std::string noise = RandomBytes(80000, 6);
  ASSERT_EQ(RoundTrip(noise, &packed), noise);
  EXPECT_LE(packed, noise.size() + noise.size() / 8 + 5);
}

TEST(BankWriter, MemoryBanksReadBack) {
  for (bool compress : {false, true}) {
    BankWriter w;
    w.SetCompress(compress);
    w.SetPrefix("game\\data");
    w.AddProperty("version", "1.0");
    w.AddData("Readme.txt", WordText(10000, 7), 100);
    w.AddData("bin\\noise.bin", RandomBytes(3000, 8), 200);
    w.AddData("empty", "", 300);
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(w.WriteToMemory(&bytes, &error)) << error;
    QFBank bank;
    ASSERT_TRUE(bank.OpenBuffer(new FileBufferFromMemory(bytes.data(), QFileSize(bytes.size()))));
    ASSERT_TRUE(bank.Load());
    EXPECT_STREQ(bank.GetPrefix(), "game\\data\\");
    ASSERT_EQ(bank.GetProperties().Size(), 1);
    EXPECT_EQ(bank.NFiles(), 3);
    EXPECT_EQ(Contents(bank.Read("readme.txt").GetRef()), WordText(10000, 7));
    EXPECT_EQ(Contents(bank.Read("bin\\noise.bin").GetRef()), RandomBytes(3000, 8));
    EXPECT_EQ(Contents(bank.Read("empty").GetRef()), "");
    EXPECT_EQ(bank.Find("readme.txt")->compressedMagic, compress ? QFBank::kMethodLzss : 0u);
    EXPECT_EQ(bank.Find("bin\\noise.bin")->compressedMagic, 0u);  // LZSS would not make it smaller
    EXPECT_EQ(bank.Find("empty")->time, 300u);
    EXPECT_EQ(bytes.size() > 21, true);
  }
}

TEST(BankWriter, NoVersionHeaderWithoutPrefixOrProperties) {
  BankWriter w;
  w.AddData("a", "x", 7);
  std::vector<unsigned char> bytes;
  std::string error;
  ASSERT_TRUE(w.WriteToMemory(&bytes, &error));
  std::string expected = std::string("a\0", 2) + std::string(12, '\0') + std::string("\x07\0\0\0\x01\0\0\0", 8) +
                         std::string(21, '\0') + "x";
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

TEST(BankWriter, RefusesWhatTheFormatCannotHold) {
  std::string error;
  BankWriter longName;
  longName.AddData(std::string(1023, 'n'), "x", 0);
  EXPECT_FALSE(longName.Check(&error));
  BankWriter ok;
  ok.AddData(std::string(1022, 'n'), "x", 0);
  EXPECT_TRUE(ok.Check(&error)) << error;
  BankWriter emptyName;
  emptyName.AddData("", "x", 0);
  EXPECT_FALSE(emptyName.Check(&error));
}

TEST(BankExtractor, UnsafeNames) {
  for (const char* bad : {"\\etc\\passwd", "/etc/passwd", "c:\\x", "C:x", "..\\x", "a\\..\\..\\x", "a/../x", "..",
                          "a\\.. \\x", "a\\...\\x", "x:stream", "", "\\", ".\\.", "con", "dir\\nul.txt", "a\x01"}) {
    EXPECT_NE(UnsafeEntryName(bad), nullptr) << bad;
  }
  for (const char* good : {"a", "a\\b\\c.txt", "a/b", ".\\a", "a..b", "..a", "a\\.x", "console.txt", "com.txt"})
    EXPECT_EQ(UnsafeEntryName(good), nullptr) << good;
}

class BankExtractorTest : public TempFolderTest {};

TEST_F(BankExtractorTest, WritesUnderTheFolderOnly) {
  BankWriter w;
  w.AddData("Sub\\File.txt", "content", 0);
  w.AddData("..\\escape.txt", "bad", 0);
  w.AddData("top.txt", "top", 0);
  std::vector<unsigned char> bytes;
  std::string error;
  ASSERT_TRUE(w.WriteToMemory(&bytes, &error));
  QFBank bank;
  ASSERT_TRUE(bank.OpenBuffer(new FileBufferFromMemory(bytes.data(), QFileSize(bytes.size()))));
  ASSERT_TRUE(bank.Load());
  std::string out = Path("out");
  ASSERT_TRUE(Platform::CreateFolders(out.c_str()));
  BankExtractor x(bank, out);
  EXPECT_TRUE(x.Extract(*bank.Find("sub\\file.txt"), &error)) << error;
  EXPECT_EQ(ReadFile(out + Platform::Separator() + "Sub" + Platform::Separator() + "File.txt"), "content");
  EXPECT_FALSE(x.Extract(*bank.Find("..\\escape.txt"), &error));
  EXPECT_NE(error.find(".."), std::string::npos);
  EXPECT_FALSE(Platform::FileExists(Path("escape.txt").c_str()));
  EXPECT_TRUE(x.Extract(*bank.Find("top.txt"), &error));
  EXPECT_EQ(ReadFile(out + Platform::Separator() + "top.txt"), "top");
}

TEST_F(BankExtractorTest, FileBanksCopyByteRanges) {
  BankWriter w;
  std::string big = RandomBytes(3 << 20, 9);
  WriteFile(Path("big.bin"), big);
  w.AddFile("big.bin", Path("big.bin"), 0);
  w.AddData("small", "s", 0);
  std::string error;
  ASSERT_TRUE(w.Write(Path("b.bank"), &error)) << error;
  QFBank bank;
  ASSERT_TRUE(bank.OpenRange(Path("b.bank").c_str()));
  ASSERT_TRUE(bank.Load());
  std::string out = Path("x");
  ASSERT_TRUE(Platform::CreateFolders(out.c_str()));
  BankExtractor x(bank, out);
  ASSERT_TRUE(x.Extract(*bank.Find("big.bin"), &error)) << error;
  ASSERT_TRUE(x.Extract(*bank.Find("small"), &error)) << error;
  EXPECT_TRUE(ReadFile(out + Platform::Separator() + "big.bin") == big);
  EXPECT_EQ(ReadFile(out + Platform::Separator() + "small"), "s");
}
