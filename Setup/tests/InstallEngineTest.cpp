// The copy engine: loose and gzip files, CRC attempts, folders and records,
// the logs on disk, rollback and cancel.
#include "SetupFixture.h"

#include <algorithm>
#include <atomic>

#include <zlib.h>

#include "Deflate.h"
#include "Es/Crc32.h"
#include "TempFolder.h"

namespace {

// Counts the files opened for writing and slows every write, so a test can
// see the attempts and catch the worker in the middle of a file.
std::atomic<int> gOpenWrites{0};
// Milliseconds each write sleeps before it is passed on; zero means no delay. It is atomic because
// the copy worker reads it while the test thread sets it.
std::atomic<int> gWriteDelayMs{0};
// Lives at namespace scope so the address handed to SetFileFunctions stays valid for as long as a
// test uses it.
Platform::FileFunctions gCountingTable;

// Counts each open for writing, except a path that ends in the journal's file name, then passes
// the call to the system table unchanged.
Platform::FileHandle CountingOpenWrite(const char* path, bool append) {
  // The run's journal is opened once, before the copies counted here.
  const std::string name = path;
  const std::string journal = InstallJournal::kFileName;
  // The size check comes first so the compare never gets an offset below zero when the path is
  // shorter than the journal's name.
  if (name.size() < journal.size() || name.compare(name.size() - journal.size(), journal.size(), journal) != 0)
    ++gOpenWrites;
  return Platform::SystemFileFunctions().OpenWrite(path, append);
}
// Sleeps for gWriteDelayMs before every write. A large file then takes long enough for a test to
// act while the worker is still inside it.
int64_t SlowWrite(Platform::FileHandle h, const void* data, size_t size) {
  if (gWriteDelayMs) Platform::SleepMilliseconds(uint32_t(gWriteDelayMs.load()));
  return Platform::SystemFileFunctions().Write(h, data, size);
}

// Scoped switch of the file table: the constructor installs the counting table, and the destructor
// hands nullptr back to SetFileFunctions when the scope ends.
class CountingFiles {
 public:
  explicit CountingFiles(int delayMs = 0) {
    // Starts from the system table, so every function not replaced below behaves as usual.
    gCountingTable = Platform::SystemFileFunctions();
    gCountingTable.OpenWrite = CountingOpenWrite;
    gCountingTable.Write = SlowWrite;
    // The counter and delay are set before the table goes in, so no count left over from an
    // earlier test is seen.
    gOpenWrites = 0;
    gWriteDelayMs = delayMs;
    Platform::SetFileFunctions(&gCountingTable);
  }
  ~CountingFiles() { Platform::SetFileFunctions(nullptr); }
};

std::string GzipFile(const std::string& data) { return GzipMember(data); }

// Eight upper-case hex digits, zero padded, as CRCs are written in setup.crc; for example 0x1A2B
// gives "00001A2B". Sixteen chars hold the eight digits and the terminator.
std::string Hex(uint32_t v) {
  char text[16];
  snprintf(text, sizeof text, "%08X", v);
  return text;
}

}  // namespace

class EngineTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    // The %1 in each text takes the path, so the messages compared below are these texts with a
    // display path put in.
    LoadTexts(
        "SETUP_STR_ERR_FILE_CRC,CRC error: %1\nSETUP_STR_ERR_FILE_NOT_FOUND,missing: %1\n"
        "SETUP_STR_ERR_FILE_READ,cannot read: %1\nSETUP_STR_RESULT_ERROR,failed\n");
    _setup->destinationDirectory = _dir + "/dest";
  }
  // Puts an L:1 line and a U line before the given lines, so every script has one uninstall log,
  // Uninstall.log with product Demo. The tests read it as logs.at(0).
  bool Script(const std::vector<std::string>& lines) {
    std::vector<std::string> all = {"L:1", "U:D:Uninstall.exe:Demo:Demo Game"};
    all.insert(all.end(), lines.begin(), lines.end());
    return Interpret(all);
  }
};

