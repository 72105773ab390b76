/*
 * Tests the bank reader against banks built byte by byte. BankBytes collects table records (a
 * zero-terminated name, then five little-endian 32-bit fields) and, separately, the entry data.
 * End appends the terminating record and puts the data after the table. Each test opens such bytes
 * from memory or from a file in a temporary folder, loads the table and checks reads, lookups,
 * reports and damage classes. CaptureReports collects the reported messages that the checks
 * search.
 */
#include "El/QStream/QFBank.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "CaptureReports.h"
#include "Platform/File.h"
#include "TempFolder.h"

namespace {

// Banks laid out byte by byte as the format describes them.
class BankBytes {
 public:
  // A version record: an empty name, the magic and four zero fields, then name and value strings,
  // each zero-terminated, closed by one empty string.
  BankBytes& VersionHeader(std::initializer_list<std::pair<std::string, std::string>> properties) {
    _table += std::string(1, '\0');
    U32(QFBank::kVersionMagic);
    U32(0);
    U32(0);
    U32(0);  // timestamp
    U32(0);  // data size
    for (const auto& [name, value] : properties) {
      _table += name + std::string(1, '\0');
      _table += value + std::string(1, '\0');
    }
    _table += std::string(1, '\0');
    return *this;
  }
  // The fields go in the order method, unpacked size, offset, time and data size, the last taken
  // from `data`. The tests use the default method 0 for stored entries.
  BankBytes& Entry(const std::string& name, const std::string& data, uint32_t method = 0, uint32_t unpacked = 0,
                   uint32_t time = 1000000000, uint32_t offset = 0) {
    _table += name + std::string(1, '\0');
    U32(method);
    U32(unpacked);
    U32(offset);
    U32(time);
    U32(uint32_t(data.size()));
    _data += data;
    return *this;
  }
  BankBytes& Raw(const std::string& bytes) {
    _table += bytes;
    return *this;
  }
  // terminatorSize fills the terminating record's size field, which the bank adds to the end it
  // expects.
  std::string End(uint32_t terminatorSize = 0) {
    _table += std::string(1, '\0');
    U32(0);
    U32(0);
    U32(0);
    U32(0);
    U32(terminatorSize);
    return _table + _data;
  }

 private:
  // Little-endian on any host: byte i holds bits 8i to 8i+7.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) _table.push_back(char(v >> (8 * i)));
  }
  std::string _table;
  std::string _data;
};

// The byte sum modulo 2^32 as four little-endian bytes, the trailer the decoder checks. For "abc",
// 97+98+99 = 294 gives 0x26, 0x01, 0, 0.
std::string Sum32(const std::string& decoded) {
  uint32_t sum = 0;
  for (char c : decoded) sum += static_cast<unsigned char>(c);
  return std::string{char(sum), char(sum >> 8), char(sum >> 16), char(sum >> 24)};
}

// LZSS of `text` with literals only: a flag byte 0xFF before every eight bytes.
std::string Literals(const std::string& text) {
  // Eleven bytes give 0xFF, eight bytes, 0xFF, then three bytes. The decoder stops at the declared
  // size and never reads the unused bits of the last flag byte.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i % 8 == 0) out.push_back(char(0xFF));
    out.push_back(text[i]);
  }
  return out + Sum32(text);
}

std::string Contents(IFileBuffer* buffer) {
  if (!buffer) return "<null>";
  std::string out(size_t(buffer->GetSize()), '\0');
  // Keeps only what Read returned, so a short buffer shows as a shorter string.
  QFileSize got = buffer->Read(out.data(), 0, buffer->GetSize());
  out.resize(size_t(got));
  return out;
}

// A size of -1 asks for the rest from `offset`: offset 3 of "alpha" gives "ha".
std::string ReadEntry(QFBank& bank, const char* name, QFileSize offset = 0, QFileSize size = -1) {
  Ref<IFileBuffer> b = bank.Read(name, offset, size);
  return Contents(b.GetRef());
}

class QFBankTest : public TempFolderTest {
 protected:
  // Opens the bytes as a bank held in memory.
  void OpenMemory(QFBank& bank, const std::string& bytes) {
    // The buffer is handed a pointer into _memory, which lives in the fixture and so outlasts the
    // bank in each test.
    _memory = bytes;
    ASSERT_TRUE(bank.OpenBuffer(new FileBufferFromMemory(_memory.data(), QFileSize(_memory.size()))));
  }
  std::string _memory;
};

}  // namespace

