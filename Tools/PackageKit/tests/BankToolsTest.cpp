/*
 * Tests the package tools' bank code against the engine's readers. LzssEncoder output is decoded
 * by SSCompress, and the piecewise LzssStreamEncoder must give the same bytes as one Encode call.
 * Banks from BankWriter are opened with QFBank, from memory or from a file range. BankExtractor is
 * checked for the names it refuses and for where it writes. Disk-full failures are injected
 * through a replaced platform file-function table, so that errors and leftovers can be seen for
 * every failing write.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

// Appends one byte after the encoded stream and checks that the decoder stops just before it.
// "<failed>" and "<position>" make a failing decode, or a read past or short of the end, differ
// from any real output.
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

// Reads the whole buffer and keeps only what Read returned, so a short read shows as a shorter
// string; "<null>" marks an entry the bank did not find.
std::string Contents(IFileBuffer* buffer) {
  if (!buffer) return "<null>";
  std::string out(size_t(buffer->GetSize()), '\0');
  out.resize(size_t(buffer->Read(out.data(), 0, buffer->GetSize())));
  return out;
}

}  // namespace

TEST(LzssEncoder, RoundTrips) {
  // Edge sizes (empty, one to three bytes), long runs of one byte, word text, and random bytes
  // that do not compress.
  std::vector<std::string> inputs = {"", "a", "ab", "abc", std::string(100, ' '), std::string(5000, 'x'),
                                     std::string(20000, '\0'), WordText(100000, 1), RandomBytes(70000, 2)};
  std::string periodic;
  // The literal has 36 characters, so index 36 is its terminating NUL: the text repeats every 37
  // bytes.
  for (int i = 0; i < 3000; ++i) periodic += "0123456789abcdefghijklmnopqrstuvwxyz"[i % 37];
  inputs.push_back(periodic);
  std::string mixed = WordText(30000, 3) + RandomBytes(5000, 4) + WordText(30000, 3);
  inputs.push_back(mixed);
  // EXPECT_TRUE on == keeps gtest from printing inputs of many kilobytes when they differ.
  for (size_t i = 0; i < inputs.size(); ++i) EXPECT_TRUE(RoundTrip(inputs[i]) == inputs[i]) << "input " << i;
}

TEST(LzssEncoder, CompressesWell) {
  size_t packed = 0;
  std::string text = WordText(1 << 20, 5);
  ASSERT_EQ(RoundTrip(text, &packed), text);
  // 1 MiB of word text must pack to under a quarter of its size.
  EXPECT_LT(packed, text.size() / 4) << packed;
  // Leading spaces come from the preset window: one match for 18 of them.
  ASSERT_EQ(RoundTrip(std::string(18, ' '), &packed), std::string(18, ' '));
  // One flag byte and a two-byte match, plus four bytes that follow them.
  EXPECT_EQ(packed, 1u + 2u + 4u);
  // Random data grows by at most one flag byte per eight bytes.
  std::string noise = RandomBytes(80000, 6);
  ASSERT_EQ(RoundTrip(noise, &packed), noise);
  // For 80000 bytes the bound is 80000 + 10000 + 5 = 90005.
  EXPECT_LE(packed, noise.size() + noise.size() / 8 + 5);
}

// Pieces of any size give the bytes the whole input gives, also after the
// kept text has moved on many times.
TEST(LzssEncoder, PiecesGiveTheSameBytes) {
  // More than 1.3 MB, with a random stretch between two texts.
  std::string data = WordText(1300000, 7) + RandomBytes(50000, 8) + WordText(100000, 9);
  ASSERT_TRUE(RoundTrip(data) == data);
  std::vector<unsigned char> whole;
  LzssEncoder().Encode(data.data(), data.size(), whole);
  // Piece sizes of single bytes, an odd size, a round size and one of about a megabyte.
  for (size_t piece : {size_t(1), size_t(17), size_t(4096), size_t(1000003)}) {
    PackageKit::LzssStreamEncoder e;
    std::vector<unsigned char> out;
    for (size_t at = 0; at < data.size(); at += piece) {
      e.Write(data.data() + at, std::min(piece, data.size() - at));
      // After each Write only the first Ready() bytes of Output() are copied and dropped; whatever
      // else Output() holds stays there until Finish() and the copy of all of Output() after it.
      out.insert(out.end(), e.Output().begin(), e.Output().begin() + long(e.Ready()));
      e.Drop(e.Ready());
    }
    e.Finish();
    out.insert(out.end(), e.Output().begin(), e.Output().end());
    EXPECT_TRUE(out == whole) << "pieces of " << piece;
    // TotalOut() counts the dropped bytes as well, so it equals the size of the one-call output.
    EXPECT_EQ(e.TotalOut(), whole.size());
  }
}

TEST(BankWriter, MemoryBanksReadBack) {
  // The same bank is written once stored and once with compression.
  for (bool compress : {false, true}) {
    BankWriter w;
    w.SetCompress(compress);
    // Given without a trailing separator; GetPrefix() returns it with one added.
    w.SetPrefix("game\\data");
    w.AddProperty("version", "1.0");
    // The third argument is the entry's time, checked for "empty" below.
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
    // Found under "readme.txt" although added as "Readme.txt".
    EXPECT_EQ(Contents(bank.Read("readme.txt").GetRef()), WordText(10000, 7));
    EXPECT_EQ(Contents(bank.Read("bin\\noise.bin").GetRef()), RandomBytes(3000, 8));
    EXPECT_EQ(Contents(bank.Read("empty").GetRef()), "");
    EXPECT_EQ(bank.Find("readme.txt")->compressedMagic, compress ? QFBank::kMethodLzss : 0u);
    // Random bytes stay stored even with compression on.
    EXPECT_EQ(bank.Find("bin\\noise.bin")->compressedMagic, 0u);  // LZSS would not make it smaller
    EXPECT_EQ(bank.Find("empty")->time, 300u);
    EXPECT_EQ(bytes.size() > 21, true);
  }
}

// Without a prefix or properties the bank begins directly with the first entry's name, and its
// single data byte "x" comes last.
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
  // The name limit lies between 1022 and 1023 characters; an empty name is refused as well.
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
  // Refused: absolute and drive paths, parent steps, segments of dots or ending in a space or dot,
  // a colon, empty or separator-only names, device names with or without extension, and control
  // bytes.
  for (const char* bad : {"\\etc\\passwd", "/etc/passwd", "c:\\x", "C:x", "..\\x", "a\\..\\..\\x", "a/../x", "..",
                          "a\\.. \\x", "a\\...\\x", "x:stream", "", "\\", ".\\.", "con", "dir\\nul.txt", "a\x01"}) {
    EXPECT_NE(UnsafeEntryName(bad), nullptr) << bad;
  }
  // Accepted: dots inside a name, a leading ".\" step, "/" between parts, and names that only
  // begin like a device name.
  for (const char* good : {"a", "a\\b\\c.txt", "a/b", ".\\a", "a..b", "..a", "a\\.x", "console.txt", "com.txt"})
    EXPECT_EQ(UnsafeEntryName(good), nullptr) << good;
}

class BankExtractorTest : public TempFolderTest {};

TEST_F(BankExtractorTest, WritesUnderTheFolderOnly) {
  BankWriter w;
  w.AddData("Sub\\File.txt", "content", 0);
  // BankWriter stores the ".." name; only the extractor refuses it.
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
  // Looked up in lower case, but written with the case the entry was added under.
  EXPECT_TRUE(x.Extract(*bank.Find("sub\\file.txt"), &error)) << error;
  EXPECT_EQ(ReadFile(out + Platform::Separator() + "Sub" + Platform::Separator() + "File.txt"), "content");
  EXPECT_FALSE(x.Extract(*bank.Find("..\\escape.txt"), &error));
  EXPECT_NE(error.find(".."), std::string::npos);
  // Path("escape.txt") is the folder that holds "out", which is where the ".." name would have
  // led.
  EXPECT_FALSE(Platform::FileExists(Path("escape.txt").c_str()));
  EXPECT_TRUE(x.Extract(*bank.Find("top.txt"), &error));
  EXPECT_EQ(ReadFile(out + Platform::Separator() + "top.txt"), "top");
}

TEST_F(BankExtractorTest, FileBanksCopyByteRanges) {
  BankWriter w;
  // 3 MiB from a file on disk, next to a one-byte entry, in a bank written to disk and opened as a
  // file range.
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

namespace {
// A file-function table whose writes and copies fail, from the Nth on, as a
// full volume does.
Platform::FileFunctions gFullDisk;
// Counted down by every write and copy; atomic because the writer may call from several threads.
// Post-decrement lets exactly the first N calls through.
std::atomic<int> gWritesLeft{0};
int64_t FullDiskWrite(Platform::FileHandle h, const void* src, size_t size) {
  if (gWritesLeft-- > 0) return Platform::SystemFileFunctions().Write(h, src, size);
  // ErrDiskFull gives the reason text "No space left on device" that the tests expect.
  Platform::SetLastError(Platform::ErrDiskFull);
  return -1;
}
int64_t FullDiskCopy(Platform::FileHandle from, uint64_t pos, Platform::FileHandle to, uint64_t size) {
  if (gWritesLeft-- > 0) return Platform::SystemFileFunctions().CopyRange(from, pos, to, size);
  Platform::SetLastError(Platform::ErrDiskFull);
  return -1;
}
// Installs the failing table for as long as the object lives; the destructor passes nullptr to
// SetFileFunctions.
struct FullDiskAfter {
  explicit FullDiskAfter(int writes) {
    gWritesLeft = writes;
    // Starts from a copy of the system table, so every other function stays the real one.
    gFullDisk = Platform::SystemFileFunctions();
    gFullDisk.Write = FullDiskWrite;
    gFullDisk.CopyRange = FullDiskCopy;
    Platform::SetFileFunctions(&gFullDisk);
  }
  ~FullDiskAfter() { Platform::SetFileFunctions(nullptr); }
};
}  // namespace

// Whichever write fails, the bank is blamed with the system's reason and
// nothing is left behind; the inputs are never blamed.
TEST_F(BankExtractorTest, AFullDiskIsBlamedOnTheBank) {
  WriteFile(Path("text.txt"), WordText(300000, 1));
  WriteFile(Path("noise.bin"), RandomBytes(200000, 2));
  for (bool compress : {false, true}) {
    bool succeeded = false;
    // n is the number of writes allowed before the fault. It rises until a whole bank gets
    // written, so a failure is tried at each write in turn, with at most 40 attempts.
    for (int n = 0; n < 40 && !succeeded; ++n) {
      BankWriter w;
      w.SetCompress(compress);
      w.AddFile("text.txt", Path("text.txt"), 0);
      w.AddFile("noise.bin", Path("noise.bin"), 0);
      w.AddData("small", "small", 0);
      std::string error;
      {
        // The scope ends the fault before the folder is listed.
        FullDiskAfter full(n);
        succeeded = w.Write(Path("out.bank"), &error);
      }
      if (succeeded) break;
      EXPECT_EQ(error, Path("out.bank") + ": cannot write: No space left on device") << "write " << n;
      std::vector<std::string> names;
      ASSERT_TRUE(Platform::ListFolder(_dir.c_str(), &names));
      // Only text.txt and noise.bin may remain: neither out.bank nor any other file the writer
      // made.
      EXPECT_EQ(names.size(), 2u) << "write " << n << ": something was left behind";
    }
    EXPECT_TRUE(succeeded) << "compress " << compress;
    // Removed so the compressed pass starts from the same two files.
    Platform::DeleteFile(Path("out.bank").c_str());
  }
}

// Entries are compressed ahead on several threads in batches, a large one
// as it is written: the bank must be the one a single thread writes.
TEST_F(BankExtractorTest, EveryThreadCountWritesTheSameBank) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 30; ++i) {
    // Every fourth entry is random and stays stored, which "dir\e3" checks below. The text sizes
    // i*i*1500 % 400000 vary, and both kinds are empty for i 0.
    std::string bytes = i % 4 == 3 ? RandomBytes(size_t(i * 3000), i) : WordText(size_t(i * i * 1500 % 400000), i);
    entries.push_back({"dir\\e" + std::to_string(i), bytes});
  }
  // Larger than kPackedInMemory by 12345 bytes, so it is compressed as it is written.
  entries.push_back({"large", WordText(size_t(BankWriter::kPackedInMemory) + 12345, 99)});
  entries.push_back({"after", WordText(70000, 100)});
  for (size_t i = 0; i < entries.size(); ++i) WriteFile(Path(("f" + std::to_string(i)).c_str()), entries[i].second);
  std::string reference;
  // The one-thread bank is the reference and the only one read back; 3 threads and 0 (the default)
  // must give it byte for byte.
  for (unsigned threads : {1u, 3u, 0u}) {
    SCOPED_TRACE(threads);
    BankWriter w;
    w.SetCompress(true);
    w.SetThreads(threads);
    // Files and in-memory entries both.
    for (size_t i = 0; i < entries.size(); ++i) {
      // Odd entries come from memory, even ones from files.
      if (i % 2) w.AddData(entries[i].first, entries[i].second, uint32_t(i));
      else w.AddFile(entries[i].first, Path(("f" + std::to_string(i)).c_str()), uint32_t(i));
    }
    std::string error;
    ASSERT_TRUE(w.Write(Path("out.bank"), &error)) << error;
    std::string bytes = ReadFile(Path("out.bank"));
    if (!reference.empty()) {
      EXPECT_TRUE(reference == bytes);
      continue;
    }
    reference = bytes;
    QFBank bank;
    ASSERT_TRUE(bank.OpenRange(Path("out.bank").c_str()));
    ASSERT_TRUE(bank.Load());
    for (const auto& [name, content] : entries) EXPECT_TRUE(Contents(bank.Read(name.c_str()).GetRef()) == content) << name;
    EXPECT_EQ(bank.Find("large")->compressedMagic, QFBank::kMethodLzss);
    EXPECT_EQ(bank.Find("dir\\e3")->compressedMagic, 0u);
  }
}

// The first failed write stops the extraction: one error with the reason,
// the rest skipped, each written file with its entry's time.
TEST_F(BankExtractorTest, StopsAtTheFirstWriteFailure) {
  BankWriter w;
  // Distinct times, each compared with the extracted file's mtime.
  for (int i = 0; i < 6; ++i) w.AddData("f" + std::to_string(i), std::string(1000, char('a' + i)), 1000000000 + i);
  std::string error;
  ASSERT_TRUE(w.Write(Path("b.bank"), &error)) << error;
  QFBank bank;
  ASSERT_TRUE(bank.OpenRange(Path("b.bank").c_str()));
  ASSERT_TRUE(bank.Load());
  std::vector<const FileInfo*> entries;
  for (int i = 0; i < 6; ++i) entries.push_back(bank.Find(("f" + std::to_string(i)).c_str()));
  std::string out = Path("x");
  ASSERT_TRUE(Platform::CreateFolders(out.c_str()));
  BankExtractor x(bank, out);
  std::vector<BankExtractor::Job> jobs;
  {
    // Two writes are allowed; the expected counts below assume one write per 1000-byte file.
    FullDiskAfter full(2);
    jobs = x.ExtractAll(entries);
  }
  int written = 0, failed = 0, skipped = 0;
  for (const BankExtractor::Job& job : jobs) {
    if (job.error.empty()) {
      ++written;
      Platform::FileInfo info;
      ASSERT_TRUE(Platform::GetFileInfo(job.target.c_str(), &info));
      EXPECT_EQ(info.mtime, int64_t(job.info->time));
    } else if (job.skipped) {
      ++skipped;
    } else {
      ++failed;
      EXPECT_NE(job.error.find("No space left on device"), std::string::npos) << job.error;
    }
  }
  EXPECT_EQ(written, 2);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(skipped, 3);
}