TEST_F(EngineTest, LooseAndGzipFilesAreCopiedAndLogged) {
  const std::string text = WordText(700000, 1);
  Write(Src("data/a.pak.gz"), GzipFile(text));
  Write(Src("readme.txt"), "plain");
  Write(Src("tree/one.txt"), "1");
  Write(Src("tree/sub/two.txt.gz"), GzipFile("2"));
  Write(Src("tree/.hidden/three.txt"), "3");
  // The CRC line is keyed by the source name without .gz, and its value is the CRC of the unpacked
  // text. The check therefore runs on the decompressed bytes.
  Write(Src("setup.crc"), "data\\a.pak " + Hex(Crc32(text.data(), text.size())) + "\r\n");
  ASSERT_TRUE(Script({"F:data\\a.pak.gz:Data\\a.pak", "F:readme.txt:readme.txt", "D:tree:Tree"}));
  // RunCopy returns 20 when the copy succeeds and 100 when it fails, as the other cases here show.
  EXPECT_EQ(20, RunCopy());
  EXPECT_EQ(ResultOk, _setup->result);
  EXPECT_TRUE(Read(Dest("Data/a.pak")) == text);
  EXPECT_EQ("plain", Read(Dest("readme.txt")));
  EXPECT_EQ("1", Read(Dest("Tree/one.txt")));
  EXPECT_EQ("2", Read(Dest("Tree/sub/two.txt")));
  // The folder whose name starts with a dot is not copied by the D line.
  EXPECT_EQ("<missing>", Read(Dest("Tree/.hidden/three.txt")));
  _setup->SaveLogs();
  const std::string log = Read(Dest("Uninstall.log"));
  // The log's first line is the product name from the U line.
  EXPECT_EQ(0u, log.find("Demo\r\n"));
  EXPECT_NE(std::string::npos, log.find("F:" + _dir + "/dest\\Data\\a.pak\r\n"));
  EXPECT_NE(std::string::npos, log.find("D:" + _dir + "/dest\\Tree\\sub\r\n"));
  // The uninstall log lists itself, so the uninstaller removes it too.
  EXPECT_NE(std::string::npos, log.find("F:" + _dir + "/dest\\Uninstall.log\r\n"));
}

// An empty folder of the game is installed like the folders of its files:
// made, recorded for the uninstaller, and taken away by a rollback. A
// folder that was there before, or a DN line's, gets no record.
TEST_F(EngineTest, EmptyFoldersOfTheGameAreMadeRecordedAndRolledBack) {
  Write(Src("tree/one.txt"), "1");
  for (const char* folder : {"tree/saves", "tree/maps/custom", "tree/kept", "plain/empty"})
    ASSERT_TRUE(Platform::CreateFolders(Src(folder).c_str()));
  // Made before the run, so the run must neither record it nor remove it.
  ASSERT_TRUE(Platform::CreateFolders(Dest("Tree/kept").c_str()));
  ASSERT_TRUE(Script({"D:tree:Tree", "DN:plain:Plain"}));
  EXPECT_EQ(20, RunCopy());
  EXPECT_EQ(ResultOk, _setup->result);
  for (const char* folder : {"Tree/saves", "Tree/maps/custom", "Tree/kept", "Plain/empty"})
    EXPECT_TRUE(Platform::FolderExists(Dest(folder).c_str())) << folder;
  const std::vector<std::string>& records = _setup->logs.at(0).records;
  auto recorded = [&](const std::string& r) { return std::find(records.begin(), records.end(), r) != records.end(); };
  EXPECT_TRUE(recorded("D:" + _dir + "/dest\\Tree\\saves"));
  EXPECT_TRUE(recorded("D:" + _dir + "/dest\\Tree\\maps"));
  EXPECT_TRUE(recorded("D:" + _dir + "/dest\\Tree\\maps\\custom"));
  EXPECT_FALSE(recorded("D:" + _dir + "/dest\\Tree\\kept")) << "it was there before";
  EXPECT_FALSE(recorded("D:" + _dir + "/dest\\Plain\\empty")) << "a DN line records nothing";
  _setup->Rollback();
  EXPECT_FALSE(Platform::FolderExists(Dest("Tree/saves").c_str()));
  EXPECT_FALSE(Platform::FolderExists(Dest("Tree/maps").c_str()));
  EXPECT_TRUE(Platform::FolderExists(Dest("Tree/kept").c_str()));
}

// The listed CRC never matches the bytes, so every attempt fails and the whole run fails.
TEST_F(EngineTest, WrongCrcIsTriedTenTimesThenReportedAndRolledBack) {
  Write(Src("good.txt"), "good");
  Write(Src("bad.txt"), std::string(300000, 'b'));
  Write(Src("setup.crc"), "bad.txt 12345678\r\n");
  ASSERT_TRUE(Script({"F:good.txt:sub\\good.txt", "F:bad.txt:sub\\bad.txt"}));
  {
    CountingFiles counting;
    EXPECT_EQ(100, RunCopy());
    // Counts one open for good.txt and kLooseCopyAttempts opens for bad.txt. The journal's open is
    // left out by CountingOpenWrite.
    EXPECT_EQ(1 + kLooseCopyAttempts, gOpenWrites.load());
  }
  EXPECT_EQ(ResultError, _setup->result);
  EXPECT_EQ("CRC error: " + Platform::DisplayPath(_dir + "/dest\\sub\\bad.txt"), _frontEnd.messages.at(0));
  // Four is the size of "good"; the 300000 bytes of each failed attempt are subtracted again.
  EXPECT_EQ(4u, _setup->CopyProgress().copiedBytes);  // each attempt's bytes taken back
  // Step 100 is the failure step. Advancing from it shows the result text, returns false, and
  // undoes the copy, as the checks after it show.
  _setup->currentStep = 100;
  EXPECT_FALSE(_setup->AdvanceSetup());
  EXPECT_EQ("failed", _frontEnd.messages.at(1));
  EXPECT_EQ("<missing>", Read(Dest("sub/good.txt")));
  EXPECT_FALSE(Platform::FolderExists(Dest("sub").c_str()));
  // The destination itself was made by this run, so the rollback removes it as well.
  EXPECT_FALSE(Platform::FolderExists(Dest("").c_str()));
}