// A table whose first record is the terminator loads as an empty bank and reports nothing.
TEST_F(QFBankTest, TerminatorFirstIsAnEmptyBank) {
  QFBank bank;
  CaptureReports reports;
  OpenMemory(bank, BankBytes().End());
  EXPECT_TRUE(bank.Load());
  EXPECT_EQ(bank.NFiles(), 0);
  EXPECT_TRUE(reports.lines.empty());
}

TEST_F(QFBankTest, StoredEntriesAndOffsets) {
  QFBank bank;
  OpenMemory(bank, BankBytes().Entry("a.txt", "alpha").Entry("Data/Readme.TXT", "read me").Entry("c", "").End());
  EXPECT_FALSE(bank.IsLoaded());
  EXPECT_EQ(bank.Find("a.txt"), nullptr);  // Find does not load
  ASSERT_TRUE(bank.Load());
  EXPECT_EQ(bank.NFiles(), 3);
  EXPECT_EQ(ReadEntry(bank, "a.txt"), "alpha");
  // Lookup folds case and expects backslashes: the table's "Data/Readme.TXT" is found in any case,
  // but not with forward slashes.
  EXPECT_EQ(ReadEntry(bank, "data\\readme.txt"), "read me");
  EXPECT_EQ(ReadEntry(bank, "DATA\\README.txt"), "read me");
  EXPECT_EQ(bank.Find("data/readme.txt"), nullptr);
  const FileInfo* info = bank.Find("data\\readme.txt");
  ASSERT_NE(info, nullptr);
  // name holds the folded lookup key, while tableName keeps the table's own spelling.
  EXPECT_STREQ(info->name, "data\\readme.txt");
  EXPECT_STREQ(info->tableName, "Data/Readme.TXT");
  EXPECT_EQ(info->time, 1000000000u);
  EXPECT_EQ(ReadEntry(bank, "c"), "");
  EXPECT_TRUE(bank.FileExists("C"));
  EXPECT_FALSE(bank.FileExists("d"));
  EXPECT_EQ(bank.Read("d"), nullptr);
  // Windows on a stored entry, and the stream over one.
  EXPECT_EQ(ReadEntry(bank, "a.txt", 1, 3), "lph");
  EXPECT_EQ(ReadEntry(bank, "a.txt", 3), "ha");
  // Offset 9 lies past the 5-byte entry and gives empty data, not a null buffer.
  EXPECT_EQ(ReadEntry(bank, "a.txt", 9), "");
  QIFStreamB in;
  in.OpenInBank(bank, "A.TXT", 2);
  char buf[8];
  // Opened at offset 2, the stream has 3 bytes of "alpha" left.
  EXPECT_EQ(in.Read(buf, 8), 3);
  EXPECT_EQ(std::string(buf, 3), "pha");
  QIFStreamB missing;
  missing.OpenInBank(bank, "nothing");
  // A missing entry leaves the stream failed and at its end.
  EXPECT_TRUE(missing.Fail());
  EXPECT_EQ(missing.Get(), -1);
}

TEST_F(QFBankTest, VersionHeaderPrefixAndProperties) {
  QFBank bank;
  CaptureReports reports;
  OpenMemory(bank, BankBytes()
                       .VersionHeader({{"product", "Game"}, {"Prefix", "data"}, {"version", "1.2"}})
                       .Entry("one.txt", "1")
                       .Entry("two.txt", "22")
                       .End());
  // The prefix pair matches whatever its case. It is read at open time, before Load, and stored
  // with a trailing backslash. It is also removed from the property list, which keeps the other
  // two pairs in order.
  EXPECT_STREQ(bank.GetPrefix(), "data\\");
  ASSERT_EQ(bank.GetProperties().Size(), 2);
  EXPECT_STREQ(bank.GetProperties()[0].name, "product");
  EXPECT_STREQ(bank.GetProperties()[0].value, "Game");
  EXPECT_STREQ(bank.GetProperties()[1].name, "version");
  EXPECT_STREQ(bank.GetProperties()[1].value, "1.2");
  ASSERT_TRUE(bank.Load());
  EXPECT_EQ(bank.NFiles(), 2);
  EXPECT_EQ(ReadEntry(bank, "one.txt"), "1");
  EXPECT_EQ(ReadEntry(bank, "two.txt"), "22");
  EXPECT_STREQ(bank.GetFileName(), "");  // a bank in memory has no file name
  EXPECT_FALSE(reports.Contains("too short"));
}

