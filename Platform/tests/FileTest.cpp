/*
 * Exercises the platform file layer through its swappable function table: Files() returns the
 * table in force, SetFileFunctions installs a replacement, and passing nullptr puts the system
 * table back, which lets a test make single entries fail. Each FileTest gets a private temporary
 * folder in SetUp, and TearDown removes it after resetting the table, so an injected fault cannot
 * reach the cleanup or a later test. WriteAll and ReadAll go through the same table, so they see
 * whatever faults are installed. The tests cover offset reads, sharing rules, error codes, atomic
 * replacement, folder trees, separators, relative paths and program detection.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "Platform/File.h"

using namespace Platform;

namespace {

// Every test works in a fresh folder of its own, removed afterwards.
class FileTest : public ::testing::Test {
 protected:
  // ASSERT in SetUp ends the test before the body runs; if the folder could not be made, _dir
  // stays empty and TearDown skips the removal.
  void SetUp() override {
    _dir = MakeTempFolder("gk-platform-");
    ASSERT_FALSE(_dir.empty()) << "error " << LastError();
    ASSERT_TRUE(FolderExists(_dir.c_str()));
  }

  void TearDown() override {
    SetFileFunctions(nullptr);  // a failed test must not leave a faulty table in force
    // An empty _dir means SetUp failed before a folder existed, so there is nothing to remove or
    // check.
    if (_dir.empty()) return;
    EXPECT_TRUE(RemoveTree(_dir.c_str())) << "error " << LastError();
    EXPECT_FALSE(FolderExists(_dir.c_str()));
  }

  // Names passed in may carry either slash, and several tests rely on the library accepting both
  // after the native separator is joined on.
  std::string Path(const std::string& name) const { return _dir + Separator() + name; }

  // A failed listing is recorded as a test failure, but the vector is still returned;
  // CreateListAndRemoveTree shows ListFolder leaves it empty in that case.
  std::vector<std::string> List(const std::string& folder) const {
    std::vector<std::string> names;
    EXPECT_TRUE(ListFolder(folder.c_str(), &names)) << folder << ": error " << LastError();
    return names;
  }

  std::string _dir;
};

// Close runs even after a short write so the handle is never left open; the result is true only
// when every byte was written and the close succeeded. With append false the file is truncated
// first, as AppendKeepsAndTruncateDrops checks.
bool WriteAll(const std::string& path, const std::string& data, bool append = false) {
  FileHandle h = Files().OpenWrite(path.c_str(), append);
  if (!IsValid(h)) return false;
  bool ok = Files().Write(h, data.data(), data.size()) == int64_t(data.size());
  return Files().Close(h) && ok;
}

// Reads in small steps so the sequential position is exercised.
std::string ReadAll(const std::string& path) {
  // Failures come back as marker strings rather than test failures, so a comparison against
  // expected text shows the cause in its message.
  FileHandle h = Files().OpenRead(path.c_str());
  if (!IsValid(h)) return "<cannot open>";
  std::string out;
  // Seven bytes per call means a 1000-byte file takes 143 reads (142 of 7 and one of 6) before a
  // read returns 0.
  char buf[7];
  int64_t n;
  while ((n = Files().Read(h, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  Files().Close(h);
  // n holds the last Read result: 0 means the end was reached, a negative value means the read
  // failed partway.
  return n < 0 ? "<read error>" : out;
}

// Points a test at a replaced table and puts the system's back afterwards.
class TableGuard {
 public:
  // The destructor resets to the system table, not to whatever table was in force before the
  // guard, so guards do not nest.
  explicit TableGuard(const FileFunctions& table) { SetFileFunctions(&table); }
  ~TableGuard() { SetFileFunctions(nullptr); }
  // Copies are removed so one scope performs exactly one reset.
  TableGuard(const TableGuard&) = delete;
  TableGuard& operator=(const TableGuard&) = delete;
};

TEST_F(FileTest, WriteThenReadBackWholeAndAtOffsets) {
  std::string data(1000, '\0');
  // Wrapping i * 7 + 3 into a char makes neighbouring bytes differ (byte 0 is 3, byte 1 is 10), so
  // a read from a wrong offset cannot match.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + 3);
  std::string path = Path("data.bin");
  ASSERT_TRUE(WriteAll(path, data));
  EXPECT_EQ(ReadAll(path), data);

  struct Case {
    uint64_t pos;
    size_t size;
    int64_t expected;
  };
  // The third case asks for 10 bytes at 997 but only 3 remain, so ReadAt returns a short count; at
  // the end (1000) and past it (5000) it returns 0, not an error.
  const Case cases[] = {{0, 1000, 1000}, {10, 5, 5}, {997, 10, 3}, {1000, 4, 0}, {5000, 4, 0}};
  FileHandle h = Files().OpenRead(path.c_str());
  ASSERT_TRUE(IsValid(h));
  for (const Case& c : cases) {
    // The buffer is one byte longer than requested and filled with 0x55; the byte right after the
    // returned count must keep that value, proving ReadAt wrote no further than it reported.
    std::vector<char> buf(c.size + 1, '\x55');
    EXPECT_EQ(Files().ReadAt(h, buf.data(), c.size, c.pos), c.expected) << "at " << c.pos;
    if (c.expected > 0) {
      EXPECT_EQ(std::string(buf.data(), size_t(c.expected)), data.substr(size_t(c.pos), size_t(c.expected)));
    }
    EXPECT_EQ(buf[size_t(c.expected)], '\x55') << "wrote past what it read, at " << c.pos;
  }
  EXPECT_TRUE(Files().Close(h));
}

TEST_F(FileTest, OffsetsBeyondFourGigabytes) {
  const uint64_t far = (uint64_t(5) << 30) + 3;  // needs the high half of the offset
  std::string path = Path("sparse.bin");
  FileHandle h = Files().OpenWrite(path.c_str(), false);
  ASSERT_TRUE(IsValid(h));
  // Seeking beyond the end of a write handle is allowed; writing there leaves a gap that reads
  // back as zeros.
  ASSERT_TRUE(Files().Seek(h, far));
  ASSERT_EQ(Files().Write(h, "xyz", 3), 3);
  char buf[8] = {};
  // far - 2 and far - 1 lie in the gap, so the 8-byte request returns 5: two zero bytes and then
  // "xyz".
  EXPECT_EQ(Files().ReadAt(h, buf, sizeof buf, far - 2), 5);
  EXPECT_EQ(std::string(buf, 5), std::string("\0\0xyz", 5));
  FileInfo info;
  ASSERT_TRUE(Files().Stat(h, &info));
  // The size is the end of the last write, 5 GiB plus 6 bytes, so the full 64-bit offset survived
  // both Seek and Stat.
  EXPECT_EQ(info.size, far + 3);
  EXPECT_TRUE(Files().Close(h));
}

TEST_F(FileTest, AppendKeepsAndTruncateDrops) {
  std::string path = Path("log.txt");
  ASSERT_TRUE(WriteAll(path, "abc", true));  // append creates a missing file
  FileHandle h = Files().OpenWrite(path.c_str(), true);
  ASSERT_TRUE(IsValid(h));
  // The append handle writes after the existing "abc" rather than over it.
  ASSERT_EQ(Files().Write(h, "def", 3), 3);
  char buf[3];
  EXPECT_EQ(Files().ReadAt(h, buf, 3, 0), 3);  // a write handle reads too
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_TRUE(Files().Close(h));
  EXPECT_EQ(ReadAll(path), "abcdef");

  // Without append, OpenWrite truncates, so the single byte replaces all six.
  ASSERT_TRUE(WriteAll(path, "x"));
  EXPECT_EQ(ReadAll(path), "x");
}

TEST_F(FileTest, WriterExcludesEveryOtherOpen) {
  std::string path = Path("shared.txt");
  ASSERT_TRUE(WriteAll(path, "content"));
  struct Case {
    bool firstWrites, secondWrites, secondOpens;
  };
  // Together the cases state the sharing rule: two readers may coexist, while a writer blocks any
  // second open and is itself blocked by any first open; each refused open must report
  // ErrSharingViolation.
  const Case cases[] = {{false, false, true}, {false, true, false}, {true, false, false}, {true, true, false}};
  auto open = [&](bool write) {
    return write ? Files().OpenWrite(path.c_str(), true) : Files().OpenRead(path.c_str());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first writes " << c.firstWrites << ", second writes " << c.secondWrites);
    FileHandle first = open(c.firstWrites);
    ASSERT_TRUE(IsValid(first));
    FileHandle second = open(c.secondWrites);
    EXPECT_EQ(IsValid(second), c.secondOpens);
    if (IsValid(second)) {
      EXPECT_TRUE(Files().Close(second));
    } else {
      EXPECT_EQ(LastError(), uint32_t(ErrSharingViolation));
    }
    EXPECT_TRUE(Files().Close(first));
    second = open(c.secondWrites);  // free again once the first is closed
    EXPECT_TRUE(IsValid(second));
    EXPECT_TRUE(Files().Close(second));
  }
  // No case writes any bytes, and the write opens append, so the original content survives every
  // open.
  EXPECT_EQ(ReadAll(path), "content");
}

TEST_F(FileTest, MissingPathsTellFileFromFolder) {
  struct Case {
    const char* name;
    uint32_t code;
  };
  // A missing name in an existing folder gives ErrFileNotFound, a missing parent folder gives
  // ErrPathNotFound, and OpenRead, StatPath and DeleteFile must each report the same code.
  const Case cases[] = {{"missing.txt", ErrFileNotFound}, {"nofolder/missing.txt", ErrPathNotFound}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Path(c.name);
    // The code is cleared first so a stale value from an earlier call cannot satisfy the check.
    SetLastError(ErrNone);
    EXPECT_EQ(Files().OpenRead(path.c_str()), InvalidFile);
    EXPECT_EQ(LastError(), c.code);
    FileInfo info;
    EXPECT_FALSE(Files().StatPath(path.c_str(), &info));
    EXPECT_EQ(LastError(), c.code);
    EXPECT_FALSE(DeleteFile(path.c_str()));
    EXPECT_EQ(LastError(), c.code);
    EXPECT_FALSE(FileExists(path.c_str()));
  }
  // OpenWrite does not create missing parent folders.
  EXPECT_EQ(Files().OpenWrite(Path("nofolder/new.txt").c_str(), false), InvalidFile);
  EXPECT_EQ(LastError(), uint32_t(ErrPathNotFound));
}

TEST_F(FileTest, FolderDoesNotOpenAsFile) {
  std::string folder = Path("sub");
  ASSERT_TRUE(CreateFolders(folder.c_str()));
  EXPECT_EQ(Files().OpenRead(folder.c_str()), InvalidFile);
  // A folder is refused with ErrAccessDenied rather than a not-found code, for reading and for
  // both write modes, and none of these attempts disturbs it.
  EXPECT_EQ(LastError(), uint32_t(ErrAccessDenied));
  for (bool append : {false, true}) {
    EXPECT_EQ(Files().OpenWrite(folder.c_str(), append), InvalidFile);
    EXPECT_EQ(LastError(), uint32_t(ErrAccessDenied));
  }
  EXPECT_TRUE(FolderExists(folder.c_str()));
}

TEST_F(FileTest, StatReportsSizeTimeAndKind) {
  std::string path = Path("stat.txt");
  // before and after bracket the write in whole seconds; the mtime must fall between them, give or
  // take the rounding allowance below.
  int64_t before = int64_t(std::time(nullptr));
  ASSERT_TRUE(WriteAll(path, std::string(123, 'q')));
  int64_t after = int64_t(std::time(nullptr));

  FileInfo byPath;
  ASSERT_TRUE(GetFileInfo(path.c_str(), &byPath));
  EXPECT_EQ(byPath.size, 123u);
  EXPECT_GE(byPath.mtime, before - 2);  // file systems round times
  EXPECT_LE(byPath.mtime, after + 2);
  EXPECT_FALSE(byPath.isFolder);
  EXPECT_FALSE(byPath.readOnly);
  EXPECT_FALSE(byPath.isLink);

  FileHandle h = Files().OpenRead(path.c_str());
  ASSERT_TRUE(IsValid(h));
  FileInfo byHandle;
  ASSERT_TRUE(Files().Stat(h, &byHandle));
  EXPECT_TRUE(Files().Close(h));
  // Stat on a handle and GetFileInfo on the path must agree on size and time.
  EXPECT_EQ(byHandle.size, byPath.size);
  EXPECT_EQ(byHandle.mtime, byPath.mtime);

  FileInfo folder;
  ASSERT_TRUE(GetFileInfo(_dir.c_str(), &folder));
  EXPECT_TRUE(folder.isFolder);
  // FileExists and FolderExists each answer false for the other kind of entry.
  EXPECT_TRUE(FileExists(path.c_str()));
  EXPECT_FALSE(FolderExists(path.c_str()));
  EXPECT_TRUE(FolderExists(_dir.c_str()));
  EXPECT_FALSE(FileExists(_dir.c_str()));
}

TEST_F(FileTest, WriteFileAtomicReplacesContent) {
  std::string path = Path("target.txt");
  ASSERT_TRUE(WriteAll(path, "old content that is longer"));
  ASSERT_TRUE(WriteFileAtomic(path.c_str(), "new", 3));
  EXPECT_EQ(ReadAll(path), "new");
  // A null pointer with size 0 is accepted and leaves an empty file.
  ASSERT_TRUE(WriteFileAtomic(path.c_str(), nullptr, 0));
  EXPECT_EQ(ReadAll(path), "");
  // The replacement leaves no temporary entry beside the target.
  EXPECT_EQ(List(_dir), std::vector<std::string>{"target.txt"});
}

TEST_F(FileTest, FailedAtomicWriteLeavesTargetAndNoTemp) {
  struct Case {
    const char* what;
    void (*inject)(FileFunctions& f);
    uint32_t code;
  };
  // Each case replaces one entry of the table; "write stops short" writes only half through the
  // system entry and sets no code, so expecting ErrDiskFull there means WriteFileAtomic itself
  // must report a short count that way.
  const Case cases[] = {
      {"write fails", [](FileFunctions& f) {
         f.Write = [](FileHandle, const void*, size_t) -> int64_t {
           SetLastError(ErrDiskFull);
           return -1;
         };
       }, ErrDiskFull},
      {"write stops short", [](FileFunctions& f) {
         f.Write = [](FileHandle h, const void* src, size_t size) {
           return SystemFileFunctions().Write(h, src, size / 2);
         };
       }, ErrDiskFull},
      {"sync fails", [](FileFunctions& f) {
         f.Sync = [](FileHandle) {
           SetLastError(ErrWriteFault);
           return false;
         };
       }, ErrWriteFault},
      {"rename fails", [](FileFunctions& f) {
         f.Rename = [](const char*, const char*) {
           SetLastError(ErrSharingViolation);
           return false;
         };
       }, ErrSharingViolation},
  };
  const std::string payload(4096, 'n');
  for (const Case& c : cases) {
    // Both with and without an existing target, the folder must afterwards hold exactly the old
    // file with its old bytes, or nothing at all.
    for (bool targetExists : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.what << ", target exists " << targetExists);
      std::string path = Path("target.txt");
      if (targetExists) {
        ASSERT_TRUE(WriteAll(path, "old"));
      }
      // Starting from a copy of the system table keeps every entry but the injected one reaching
      // the system.
      FileFunctions faulty = SystemFileFunctions();
      c.inject(faulty);
      {
        // The guard's scope ends before List and ReadAll so the checks run on the system table,
        // and LastError is read inside it, right after the call.
        TableGuard guard(faulty);
        EXPECT_FALSE(WriteFileAtomic(path.c_str(), payload.data(), payload.size()));
        EXPECT_EQ(LastError(), c.code);
      }
      EXPECT_EQ(List(_dir), targetExists ? std::vector<std::string>{"target.txt"} : std::vector<std::string>{});
      if (targetExists) {
        EXPECT_EQ(ReadAll(path), "old");
        // Deleting the target lets the following targetExists false pass start from an empty
        // folder.
        EXPECT_TRUE(DeleteFile(path.c_str()));
      }
    }
  }
}

TEST_F(FileTest, FaultTableSwapsAndRestores) {
  std::string path = Path("f.txt");
  ASSERT_TRUE(WriteAll(path, "x"));
  FileFunctions failing = SystemFileFunctions();
  failing.OpenRead = [](const char*) {
    SetLastError(ErrReadFault);
    return InvalidFile;
  };
  // SetFileFunctions returns the table that was in force before the call.
  EXPECT_EQ(SetFileFunctions(&failing), &SystemFileFunctions());
  EXPECT_EQ(&Files(), &failing);
  EXPECT_EQ(Files().OpenRead(path.c_str()), InvalidFile);
  EXPECT_EQ(LastError(), uint32_t(ErrReadFault));
  EXPECT_TRUE(FileExists(path.c_str()));  // untouched entries still reach the system

  // Passing nullptr restores the system table and returns the replaced one.
  EXPECT_EQ(SetFileFunctions(nullptr), &failing);
  EXPECT_EQ(&Files(), &SystemFileFunctions());
  EXPECT_EQ(ReadAll(path), "x");
}

TEST_F(FileTest, ReadOnlyFilesCanBeFreedAndDeleted) {
  std::string a = Path("a.txt"), b = Path("b.txt");
  ASSERT_TRUE(WriteAll(a, "a"));
  ASSERT_TRUE(WriteAll(b, "b"));
  FileInfo info;
  for (const std::string& p : {a, b}) {
    ASSERT_TRUE(Files().SetReadOnly(p.c_str(), true));
    ASSERT_TRUE(GetFileInfo(p.c_str(), &info));
    EXPECT_TRUE(info.readOnly);
  }

  // DeleteFile removes a read-only file without it being made writable first.
  EXPECT_TRUE(DeleteFile(a.c_str()));
  EXPECT_FALSE(FileExists(a.c_str()));

  // MakeWritable clears the flag so an ordinary truncating write succeeds.
  EXPECT_TRUE(MakeWritable(b.c_str()));
  ASSERT_TRUE(GetFileInfo(b.c_str(), &info));
  EXPECT_FALSE(info.readOnly);
  EXPECT_TRUE(WriteAll(b, "written"));
  EXPECT_EQ(ReadAll(b), "written");
}

TEST_F(FileTest, RenameAndReplaceOverwriteTheTarget) {
  std::string from = Path("from.txt"), to = Path("to.txt");
  ASSERT_TRUE(WriteAll(from, "new"));
  ASSERT_TRUE(WriteAll(to, "old"));
  // Rename replaces an existing target.
  ASSERT_TRUE(Files().Rename(from.c_str(), to.c_str()));
  EXPECT_FALSE(FileExists(from.c_str()));
  EXPECT_EQ(ReadAll(to), "new");

  ASSERT_TRUE(WriteAll(from, "newer"));
  ASSERT_TRUE(Files().SetReadOnly(to.c_str(), true));
  // ReplaceFile succeeds even though the target is read-only, and leaves only the target name
  // behind.
  ASSERT_TRUE(ReplaceFile(from.c_str(), to.c_str()));
  EXPECT_EQ(ReadAll(to), "newer");
  EXPECT_EQ(List(_dir), std::vector<std::string>{"to.txt"});
}

TEST_F(FileTest, CreateListAndRemoveTree) {
  std::string root = Path("a");
  // Both slash kinds and a trailing separator in one path; every level is made in one call.
  ASSERT_TRUE(CreateFolders(Path("a/b\\c/").c_str()));
  EXPECT_TRUE(CreateFolders(Path("a/b/c").c_str()));  // already there is fine
  EXPECT_TRUE(FolderExists(Path("a/b/c").c_str()));

  // Each file holds its own relative name as content.
  for (const char* name : {"a/x.txt", "a/M.txt", "a/b/y.txt", "a/b/c/z.txt"}) ASSERT_TRUE(WriteAll(Path(name), name));
  // A read-only file and a read-only folder inside the tree must not stop RemoveTree below.
  ASSERT_TRUE(Files().SetReadOnly(Path("a/b/y.txt").c_str(), true));
  ASSERT_TRUE(Files().SetReadOnly(Path("a/b/c").c_str(), true));

  // Names come back sorted by byte value, so "M.txt" precedes "b".
  EXPECT_EQ(List(root), (std::vector<std::string>{"M.txt", "b", "x.txt"}));
  EXPECT_EQ(List(Path("a/b")), (std::vector<std::string>{"c", "y.txt"}));
  // The stale entry shows that a failed ListFolder clears its output.
  std::vector<std::string> names{"stale"};
  EXPECT_FALSE(ListFolder(Path("missing").c_str(), &names));
  EXPECT_TRUE(names.empty());
  // A file cannot be listed as a folder.
  EXPECT_FALSE(ListFolder(Path("a/x.txt").c_str(), &names));

  EXPECT_FALSE(CreateFolders(Path("a/x.txt").c_str()));  // a file is in the way
  EXPECT_EQ(LastError(), uint32_t(ErrAlreadyExists));
  // A path that passes through a file cannot be created either.
  EXPECT_FALSE(CreateFolders(Path("a/x.txt/d").c_str()));

  EXPECT_TRUE(RemoveTree(root.c_str())) << "error " << LastError();
  EXPECT_FALSE(FolderExists(root.c_str()));
  EXPECT_TRUE(List(_dir).empty());
  // Removing a tree that is already gone reports failure.
  EXPECT_FALSE(RemoveTree(root.c_str()));
}

TEST_F(FileTest, MixedSeparatorsReachTheSameFile) {
  // The same folders are named with differently mixed separators here and below; the read through
  // NativePath shows they reach one file.
  ASSERT_TRUE(CreateFolders((_dir + "\\m/n").c_str()));
  ASSERT_TRUE(WriteFileAtomic((_dir + "/m\\n/f.txt").c_str(), "ok", 2));
  EXPECT_EQ(ReadAll(NativePath((_dir + "/m/n/f.txt").c_str())), "ok");
  EXPECT_EQ(List(Path("m")), std::vector<std::string>{"n"});
}

TEST_F(FileTest, FreeSpaceOfAFolder) {
  // An existing folder reports positive free space, a missing path -1.
  EXPECT_GT(FreeSpace(_dir.c_str()), 0);
  EXPECT_EQ(FreeSpace(Path("missing").c_str()), -1);
}

// What would keep a file from being written, asked without writing.
TEST_F(FileTest, WriteBlockerFindsHeldFiles) {
  const std::string file = Path("data.pak");
  ASSERT_TRUE(WriteAll(file, "data"));
  EXPECT_EQ(WriteBlocker(file.c_str()), uint32_t(ErrNone));
  EXPECT_EQ(WriteBlocker(Path("new\\deeper\\x.pak").c_str()), uint32_t(ErrNone));  // judged by _dir
  // Held by a writer that shares nothing, as a running game holds its data.
  FileHandle held = Files().OpenWrite(file.c_str(), true);
  ASSERT_TRUE(IsValid(held));
  // An append-mode writer excludes every other open, so WriteBlocker reports the sharing
  // violation.
  EXPECT_EQ(WriteBlocker(file.c_str()), uint32_t(ErrSharingViolation));
  Files().Close(held);
  EXPECT_EQ(ReadAll(file), "data");  // nothing changed
  EXPECT_EQ(WriteBlocker(file.c_str()), uint32_t(ErrNone));
  // A reader shares it with writers.
  FileHandle reader = Files().OpenRead(file.c_str());
  ASSERT_TRUE(IsValid(reader));
  // A reader shares the file with writers, so it does not block.
  EXPECT_EQ(WriteBlocker(file.c_str()), uint32_t(ErrNone));
  Files().Close(reader);
  // A read-only file is replaced like any other.
  ASSERT_TRUE(Files().SetReadOnly(file.c_str(), true));
  // The read-only flag alone is not a blocker.
  EXPECT_EQ(WriteBlocker(file.c_str()), uint32_t(ErrNone));
  FileInfo info;
  ASSERT_TRUE(GetFileInfo(file.c_str(), &info));
  EXPECT_TRUE(info.readOnly);
  ASSERT_TRUE(MakeWritable(file.c_str()));
}

TEST_F(FileTest, RelativePathsFollowTheCurrentFolder) {
  std::string saved = CurrentFolder();
  ASSERT_FALSE(saved.empty());
  ASSERT_TRUE(SetCurrentFolder(_dir.c_str()));
  std::string now = CurrentFolder();
  // A bare name resolves against the current folder just set.
  bool written = WriteAll("relative.txt", "r");
  EXPECT_TRUE(SetCurrentFolder(saved.c_str()));  // before anything can stop the test
  // CurrentFolder returns exactly _dir, with no trailing separator.
  EXPECT_EQ(now, _dir);
  EXPECT_TRUE(written);
  EXPECT_EQ(ReadAll(Path("relative.txt")), "r");
}

TEST(FilePaths, SeparatorsBecomeNative) {
  const std::string s(1, Separator());
  // Each slash maps to one separator, one for one; runs are not collapsed, so two backslashes, x
  // and two slashes give two separators, x, two separators.
  EXPECT_EQ(NativePath("a/b\\c"), "a" + s + "b" + s + "c");
  EXPECT_EQ(NativePath("\\\\x//"), s + s + "x" + s + s);
  EXPECT_EQ(NativePath(""), "");
  std::string temp = TempFolder();
  ASSERT_FALSE(temp.empty());
  // TempFolder ends with a separator, which lets a prefix be appended directly, as the next test
  // does.
  EXPECT_EQ(temp.back(), Separator());
  EXPECT_TRUE(FolderExists(temp.c_str()));
}

TEST(FilePaths, TempFoldersAreUniqueAndEmpty) {
  std::string a = MakeTempFolder("gk-unique-"), b = MakeTempFolder("gk-unique-");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  // rfind at position 0 is a starts-with test: the folder name is TempFolder() followed directly
  // by the prefix.
  EXPECT_EQ(a.rfind(TempFolder() + "gk-unique-", 0), 0u);
  std::vector<std::string> names{"stale"};
  EXPECT_TRUE(ListFolder(a.c_str(), &names));
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(RemoveTree(a.c_str()));
  EXPECT_TRUE(RemoveTree(b.c_str()));
}

}  // namespace

#ifndef _WIN32
#include <sys/stat.h>
#endif

// Installed programs and scripts must run where a file's mode decides:
// what starts like one gets the execute bits its read bits allow.
TEST_F(FileTest, WhatStartsLikeAProgramBecomesExecutable) {
  struct Case {
    const char* name;
    std::string bytes;
    bool program;
  };
  // Each case pairs a file start with its expected verdict; a shorter prefix of the first marker,
  // a '#' line without '!', and an empty file must not count, while "#!" alone does.
  const Case cases[] = {
      {"game", std::string("\x7f" "ELF\x02\x01\x01", 7), true},
      {"start.sh", "#!/bin/sh\necho hi\n", true},
      {"two", "#!", true},
      {"data.pak", "PK\x03\x04", false},
      {"elfish", "\x7f" "EL", false},
      {"comment.txt", "# not a script\n", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    const std::string path = Path(c.name);
    ASSERT_TRUE(WriteFileAtomic(path.c_str(), c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(c.program, StartsLikeProgram(c.bytes.data(), c.bytes.size())) << c.name;
    // MakeExecutableIfProgram succeeds for non-programs too; it simply leaves their mode alone.
    EXPECT_TRUE(MakeExecutableIfProgram(path.c_str())) << c.name;
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    const mode_t read = st.st_mode & 0444;
    // Execute bits must equal the read bits shifted right by two, one per class: a file created
    // 0640 has read bits 0440 and must end with execute bits 0110; a non-program keeps none.
    EXPECT_EQ(c.program ? read >> 2 : 0, st.st_mode & 0111) << c.name;
#endif
  }
#ifndef _WIN32
  // A missing path fails on systems where the mode is checked.
  EXPECT_FALSE(MakeExecutableIfProgram(Path("missing").c_str()));
#endif
}

// A flush of what a run wrote passes over files that went or stayed
// read-only and the folder itself, and keeps every byte and name.
TEST_F(FileTest, SyncFilesFlushesWhatIsThereAndSkipsTheRest) {
  ASSERT_TRUE(WriteFileAtomic(Path("a.pak").c_str(), "alpha", 5));
  ASSERT_TRUE(WriteFileAtomic(Path("b.pak").c_str(), "beta", 4));
  ASSERT_TRUE(Files().SetReadOnly(Path("b.pak").c_str(), true));
  // The list mixes a folder, a read-only file, a missing file and a path under a missing folder,
  // and SyncFiles still reports success.
  EXPECT_TRUE(SyncFiles({_dir, Path("a.pak"), Path("b.pak"), Path("gone.pak"), Path("no/such/file")}))
      << "error " << LastError();
  // An empty list also succeeds.
  EXPECT_TRUE(SyncFiles({}));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(Path("a.pak").c_str(), &bytes));
  EXPECT_EQ(bytes, "alpha");
  ASSERT_TRUE(Files().SetReadOnly(Path("b.pak").c_str(), false));
}