TEST_F(EngineTest, FailureAfterFiveFilesRemovesThemAndTheirEmptyFoldersOnly) {
  std::vector<std::string> lines;
  for (int i = 0; i < 5; ++i) {
    Write(Src("f" + std::to_string(i)), "file " + std::to_string(i));
    // Targets alternate between two folders: i = 0, 2 and 4 go to a\b0, while i = 1 and 3 go to
    // a\b1.
    lines.push_back("F:f" + std::to_string(i) + ":a\\b" + std::to_string(i % 2) + "\\f" + std::to_string(i));
  }
  // This source does not exist, so the sixth copy fails after five have succeeded.
  lines.push_back("F:absent.txt:absent.txt");
  // An empty folder that was there before stays, though it is on the path.
  ASSERT_TRUE(Platform::CreateFolders(Dest("a/b0").c_str()));
  ASSERT_TRUE(Script(lines));
  EXPECT_EQ(100, RunCopy());
  EXPECT_EQ("missing: " + Platform::DisplayPath(Src("absent.txt")), _frontEnd.messages.at(0));
  EXPECT_EQ(ResultError, _setup->result);
  _setup->Rollback();
  for (int i = 0; i < 5; ++i) EXPECT_EQ("<missing>", Read(Dest("a/b" + std::to_string(i % 2) + "/f" + std::to_string(i))));
  // Every file of a\b1 was removed and the folder was made by the run, so the folder goes.
  EXPECT_FALSE(Platform::FolderExists(Dest("a/b1").c_str()));
  EXPECT_TRUE(Platform::FolderExists(Dest("a/b0").c_str()));
}

TEST_F(EngineTest, RollbackPutsBackTheFilesTheInstallationReplaced) {
  Write(Dest("game.exe"), "old game");
  Write(Dest("data/keep.pak"), "old data");
  Write(Src("game.exe"), "new game");
  Write(Src("keep.pak"), "new data");
  // game.exe is copied twice. The second copy must not replace the kept original with the first
  // copy's new file, so the rollback still brings back "old game".
  ASSERT_TRUE(Script({"F:game.exe:game.exe", "F:keep.pak:data\\keep.pak", "F:game.exe:game.exe", "F:absent:x"}));
  EXPECT_EQ(100, RunCopy());
  EXPECT_EQ("new data", Read(Dest("data/keep.pak")));
  _setup->Rollback();
  EXPECT_EQ("old game", Read(Dest("game.exe")));
  EXPECT_EQ("old data", Read(Dest("data/keep.pak")));
  std::vector<std::string> names;
  ASSERT_TRUE(Platform::ListFolder(Dest("").c_str(), &names));
  // Only the original entries remain, and no backup file is left behind.
  EXPECT_EQ((std::vector<std::string>{"data", "game.exe"}), names);
}

// A player's file that cannot be moved aside (held open on Windows, say) is
// never written over: the copy fails, and the rollback finds it as it was.
TEST_F(EngineTest, AFileThatCannotBeMovedAsideIsNotWrittenOver) {
  Write(Dest("game.exe"), "old game");
  Write(Src("game.exe"), "new game");
  // Static so its address outlives the call that installs it. Only renames to a ".setup-backup"
  // target fail, with access denied; all other renames go through.
  static Platform::FileFunctions table;
  table = Platform::SystemFileFunctions();
  table.Rename = [](const char* from, const char* to) {
    const std::string target = to;
    if (target.find(".setup-backup") != std::string::npos) {
      Platform::SetLastError(Platform::ErrAccessDenied);
      return false;
    }
    return Platform::SystemFileFunctions().Rename(from, to);
  };
  ASSERT_TRUE(Script({"F:game.exe:game.exe"}));
  Platform::SetFileFunctions(&table);
  const int step = RunCopy();
  _setup->Rollback();
  // The table is restored only after the rollback, so the rollback also runs under the failing
  // rename.
  Platform::SetFileFunctions(nullptr);
  EXPECT_EQ(100, step);
  EXPECT_EQ("old game", Read(Dest("game.exe")));
}