TEST_F(QFBankTest, VersionHeaderWithoutPropertiesOrEntries) {
  QFBank bank;
  // A version header with no pairs and no entries gives an empty prefix and no files.
  OpenMemory(bank, BankBytes().VersionHeader({}).End());
  ASSERT_TRUE(bank.Load());
  EXPECT_EQ(bank.NFiles(), 0);
  EXPECT_STREQ(bank.GetPrefix(), "");
}

// Banks are read by the data sizes alone: whatever an offset field holds,
// each entry's bytes follow the ones before it, so two entries can never
// share one copy of their data.
TEST_F(QFBankTest, TheOffsetFieldDoesNotPlaceTheData) {
  QFBank bank;
  OpenMemory(bank, BankBytes()
                       .Entry("a", "alpha", 0, 0, 1000000000, 12345)
                       .Entry("b", "beta", 0, 0, 1000000000, 0)
                       .Entry("c", "gamma", 0, 0, 1000000000, 0xFFFFFFFFu)
                       .End());
  ASSERT_TRUE(bank.Load());
  EXPECT_EQ(ReadEntry(bank, "a"), "alpha");
  EXPECT_EQ(ReadEntry(bank, "b"), "beta");
  EXPECT_EQ(ReadEntry(bank, "c"), "gamma");
}

TEST_F(QFBankTest, DuplicateNamesKeepTheLaterEntry) {
  QFBank bank;
  // "same" and "SAME" fold to one key, so three records give two files.
  OpenMemory(bank, BankBytes().Entry("same", "first").Entry("SAME", "second!").Entry("after", "tail").End());
  ASSERT_TRUE(bank.Load());
  EXPECT_EQ(bank.NFiles(), 2);
  EXPECT_EQ(ReadEntry(bank, "same"), "second!");
  EXPECT_EQ(ReadEntry(bank, "after"), "tail");  // the first's bytes still count
  int visits = 0;
  bank.ForEachFile([](const FileInfo&, void* n) { ++*static_cast<int*>(n); }, &visits);
  EXPECT_EQ(visits, 2);
}

TEST_F(QFBankTest, CutShortInTheDataArea) {
  std::string bytes = BankBytes().Entry("a", "aaaa").Entry("b", "bbbbbbbb").End();
  // Drops the last 3 of the 8 bytes of "b": the table is whole and the data short.
  bytes.resize(bytes.size() - 3);
  WriteFile(Path("cut.bank"), bytes);
  QFBank bank;
  CaptureReports reports;
  ASSERT_TRUE(bank.OpenRange(Path("cut.bank").c_str()));
  ASSERT_TRUE(bank.Load());
  // The expected size is the table plus every data size, which is the file's length before the
  // cut.
  std::string expected = "Data file too short '" + Path("cut.bank") + "'. Expected " +
                         std::to_string(bytes.size() + 3) + " B, got " + std::to_string(bytes.size()) + " B";
  EXPECT_TRUE(reports.Contains(expected)) << (reports.lines.empty() ? "" : reports.lines.back());
  EXPECT_EQ(ReadEntry(bank, "a"), "aaaa");
  // The cut entry gives the 5 of its 8 bytes that remain, rather than failing.
  EXPECT_EQ(ReadEntry(bank, "b"), "bbbbb");
}

TEST_F(QFBankTest, TerminatorDataSizeCountsTowardsTheEnd) {
  QFBank bank;
  CaptureReports reports;
  // The terminator claims 10 bytes that are not there, so the bank reports a short file, yet the
  // entry still reads.
  OpenMemory(bank, BankBytes().Entry("a", "aaaa").End(10));
  ASSERT_TRUE(bank.Load());
  EXPECT_TRUE(reports.Contains("Data file too short"));
  EXPECT_EQ(ReadEntry(bank, "a"), "aaaa");
}

