/*
 * Covers the QStream layer: error texts and the mapping from system error codes, input streams
 * over memory, sub-windows and files, output streams to files and growing memory blocks, and the
 * line-counting preprocessed stream. Input streams read through chunks handed out by a file
 * buffer. Their end and fail flags depend on whether a read delivered anything and whether a seek
 * left the current chunk. File streams go through replaceable platform file functions. The last
 * tests swap those functions for failing ones and check that every failure shows up as Fail() with
 * a matching LSError.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "AllocationFaults.h"
#include "CaptureReports.h"
#include "FileFaults.h"
#include "El/QStream/FileServer.h"
#include "El/QStream/QStream.h"
#include "TempFolder.h"

TEST(LSError, Texts) {
  const char* expected[] = {"No error",        "No such file",       "Bad file (CRC, ...)", "Bad file structure",
                            "Unsupported format", "Version is too new", "Version is too old", "No such file",
                            "Access denied",   "Disk error",         "No entry"};
  CaptureReports reports;
  // Codes 0 through 10 each have their own text, and looking them up issues no report.
  for (int i = 0; i <= 10; ++i) EXPECT_STREQ(LSErrorText(i), expected[i]) << i;
  // Code 12 is a known code whose text is "Unknown error", so it is not reported.
  EXPECT_STREQ(LSErrorText(12), "Unknown error");
  EXPECT_TRUE(reports.lines.empty());
  // Codes outside the table fall back to the same text, but each one adds a report line.
  for (int bad : {11, 13, -1}) EXPECT_STREQ(LSErrorText(bad), "Unknown error");
  ASSERT_EQ(reports.lines.size(), 3u);
  EXPECT_NE(reports.lines[0].find(") : LSError\n"), std::string::npos);
}

// Several system codes fold into one LSError. Codes not listed in the mapping, 0 included, give
// LSUnknownError.
TEST(LSError, SystemErrorMapping) {
  struct { uint32_t system; LSError expected; } cases[] = {
      {2, LSFileNotFound}, {5, LSAccessDenied}, {19, LSAccessDenied}, {32, LSAccessDenied},
      {33, LSAccessDenied}, {65, LSAccessDenied}, {23, LSDiskError}, {29, LSDiskError},
      {30, LSDiskError}, {39, LSDiskFull}, {112, LSDiskFull}, {3, LSUnknownError}, {0, LSUnknownError},
  };
  for (auto& c : cases) EXPECT_EQ(LSErrorFromSystem(c.system), c.expected) << c.system;
}

TEST(QIStream, ShortReadSetsEndAndFail) {
  const char data[] = "0123456789";
  QIStrStream in(data, 10);
  char buf[16];
  in.SeekG(6);
  // Reading 10 bytes from position 6 of 10 delivers 4. A short read sets both the end flag and the
  // fail flag.
  EXPECT_EQ(in.Read(buf, 10), 4);
  EXPECT_TRUE(in.Eof());
  EXPECT_TRUE(in.Fail());
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(in.Read(buf, 10), 0);
  EXPECT_TRUE(in.Eof());
  EXPECT_TRUE(in.Fail());

  // Starting exactly at the end and delivering nothing sets only the end flag.
  QIStrStream fresh(data, 10);
  fresh.SeekG(10);
  EXPECT_EQ(fresh.Read(buf, 3), 0);
  EXPECT_TRUE(fresh.Eof());
  EXPECT_FALSE(fresh.Fail());  // nothing delivered: only the end flag
}

// The 200000-byte source is larger than one 64 KiB chunk, so a seek can leave the current chunk.
TEST(QIStream, SeekRules) {
  std::string bytes = RandomBytes(200000, 1);
  Ref<IFileBuffer> mem = new FileBufferFromMemory(bytes.data(), QFileSize(bytes.size()));
  QIStreamDataSource in(mem.GetRef());

  in.SeekG(500000);  // clamps to the size
  EXPECT_EQ(in.TellG(), 200000);
  EXPECT_EQ(in.Get(), -1);
  EXPECT_TRUE(in.Eof());

  // Position 10 lies outside the chunk that held the end, so the flags from the failed Get are
  // cleared.
  in.SeekG(10);  // outside the current chunk: flags cleared
  EXPECT_FALSE(in.Eof());
  EXPECT_EQ(in.Get(), (unsigned char)bytes[10]);

  // A memory stream's chunk is its whole block: after the end, seeking back
  // stays inside it and keeps the end flag.
  QIStrStream str(bytes.data(), QFileSize(bytes.size()));
  // Reading 32 bytes from 199990 hits the end after 10 bytes.
  str.SeekG(199990);
  char buf[32];
  EXPECT_EQ(str.Read(buf, 32), 10);
  EXPECT_TRUE(str.Eof());
  str.SeekG(199995);
  EXPECT_TRUE(str.Eof());
  EXPECT_EQ(str.Get(), (unsigned char)bytes[199995]);
  in.SeekG(199990);
  EXPECT_EQ(in.Read(buf, 32), 10);
  in.SeekG(5);  // outside: flags cleared
  EXPECT_FALSE(in.Eof());
  EXPECT_FALSE(in.Fail());

  // Origin 2 counts from the end: 200000 - 3 = 199997. Origin 1 counts from the current position:
  // 199997 - 7 = 199990. Rest() is the 10 bytes left.
  in.SeekG(-3, 2);
  EXPECT_EQ(in.TellG(), 199997);
  in.SeekG(-7, 1);
  EXPECT_EQ(in.TellG(), 199990);
  EXPECT_EQ(in.Rest(), 10);
}

TEST(QIStream, MemoryChunksAreAtMost64KiB) {
  std::string bytes = RandomBytes(150000, 2);
  FileBufferFromMemory mem(bytes.data(), QFileSize(bytes.size()));
  // A chunk starting at 1000 is capped at 65536 bytes. Near the end it is capped at what remains:
  // 150000 - 149000 = 1000. At the end it is empty.
  PosQIStreamBuffer c = mem.ReadBuffer(1000);
  EXPECT_EQ(c.start, 1000);
  EXPECT_EQ(c.len, 65536);
  EXPECT_EQ(mem.ReadBuffer(149000).len, 1000);
  EXPECT_EQ(mem.ReadBuffer(150000).len, 0);
  std::string copy(bytes.size(), '\0');
  // Read with an explicit start copies the whole block in one call, regardless of the 64 KiB chunk
  // limit.
  EXPECT_EQ(mem.Read(copy.data(), 0, QFileSize(copy.size())), QFileSize(bytes.size()));
  EXPECT_EQ(copy, bytes);
}

TEST(FileBufferSub, ClampsAndReadsItsWindow) {
  std::string bytes = RandomBytes(100, 3);
  Ref<IFileBuffer> parent = new FileBufferFromMemory(bytes.data(), 100);
  // Each case is {start, length, expected size} over a 100-byte parent. A window running past the
  // end is cut to 10 bytes. A start beyond the end gives an empty window.
  struct { QFileSize start, length, size; } cases[] = {{90, 50, 10}, {150, 5, 0}, {0, 100, 100}, {30, 20, 20}};
  for (auto& c : cases) {
    Ref<IFileBuffer> sub = new FileBufferSub(parent.GetRef(), c.start, c.length);
    EXPECT_EQ(sub->GetSize(), c.size);
    QIStreamDataSource in(sub.GetRef());
    std::string got(size_t(c.size) + 5, '\0');
    EXPECT_EQ(in.Read(got.data(), QFileSize(got.size())), c.size);
    got.resize(size_t(c.size));
    // The expected bytes start at the start clamped to 100, so the out-of-range case compares two
    // empty strings.
    EXPECT_EQ(got, bytes.substr(size_t(std::min<QFileSize>(c.start, 100)), size_t(c.size)));
  }
}

// Each case lists, for each ReadLine call, its result and the text it leaves.
TEST(QIStream, ReadLineEnds) {
  struct Case {
    std::string input;
    int size;
    std::vector<std::pair<bool, std::string>> lines;
  } cases[] = {
      {"ab\r\rc", 64, {{true, "ab"}, {true, ""}, {false, "c"}}},
      {"one\r\ntwo\nthree", 64, {{true, "one"}, {true, "two"}, {false, "three"}}},
      {"toolongline\nx\n", 5, {{true, "tool"}, {true, "x"}, {false, ""}}},
      {"end\r", 64, {{true, "end"}, {false, ""}}},
  };
  // A lone CR ends a line, so "\r\r" gives one empty line. CR LF counts as one line end. A last
  // line without an end returns false but still delivers its text. With size 5, only 4 characters
  // plus the NUL fit, and the rest of that line is dropped.
  for (auto& c : cases) {
    QIStrStream in(c.input.data(), QFileSize(c.input.size()));
    for (auto& [ok, text] : c.lines) {
      char buf[64];
      EXPECT_EQ(in.ReadLine(buf, c.size), ok) << c.input;
      EXPECT_EQ(std::string(buf), text) << c.input;
    }
    EXPECT_TRUE(in.Eof()) << c.input;
  }
}

// Each test gets a temporary folder. Path() names files inside it.
class QFStreamTest : public TempFolderTest {};

TEST_F(QFStreamTest, ReadsFilesPageByPage) {
  std::string bytes = RandomBytes(3 * 4096 + 17, 4);
  WriteFile(Path("a.bin"), bytes);
  QIFStream in;
  in.Open(Path("a.bin").c_str());
  ASSERT_FALSE(in.Fail());
  EXPECT_EQ(in.GetError(), LSOK);
  EXPECT_EQ(in.GetDataSize(), QFileSize(bytes.size()));
  std::string got;
  char buf[1000];
  // Step sizes follow 1, 4, 13, 40, 121, 364, 96 and so on, always below 1000. This makes reads
  // cross the 4096-byte page boundaries at varied offsets. The first short read marks the end.
  for (int step = 1;; step = step * 3 % 997 + 1) {
    QFileSize n = in.Read(buf, step);
    got.append(buf, size_t(n));
    if (n < step) break;
  }
  EXPECT_EQ(got, bytes);

  QIFStream window;
  // Opening a window of 300 bytes at offset 4000 limits both the data size and reads. A Get past
  // the window returns -1.
  window.Open(Path("a.bin").c_str(), 4000, 300);
  EXPECT_EQ(window.GetDataSize(), 300);
  std::string part(300, '\0');
  EXPECT_EQ(window.Read(part.data(), 300), 300);
  EXPECT_EQ(part, bytes.substr(4000, 300));
  EXPECT_EQ(window.Get(), -1);

  // A clone continues from the same place with its own position.
  in.SeekG(5000);
  // The clone and the original each read byte 5000 next, so moving one does not move the other.
  auto clone = in.Clone();
  EXPECT_EQ(clone->TellG(), 5000);
  EXPECT_EQ(clone->Get(), (unsigned char)bytes[5000]);
  EXPECT_EQ(in.Get(), (unsigned char)bytes[5000]);
}

// A missing file leaves the stream failed with LSUnknownError. Reads return nothing, and the
// static helpers report no file and size 0.
TEST_F(QFStreamTest, MissingFileFailsQuietly) {
  QIFStream in;
  in.Open(Path("missing.bin").c_str());
  EXPECT_TRUE(in.Fail());
  EXPECT_EQ(in.GetError(), LSUnknownError);
  EXPECT_EQ(in.Get(), -1);
  char buf[4];
  EXPECT_EQ(in.Read(buf, 4), 0);
  EXPECT_FALSE(QIFileFunctions::FileExists(Path("missing.bin").c_str()));
  EXPECT_EQ(QIFileFunctions::GetFileSize(Path("missing.bin").c_str()), 0);
}

TEST_F(QFStreamTest, FileServerBasics) {
  WriteFile(Path("t.txt"), "hello");
  QIFileServerFunctions* server = GFileServerFunctions();
  EXPECT_TRUE(QIFileFunctions::FileExists(Path("t.txt").c_str()));
  EXPECT_EQ(QIFileFunctions::GetFileSize(Path("t.txt").c_str()), 5);
  Platform::FileHandle h = server->OpenReadHandle(Path("t.txt").c_str());
  ASSERT_TRUE(server->IsValidHandle(h));
  EXPECT_GT(server->GetTimestamp(h), 1600000000);  // after 2020
  EXPECT_EQ(server->PageSize(), 4096);
  // The handle name is the handle value in hex after "Handle ".
  EXPECT_EQ(server->HandleName(h), RString::Format("Handle %x", unsigned(h)));
  server->CloseReadHandle(h);
  // 0 and -1 are both treated as invalid handles.
  EXPECT_FALSE(server->IsValidHandle(0));
  EXPECT_FALSE(server->IsValidHandle(-1));
}

// The 200000 bytes are written in 7777-byte pieces, so buffered writes are flushed many times
// before the seek back.
TEST_F(QFStreamTest, WritesSeeksAndAppends) {
  std::string big = RandomBytes(200000, 5);
  {
    QOFStream out(Path("out.bin").c_str());
    ASSERT_FALSE(out.Fail());
    out.Write("HEAD", 4);
    for (size_t i = 0; i < big.size(); i += 7777) out.Write(big.data() + i, QFileSize(std::min<size_t>(7777, big.size() - i)));
    EXPECT_EQ(out.TellP(), QFileSize(4 + big.size()));
    // "EA" overwrites the same two bytes already at positions 1 and 2. The file still reads
    // "HEAD", which shows the seek landed exactly.
    out.SeekP(1);  // flushed long ago: the file position moves
    out.Write("EA", 2);
    out.SeekP(4 + QFileSize(big.size()));
    out.Put('!');
    out.Close();
    EXPECT_FALSE(out.Fail());
  }
  EXPECT_EQ(ReadFile(Path("out.bin")), "HEAD" + big + "!");

  // Opening for append puts the write position at the existing size: 4 + 200000 + 1.
  QOFStream app;
  app.OpenAppend(Path("out.bin").c_str());
  EXPECT_EQ(app.TellP(), QFileSize(5 + big.size()));
  app.Write("tail", 4);
  app.Close();
  EXPECT_EQ(ReadFile(Path("out.bin")), "HEAD" + big + "!tail");

  // Creating a file in a folder that does not exist fails at construction, with an error other
  // than LSOK.
  QOFStream bad(Path("no/such/folder/x.bin").c_str());
  EXPECT_TRUE(bad.Fail());
  EXPECT_NE(bad.GetError(), LSOK);
}

TEST(QOStrStream, GrowsAndFeedsAnInputStream) {
  QOStrStream out;
  std::string big = RandomBytes(300000, 6);
  out.Write(big.data(), 1000);
  out.Write(big.data() + 1000, QFileSize(big.size() - 1000));
  EXPECT_EQ(out.PCount(), QFileSize(big.size()));
  // The capacity starts at 65536 and doubles to 131072, 262144 and then 524288, the first size
  // that covers 300000 bytes.
  EXPECT_EQ(out.GetBuffer()->GetSize(), 524288u);  // 64 KiB doubled until it covers
  // Overwriting inside the written range does not change PCount.
  out.SeekP(2);
  out.Write("xy", 2);
  EXPECT_EQ(out.PCount(), QFileSize(big.size()));
  big[2] = 'x';
  big[3] = 'y';

  QIStrStream in;
  in.Init(out);
  std::string got(big.size(), '\0');
  EXPECT_EQ(in.Read(got.data(), QFileSize(got.size())), QFileSize(big.size()));
  EXPECT_EQ(got, big);
}

// PCount counts only bytes actually written. Seeking alone moves TellP but not the length.
TEST(QOStrStream, SeekingPastTheEndWritesNothing) {
  QOStrStream out;
  out.Write("abc", 3);
  out.SeekP(10);
  EXPECT_EQ(out.PCount(), 3);  // no write, no length
  EXPECT_EQ(out.TellP(), 10);
  out.SeekP(1);
  out.Put('B');
  EXPECT_EQ(out.PCount(), 3);
  EXPECT_EQ(std::string(out.Str(), 3), "aBc");

  // A write after the gap fills it with zeros, even over old bytes.
  out.Rewind();
  // Rewind lets old bytes stay in the block. A later write past a gap still zeroes the gap, so
  // bytes 1 to 5 read as zeros rather than "ld by".
  out.Write("old bytes", 9);
  out.Rewind();
  out.Write("n", 1);
  out.SeekP(6);
  out.Write("w", 1);
  EXPECT_EQ(out.PCount(), 7);
  EXPECT_EQ(std::string(out.Str(), 7), std::string("n\0\0\0\0\0w", 7));

  // Past the block's capacity: room is made, the length still waits for a write.
  out.SeekP(200000);
  EXPECT_EQ(out.PCount(), 7);
  out.Put('z');
  EXPECT_EQ(out.PCount(), 200001);
  EXPECT_EQ(out.Str()[199999], 0);
}

// The wrapped stream is moved in, and the file name is used for source positions.
TEST(QIPreprocessedStream, HandsOutLinesAndCountsThem) {
  static const char text[] = "first\nsecond\n\nlast";
  auto inner = std::make_unique<QIStrStream>(text, QFileSize(sizeof text - 1));
  QIPreprocessedStream in(std::move(inner), "cfg.txt");
  RString file;
  int line = 0;
  std::vector<int> linesAtStart;
  std::string all;
  char buf[64];
  while (true) {
    // After each ReadLine, the position gives the number of the line just handed out. The final
    // call returns false with "last" still delivered.
    bool ok = in.ReadLine(buf, sizeof buf);
    in.GetSourcePosition(file, line);
    linesAtStart.push_back(line);
    all += buf;
    all += '|';
    if (!ok) break;
  }
  EXPECT_EQ(all, "first|second||last|");
  EXPECT_EQ(linesAtStart, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_STREQ(file, "cfg.txt");

  // Chunks end after each newline; only the end of the last chunk may be asked for.
  auto again = std::make_unique<QIStrStream>(text, QFileSize(sizeof text - 1));
  QIPreprocessedStream raw(std::move(again));
  // The first chunk is "first\n" (6 bytes). Asking for offset 0 again gives nothing. Asking for 6
  // gives "second\n" (7 bytes).
  EXPECT_EQ(raw.ReadBuffer(0).len, 6);
  EXPECT_EQ(raw.ReadBuffer(0).len, 0);  // not front to back
  EXPECT_EQ(raw.ReadBuffer(6).len, 7);
  raw.SetSourcePosition("other", 40);
  raw.GetSourcePosition(file, line);
  EXPECT_EQ(line, 40);

  // Cloning this stream type issues a "Not tested" report.
  CaptureReports reports;
  auto clone = in.Clone();
  EXPECT_TRUE(reports.Contains(") : Not tested"));
}

// ---- injected I/O faults ---------------------------------------------------

namespace {
// Starts from a copy of the system file functions with some entries replaced. It is installed
// while an InjectFaults object lives.
Platform::FileFunctions gFaulty;
// The number of ReadAt calls that still go through to the system before every later call fails.
int gReadsBeforeFailure = 0;

int64_t FailingReadAt(Platform::FileHandle h, void* dst, size_t size, uint64_t pos) {
  // The counter is decremented on every call, so after it reaches 0 all reads fail with the
  // read-fault error.
  if (gReadsBeforeFailure-- > 0) return Platform::SystemFileFunctions().ReadAt(h, dst, size, pos);
  Platform::SetLastError(Platform::ErrReadFault);
  return -1;
}
// Every write fails with the disk-full error and writes nothing.
int64_t FullDiskWrite(Platform::FileHandle, const void*, size_t) {
  Platform::SetLastError(Platform::ErrDiskFull);
  return -1;
}
// The handle is really closed, so the bytes already written stay in the file, but the close is
// reported as failed.
bool FailingClose(Platform::FileHandle h) {
  Platform::SystemFileFunctions().Close(h);
  Platform::SetLastError(Platform::ErrWriteFault);
  return false;
}

// The constructor edits the global copy and installs it. The destructor calls
// SetFileFunctions(nullptr), so each injection lasts only for one scope.
class InjectFaults {
 public:
  explicit InjectFaults(void (*edit)(Platform::FileFunctions&)) {
    gFaulty = Platform::SystemFileFunctions();
    edit(gFaulty);
    Platform::SetFileFunctions(&gFaulty);
  }
  ~InjectFaults() { Platform::SetFileFunctions(nullptr); }
};
}  // namespace

TEST_F(QFStreamTest, InjectedFaultsSurfaceAsFailAndError) {
  std::string bytes = RandomBytes(10000, 7);
  WriteFile(Path("r.bin"), bytes);

  {  // a read fails after the first page: what was read is delivered, then fail + disk error
    // Only ReadAt is replaced, so opening still succeeds.
    InjectFaults faults([](Platform::FileFunctions& f) { f.ReadAt = FailingReadAt; });
    gReadsBeforeFailure = 1;
    QIFStream in;
    in.Open(Path("r.bin").c_str());
    std::string got(bytes.size(), '\0');
    // One page of 4096 bytes is read before the failure, and it is still delivered. The rest of
    // the request fails.
    EXPECT_EQ(in.Read(got.data(), QFileSize(got.size())), 4096);
    EXPECT_TRUE(in.Fail());
    EXPECT_EQ(in.GetError(), LSDiskError);

    // With no successful read, even the first Get fails. It returns -1 with the fail flag and
    // LSDiskError, not just an end flag.
    gReadsBeforeFailure = 0;
    QIFStream first;
    first.Open(Path("r.bin").c_str());
    EXPECT_EQ(first.Get(), -1);
    EXPECT_TRUE(first.Fail());  // a failed read is never a clean end
    EXPECT_EQ(first.GetError(), LSDiskError);
  }
  {  // writes fail: the first error is kept, the file is not written
    // Open is untouched, so the stream starts fine. The first failed write decides the error, and
    // later failures do not overwrite it.
    InjectFaults faults([](Platform::FileFunctions& f) { f.Write = FullDiskWrite; });
    QOFStream out(Path("w.bin").c_str());
    ASSERT_FALSE(out.Fail());
    out.Write(bytes.data(), QFileSize(bytes.size()));
    out.Close();
    EXPECT_TRUE(out.Fail());
    EXPECT_EQ(out.GetError(), LSDiskFull);
  }
  {  // closing fails
    // The close fails after a real close, which maps to LSDiskError while the data reaches the
    // file.
    InjectFaults faults([](Platform::FileFunctions& f) { f.Close = FailingClose; });
    QOFStream out(Path("c.bin").c_str());
    out.Write("abc", 3);
    out.Close();
    EXPECT_TRUE(out.Fail());
    EXPECT_EQ(out.GetError(), LSDiskError);
  }
  EXPECT_EQ(ReadFile(Path("c.bin")), "abc");
}

// Output streams under a fault at every file call and every allocation: a
// stream that does not fail wrote every byte.
TEST_F(QFStreamTest, OutputStreamsNeverLoseBytesSilently) {
  // Three buffer sizes plus 1234 bytes force several full-buffer flushes and a partial last one.
  const std::string data = RandomBytes(3 * QOStream::kBufferSize + 1234, 9);
  const std::string path = Path("out.bin");
  // Writes in 7000-byte pieces, which do not line up with the buffer size.
  auto writeAll = [&](QOStream& out) {
    for (size_t at = 0; at < data.size(); at += 7000)
      out.Write(data.data() + at, QFileSize(std::min<size_t>(7000, data.size() - at)));
  };
  bool failed = false;
  auto toFile = [&] {
    QOFStream out(path.c_str());
    writeAll(out);
    out.Close();
    failed = out.Fail();
  };
  // A run that did not fail must have written every byte. A run without an injected fault must not
  // fail at all.
  auto fileHoldsAll = [&](bool injected) {
    if (!failed) {
      EXPECT_EQ(ReadFile(path), data);
    }
    if (!injected) {
      EXPECT_FALSE(failed);
    }
  };
  // Deletes the output before each run so that leftover bytes cannot pass the check.
  auto clear = [&] { Platform::DeleteFile(path.c_str()); };
  CaptureReports quiet;
  // Sweeps are run both with faults that persist and with faults that happen once.
  for (bool persistent : {true, false}) {
    EXPECT_GT(faults::SweepFileFaults(clear, toFile, fileHoldsAll, persistent), 4);
  }
  EXPECT_GT(faults::SweepAllocationFaults(clear, toFile, fileHoldsAll), 1);

  std::string kept;
  auto toMemory = [&] {
    QOStrStream out;
    writeAll(out);
    failed = out.Fail();
    // A failed memory stream counts as having kept nothing. Str() is checked first, since the
    // block may not exist when allocation failed.
    kept.assign(out.Str() ? out.Str() : "", failed ? 0 : size_t(out.PCount()));
  };
  EXPECT_GT(faults::SweepAllocationFaults([] {}, toMemory,
                                          [&](bool injected) {
                                            if (!failed) {
                                              EXPECT_EQ(kept, data);
                                            }
                                            if (!injected) {
                                              EXPECT_FALSE(failed);
                                            }
                                          }),
            1);
}