TEST_F(EngineTest, SuccessDropsTheKeptOriginals) {
  Write(Dest("game.exe"), "old game");
  Write(Src("game.exe"), "new game");
  ASSERT_TRUE(Script({"F:game.exe:game.exe"}));
  EXPECT_EQ(20, RunCopy());
  _setup->DropBackups();
  std::vector<std::string> names;
  ASSERT_TRUE(Platform::ListFolder(Dest("").c_str(), &names));
  // Dropping the backups leaves no .setup-backup file beside the new game.
  EXPECT_EQ((std::vector<std::string>{"game.exe"}), names);
  EXPECT_EQ("new game", Read(Dest("game.exe")));
}

TEST_F(EngineTest, StopCopyEndsTheWorkerAfterItsCurrentBlock) {
  // Twenty blocks, with a 20 ms sleep on each write, keep the worker busy for at least 400 ms.
  Write(Src("big.bin"), std::string(20 * kCopyBlock, 'x'));
  ASSERT_TRUE(Script({"F:big.bin:big.bin"}));
  CountingFiles slow(20);
  // Step 11 starts the worker and returns 11 while it is still running.
  EXPECT_EQ(11, _setup->RunStep(11));
  _setup->StopCopy();
  EXPECT_FALSE(_setup->IsCopyRunning());
  // The copy stopped partway through the file.
  EXPECT_LT(_setup->CopyProgress().copiedBytes, 20 * kCopyBlock);
  // A stop is not an error, so no error text is set.
  EXPECT_TRUE(_setup->CopyProgress().errorText.empty());
}

// A player's existing folder (the destination, "Games", the system's
// shortcut folders) is no D record: the uninstaller would remove it when
// it is empty. An earlier installation's folders stay the installation's.
TEST_F(EngineTest, OnlyFoldersThisRunOrTheEarlierInstallationMadeAreRecorded) {
  ASSERT_TRUE(Platform::CreateFolders(Dest("Old").c_str()));
  // An earlier installation's log already holds a D record for Old.
  Write(Dest("Uninstall.log"), "Demo\r\nD:" + _dir + "/dest\\Old\r\n");
  ASSERT_TRUE(Script({}));
  // Running step 10 loads the earlier log into logs[0] before any folder is made.
  EXPECT_EQ(11, _setup->RunStep(10));
  const std::string name = "Uninstall.log";
  // Makes New and New\Sub for the file's path and records both of them. The true argument asks for
  // the records.
  ASSERT_TRUE(_setup->CreateFolders(&name, _dir + "/dest\\New\\Sub\\file.txt", true));
  // Old already exists, but it belongs to the earlier installation, so its record stays; it
  // appears only once in the result.
  ASSERT_TRUE(_setup->CreateFolders(&name, _dir + "/dest\\Old\\file.txt", true));
  const std::vector<std::string>& records = _setup->logs[0].records;
  std::vector<std::string> folders;
  for (const std::string& r : records)
    if (r[0] == 'D') folders.push_back(r);
  EXPECT_EQ((std::vector<std::string>{"D:" + _dir + "/dest\\New", "D:" + _dir + "/dest\\New\\Sub",
                                      "D:" + _dir + "/dest\\Old"}),
            folders);
  // Adding the same record twice keeps one copy. A log name that no U line gave is ignored, so
  // back() stays "F:x".
  _setup->AddRecord(name, UninstallRecordKind::File, "x");
  _setup->AddRecord(name, UninstallRecordKind::File, "x");
  _setup->AddRecord("unknown.log", UninstallRecordKind::File, "y");
  EXPECT_EQ("F:x", _setup->logs[0].records.back());
  EXPECT_EQ(1, std::count(records.begin(), records.end(), "F:x"));
}

TEST_F(EngineTest, NestedLogsListTheInnerLogInBoth) {
  ASSERT_TRUE(Script({"U:D:addon\\un.exe:Addon:Addon Game"}));
  _setup->SaveLogs();
  const std::string inner = "F:" + _dir + "/dest\\addon\\un.log\r\n";
  EXPECT_NE(std::string::npos, Read(Dest("Uninstall.log")).find(inner));
  EXPECT_NE(std::string::npos, Read(Dest("addon/un.log")).find(inner));
  // The inner log does not list the outer log.
  EXPECT_EQ(std::string::npos, Read(Dest("addon/un.log")).find("Uninstall.log"));
}