TEST_F(QFBankTest, LongNamesDoNotSpillIntoTheNextEntry) {
  std::string longName(2000, 'x');
  QFBank bank;
  OpenMemory(bank, BankBytes().Entry(longName, "long").Entry("next", "follows").End());
  ASSERT_TRUE(bank.Load());
  EXPECT_EQ(bank.NFiles(), 2);
  EXPECT_EQ(ReadEntry(bank, "next"), "follows");
  // The reader keeps the first 1023 bytes of the name, and so does a query.
  EXPECT_EQ(ReadEntry(bank, longName.c_str()), "long");
  EXPECT_EQ(ReadEntry(bank, std::string(1023, 'x').c_str()), "long");
  // A 1022-byte name is a different key and misses.
  EXPECT_EQ(bank.Find(std::string(1022, 'x').c_str()), nullptr);
}

TEST_F(QFBankTest, CompressedEntries) {
  std::string text = "0123456789abcdefghijklmnopqrstuvwxyz";
  // "abcabcabcabc" by a literal run and one overlapping match.
  std::string packed = std::string("\x07" "abc" "\x03\x06", 6) + Sum32("abcabcabcabc");
  // In `packed`, flag byte 0x07 marks three literals and then a match, reading bits from the
  // lowest. The match bytes 0x03, 0x06 give distance 3 and length 6 + 3 = 9. The copy therefore
  // repeats "abc" three times, reading bytes it has just written, and decoding stops once 12 bytes
  // are out.
  QFBank bank;
  OpenMemory(bank, BankBytes()
                       .Entry("lit.txt", Literals(text), QFBank::kMethodLzss, uint32_t(text.size()))
                       .Entry("abc.txt", packed, QFBank::kMethodLzss, 12)
                       .Entry("plain.txt", "stored")
                       .End());
  ASSERT_TRUE(bank.Load());
  EXPECT_EQ(ReadEntry(bank, "lit.txt"), text);
  // A window inside a compressed entry gives decoded bytes 10 to 14.
  EXPECT_EQ(ReadEntry(bank, "lit.txt", 10, 5), "abcde");
  EXPECT_EQ(ReadEntry(bank, "abc.txt"), "abcabcabcabc");
  EXPECT_EQ(ReadEntry(bank, "plain.txt"), "stored");
  // The decoded size is the record's unpacked field.
  EXPECT_EQ(bank.Find("lit.txt")->DecodedSize(), QFileSize(text.size()));
}

TEST_F(QFBankTest, DecodingErrorsLeaveTheBankUsable) {
  std::string text = "checksummed";
  std::string bad = Literals(text);
  // Flipping the lowest bit of the last checksum byte makes the stored sum disagree.
  bad.back() ^= 1;
  QFBank bank;
  OpenMemory(bank, BankBytes()
                       .VersionHeader({{"prefix", "pre"}})
                       .Entry("bad.txt", bad, QFBank::kMethodLzss, uint32_t(text.size()))
                       .Entry("short.txt", Literals(text).substr(0, 5), QFBank::kMethodLzss, uint32_t(text.size()))
                       .Entry("huge.txt", Literals(text), QFBank::kMethodLzss, 0xFFFFFFF0u)
                       .Entry("odd.txt", "x", 0x12345678)
                       .Entry("good.txt", "fine")
                       .End());
  ASSERT_TRUE(bank.Load());
  CaptureReports reports;
  EXPECT_EQ(bank.Read("bad.txt"), nullptr);
  // The decoder's message follows ") : ". A separate report names the entry and the bank's prefix.
  EXPECT_TRUE(reports.Contains(") : Checksum\n"));
  EXPECT_TRUE(reports.Contains("Error decoding bad.txt from pre\\"));
  reports.lines.clear();
  // "short.txt" holds only a flag byte and four literals of its 11 bytes, so the input runs out.
  EXPECT_EQ(bank.Read("short.txt"), nullptr);
  EXPECT_TRUE(reports.Contains("LZW: stream read failed"));
  reports.lines.clear();
  EXPECT_EQ(bank.Read("huge.txt"), nullptr);  // no 4 GiB allocation for it
  // A flag byte per eight literals plus a checksum can never decode to about 4 GiB, and the report
  // is the one a short input gives.
  EXPECT_TRUE(reports.Contains("LZW: stream read failed"));
  EXPECT_TRUE(reports.Contains("Error decoding huge.txt"));
  reports.lines.clear();
  // 0x12345678 is not a known method.
  EXPECT_EQ(bank.Read("odd.txt"), nullptr);
  EXPECT_TRUE(reports.Contains(") : Unknown compression manager"));
  EXPECT_EQ(ReadEntry(bank, "good.txt"), "fine");
  QIFStreamB in;
  in.OpenInBank(bank, "bad.txt");
  // A stream opened on an entry that fails to decode is failed from the start.
  EXPECT_TRUE(in.Fail());
}

TEST_F(QFBankTest, CompressedEntryCutShortReportsARead) {
  std::string text = "abcdefghijklmnop";
  std::string bytes = BankBytes().Entry("z", Literals(text), QFBank::kMethodLzss, uint32_t(text.size())).End();
  // The entry's data ends the file, so cutting 2 bytes removes half the checksum: the items
  // decode, but reading the sum reaches the end.
  bytes.resize(bytes.size() - 2);
  WriteFile(Path("z.bank"), bytes);
  QFBank bank;
  ASSERT_TRUE(bank.OpenRange(Path("z.bank").c_str()));
  CaptureReports reports;
  EXPECT_EQ(bank.Read("z"), nullptr);
  EXPECT_TRUE(reports.Contains("Data file read error (z, " + Path("z.bank") + ")."));
  EXPECT_TRUE(reports.Contains("LZW: end of stream"));
}

TEST_F(QFBankTest, OpenRangeInsideALargerFile) {
  std::string bank1 = BankBytes().Entry("inner.txt", "inside").End();
  std::string file = "HEADER--" + bank1 + "--TRAILER";
  WriteFile(Path("host.exe"), file);
  QFBank bank;
  CaptureReports reports;
  // The bank starts 8 bytes in, after "HEADER--". With its size given, the trailing bytes do not
  // count, and the bank is not reported short.
  ASSERT_TRUE(bank.OpenRange(Path("host.exe").c_str(), 8, QFileSize(bank1.size())));
  ASSERT_TRUE(bank.Load());
  EXPECT_EQ(ReadEntry(bank, "inner.txt"), "inside");
  // The file name is the host file's, not a name for the range.
  EXPECT_STREQ(bank.GetFileName(), Path("host.exe").c_str());
  EXPECT_TRUE(reports.Contains("Load bank " + Path("host.exe")));
  EXPECT_FALSE(reports.Contains("too short"));
}

TEST_F(QFBankTest, MissingFileFailsTheBank) {
  QFBank bank;
  CaptureReports reports;
  // A file that cannot be opened puts the bank in error, and later loads, lookups and reads just
  // fail.
  EXPECT_FALSE(bank.OpenRange(Path("none.bank").c_str()));
  EXPECT_TRUE(reports.Contains("Cannot open file '" + Path("none.bank") + "'"));
  EXPECT_TRUE(bank.IsError());
  EXPECT_FALSE(bank.Load());
  EXPECT_FALSE(bank.FileExists("x"));
  EXPECT_EQ(bank.Read("x"), nullptr);
}

TEST_F(QFBankTest, StoredEntriesShareTheSourceAndOutliveTheBank) {
  Ref<IFileBuffer> kept;
  {
    QFBank bank;
    OpenMemory(bank, BankBytes().Entry("a", "abc").End());
    kept = bank.Read("a");
    ASSERT_TRUE(kept);
    // A stored entry comes back as a sub-range buffer over the bank's source. After Close empties
    // the index, and after the bank is gone, the buffer still reads "abc".
    EXPECT_NE(dynamic_cast<FileBufferSub*>(kept.GetRef()), nullptr);
    bank.Close();
    EXPECT_TRUE(bank.IsLoaded());  // a closed bank is not loaded again
    EXPECT_EQ(bank.NFiles(), 0);
  }
  EXPECT_EQ(Contents(kept.GetRef()), "abc");
}

TEST_F(QFBankTest, HashTableGrowth) {
  BankBytes b;
  // Names file0 to file999, each holding its number as text.
  for (int i = 0; i < 1000; ++i) b.Entry("file" + std::to_string(i), std::to_string(i));
  QFBank bank;
  OpenMemory(bank, b.End());
  ASSERT_TRUE(bank.Load());
  EXPECT_EQ(bank.NFiles(), 1000);
  // 1000 entries: 16 x 15 < 1000, b = 16 doubled to 32 (32 x 32 - 16 >= 1000): 63 buckets.
  EXPECT_EQ(bank.NBuckets(), 63);
  std::set<std::string> seen;
  bank.ForEachFile([](const FileInfo& info, void* s) { static_cast<std::set<std::string>*>(s)->insert(info.name.Data()); },
                   &seen);
  EXPECT_EQ(seen.size(), 1000u);
  EXPECT_EQ(ReadEntry(bank, "file999"), "999");
  EXPECT_EQ(ReadEntry(bank, "file0"), "0");
}

// The current folder is switched to the temporary one, so the prefix "gamedata" names a folder
// relative to it.
TEST_F(QFBankTest, PlainFilesUnderThePrefixOverrideEntries) {
  std::string cwd = Platform::CurrentFolder();
  ASSERT_TRUE(Platform::SetCurrentFolder(_dir.c_str()));
  ASSERT_TRUE(Platform::CreateFolders("gamedata/Sub"));
  WriteFile("gamedata/Sub/Over.txt", "from disk");
  WriteFile("gamedata/other.txt", "not in the bank");
  QFBank bank;
  CaptureReports reports;
  OpenMemory(bank, BankBytes()
                       .VersionHeader({{"prefix", "gamedata"}})
                       .Entry("sub\\over.txt", "from bank")
                       .Entry("kept.txt", "bank only")
                       .End());
  ASSERT_TRUE(bank.Load());
  EXPECT_TRUE(bank.HasOverrides());
  // The report uses the file's spelling on disk, not the entry's.
  EXPECT_TRUE(reports.Contains("Plain file version of Sub\\Over.txt used"));
  EXPECT_TRUE(bank.Find("sub\\over.txt")->loadFromFile);
  EXPECT_EQ(ReadEntry(bank, "sub\\over.txt"), "from disk");
  // A window on an overridden entry applies to the disk file: bytes 5 to 7 of "from disk".
  EXPECT_EQ(ReadEntry(bank, "sub\\over.txt", 5, 3), "dis");
  EXPECT_EQ(ReadEntry(bank, "kept.txt"), "bank only");
  // A plain file that went away: the bank's bytes again.
  Platform::DeleteFile("gamedata/Sub/Over.txt");
  // Each read checks for the plain file again, so the entry falls back to the bank's bytes.
  EXPECT_EQ(ReadEntry(bank, "sub\\over.txt"), "from bank");
  ASSERT_TRUE(Platform::SetCurrentFolder(cwd.c_str()));
}

TEST_F(QFBankTest, ReopeningKeepsTheFirstPrefix) {
  std::string a = BankBytes().VersionHeader({{"prefix", "first"}}).End();
  std::string b = BankBytes().VersionHeader({{"prefix", "second"}, {"p", "v"}}).End();
  WriteFile(Path("a.bank"), a);
  WriteFile(Path("b.bank"), b);
  QFBank bank;
  ASSERT_TRUE(bank.OpenRange(Path("a.bank").c_str()));
  ASSERT_TRUE(bank.OpenRange(Path("b.bank").c_str()));
  // A second open keeps the first prefix. The property list is now the second header's, whose one
  // pair besides the prefix is "p".
  EXPECT_STREQ(bank.GetPrefix(), "first\\");
  ASSERT_EQ(bank.GetProperties().Size(), 1);
}

// Each round damages a valid bank with bytes from a fixed-seed linear congruential sequence, and
// truncates it every fifth round. The test passes if loading and reading every listed entry
// return, whatever they report.
TEST_F(QFBankTest, GarbageNeverCrashes) {
  uint32_t seed = 99;
  for (int round = 0; round < 300; ++round) {
    std::string bytes = BankBytes()
                            .VersionHeader({{"prefix", "p"}})
                            .Entry("a", Literals("hello world"), QFBank::kMethodLzss, 11)
                            .Entry("b/c", "stored")
                            .End();
    for (int k = 0; k < 1 + round % 8; ++k) {
      seed = seed * 1664525u + 1013904223u;
      // Bits from 8 up choose the position, and the top byte is the new value.
      bytes[(seed >> 8) % bytes.size()] = char(seed >> 24);
    }
    if (round % 5 == 0) bytes.resize((seed >> 4) % bytes.size());
    QFBank bank;
    CaptureReports quiet;
    _memory = bytes;
    bank.OpenBuffer(new FileBufferFromMemory(_memory.data(), QFileSize(_memory.size())));
    // Only a bank that loads has entries to read.
    if (!bank.Load()) continue;
    bank.ForEachFile([](const FileInfo& info, void* b) {
      Ref<IFileBuffer> data = static_cast<QFBank*>(b)->Read(info.name);
      if (data) Contents(data.GetRef());
    }, &bank);
  }
}

TEST_F(QFBankTest, ReopeningALoadedBankReadsTheNewTable) {
  WriteFile(Path("a.bank"), BankBytes().VersionHeader({{"p", "a"}}).Entry("a.txt", "aaa").End());
  WriteFile(Path("b.bank"), BankBytes().Entry("b.txt", "bb").Entry("c.txt", "c").End());
  QFBank bank;
  ASSERT_TRUE(bank.OpenRange(Path("a.bank").c_str()));
  ASSERT_TRUE(bank.Load());
  ASSERT_TRUE(bank.OpenRange(Path("b.bank").c_str()));
  // Loading after a new open replaces the index and properties: "a.txt" and the "p" pair are gone.
  ASSERT_TRUE(bank.Load());
  EXPECT_EQ(bank.NFiles(), 2);
  EXPECT_EQ(bank.Find("a.txt"), nullptr);
  EXPECT_EQ(ReadEntry(bank, "b.txt"), "bb");
  EXPECT_EQ(bank.GetProperties().Size(), 0);
}

// Damage a tool must refuse: where the bytes end, and what the bank says.
TEST_F(QFBankTest, DamageIsToldApartFromAnIntactBank) {
  std::string whole = BankBytes().Entry("a.txt", "hello").Entry("b.txt", "world").End();
  // The two entries hold 10 data bytes, so tableEnd is where the data begins.
  size_t tableEnd = whole.size() - 10;
  struct Case {
    size_t keep;
    QFBank::Damage damage;
  } cases[] = {
      {whole.size(), QFBank::kIntact},
      {5, QFBank::kTableCut},               // inside the first name
      {8, QFBank::kTableCut},               // inside the first entry's fields
      {tableEnd - 3, QFBank::kTableCut},    // inside the terminating entry
      {tableEnd, QFBank::kDataShort},       // the table whole, no data
      {whole.size() - 1, QFBank::kDataShort},
  };
  for (const Case& c : cases) {
    QFBank bank;
    CaptureReports quiet;
    OpenMemory(bank, whole.substr(0, c.keep));
    // Load succeeds even with a cut table; the damage is only classified.
    ASSERT_TRUE(bank.Load());
    EXPECT_EQ(bank.GetDamage(), c.damage) << "kept " << c.keep << " bytes";
    // Only a whole table gives the expected size: table plus data sizes, equal to the intact
    // bank's length.
    if (c.damage != QFBank::kTableCut) {
      EXPECT_EQ(bank.GetExpectedSize(), QFileSize(whole.size()));
    }
  }
}

TEST_F(QFBankTest, PlainFileOverridesCanBeTurnedOff) {
  std::string cwd = Platform::CurrentFolder();
  ASSERT_TRUE(Platform::SetCurrentFolder(_dir.c_str()));
  ASSERT_TRUE(Platform::CreateFolders("gamedata"));
  WriteFile("gamedata/a.txt", "from disk");
  QFBank bank;
  CaptureReports quiet;
  // Switched off before opening, no plain file replaces an entry even where one exists under the
  // prefix.
  bank.SetPlainFileOverrides(false);
  OpenMemory(bank, BankBytes().VersionHeader({{"prefix", "gamedata"}}).Entry("a.txt", "from bank").End());
  ASSERT_TRUE(bank.Load());
  EXPECT_FALSE(bank.HasOverrides());
  EXPECT_EQ(ReadEntry(bank, "a.txt"), "from bank");
  ASSERT_TRUE(Platform::SetCurrentFolder(cwd.c_str()));
}
