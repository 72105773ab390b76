// The install journal read back: a record cut short is a change that never
// began, a finished run keeps its files, and records that reach outside
// the scope (a journal a player edited) are refused.
#include "El/Install/InstallJournal.h"

#include <gtest/gtest.h>

#include "Platform/System.h"
#include "TempFolder.h"

namespace {

class InstallJournalTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    _game = Path("game");
    ASSERT_TRUE(Platform::CreateFolders(_game.c_str()));
    // A private machine for the registry records.
    const char* old = Platform::GetEnv("GK_MACHINE_ROOT");
    _hadRoot = old != nullptr;
    if (old) _oldRoot = old;
    Platform::SetEnv("GK_MACHINE_ROOT", Path("machine").c_str());
    Platform::CreateFolders((Path("machine") + "/drive_c").c_str());
  }
  void TearDown() override {
    Platform::SetEnv("GK_MACHINE_ROOT", _hadRoot ? _oldRoot.c_str() : nullptr);
    TempFolderTest::TearDown();
  }
  bool _hadRoot = false;
  std::string _oldRoot;
  std::string Game(const std::string& name) const { return _game + "/" + name; }
  void WriteJournal(const std::string& body) { WriteFile(Game(InstallJournal::kFileName), "setup journal 1\n" + body); }
  JournalRecovery Recover() {
    JournalScope scope;
    scope.folder = _game;
    return RecoverInterruptedRun(scope);
  }
  std::string _game;
};

TEST_F(InstallJournalTest, BackupsComeBackAndMadeFilesGoUnlessTheRunWasDone) {
  for (bool done : {false, true}) {
    WriteFile(Game("a.pak"), "new");
    WriteFile(Game("a.pak.setup-backup"), "old");
    WriteFile(Game("made.txt"), "made");
    ASSERT_TRUE(Platform::CreateFolders(Game("Sub").c_str()));
    // The last record lost its end in the kill: its change never began.
    WriteJournal("B\t" + Game("a.pak") + "\t" + Game("a.pak.setup-backup") + "\nF\t" + Game("made.txt") + "\nD\t" +
                 Game("Sub") + "\n" + (done ? "C\n" : "") + "F\t" + Game("saves"));
    WriteFile(Game("saves"), "player's");
    const JournalRecovery r = Recover();
    EXPECT_TRUE(r.found);
    EXPECT_EQ(!done, r.rolledBack);
    EXPECT_TRUE(r.refused.empty());
    EXPECT_TRUE(r.failures.empty());
    EXPECT_EQ(done ? "new" : "old", ReadFile(Game("a.pak")));
    EXPECT_FALSE(Platform::FileExists(Game("a.pak.setup-backup").c_str()));
    EXPECT_EQ(done ? "made" : "<missing>", ReadFile(Game("made.txt")));
    EXPECT_EQ(done, Platform::FolderExists(Game("Sub").c_str()));
    EXPECT_EQ("player's", ReadFile(Game("saves")));
    EXPECT_FALSE(Platform::FileExists(Game(InstallJournal::kFileName).c_str()));
    Platform::DeleteFile(Game("made.txt").c_str());
    Platform::DeleteFile(Game("a.pak").c_str());
    Platform::Files().RemoveFolder(Game("Sub").c_str());
  }
  EXPECT_FALSE(Recover().found);
}

// A run killed between making its journal and finishing the header line
// had changed nothing yet: the journal goes and nothing else happens. A
// first line that is no header is still no journal of ours.
TEST_F(InstallJournalTest, AJournalCutInsideItsHeaderIsAnUntouchedRun) {
  const struct {
    std::string text;
    bool removed;
  } cases[] = {{"", true}, {"setup jou", true}, {"setup journal 1", true}, {"other", false}, {"other\n", false}};
  for (const auto& c : cases) {
    WriteFile(Game("keep.txt"), "player's");
    WriteFile(Game(InstallJournal::kFileName), c.text);
    const JournalRecovery r = Recover();
    EXPECT_TRUE(r.found) << c.text;
    EXPECT_FALSE(r.rolledBack) << c.text;
    EXPECT_EQ(c.removed, r.failures.empty()) << c.text;
    EXPECT_EQ(!c.removed, Platform::FileExists(Game(InstallJournal::kFileName).c_str())) << c.text;
    EXPECT_EQ("player's", ReadFile(Game("keep.txt"))) << c.text;
    Platform::DeleteFile(Game(InstallJournal::kFileName).c_str());
  }
}

TEST_F(InstallJournalTest, RecordsOutsideTheScopeAreRefused) {
  WriteFile(Path("victim.txt"), "victim");
  WriteFile(Game("a.pak"), "a");
  WriteFile(Game("b.pak"), "b");
  ASSERT_TRUE(Platform::CreateFolders(Path("empty").c_str()));
  Platform::RegKey key;
  ASSERT_TRUE(key.Create(Platform::RegRoot::LocalMachine, "Software\\JournalVictim"));
  ASSERT_TRUE(key.SetText("Run", "keep"));
  key.Close();
  const char* lines[] = {
      "F\t{out}/victim.txt",
      "F\t{game}/../victim.txt",
      "B\t{out}/victim.txt\t{game}/a.pak",
      "B\t{game}/b.pak\t{game}/a.pak",  // not a backup name
      "D\t{out}/empty",
      "V\tHKLM\tSoftware\\JournalVictim\tRun\t0\t0\t",
      "K\tHKLM\tSoftware\\JournalVictim",
      "Q\tunknown",
  };
  std::string body;
  for (const char* line : lines) {
    std::string text = line;
    for (size_t at; (at = text.find("{out}")) != std::string::npos;) text.replace(at, 5, _dir);
    for (size_t at; (at = text.find("{game}")) != std::string::npos;) text.replace(at, 6, _game);
    body += text + "\n";
  }
  WriteJournal(body);
  const JournalRecovery r = Recover();
  EXPECT_EQ(sizeof lines / sizeof *lines, r.refused.size());
  EXPECT_EQ("victim", ReadFile(Path("victim.txt")));
  EXPECT_EQ("a", ReadFile(Game("a.pak")));
  EXPECT_EQ("b", ReadFile(Game("b.pak")));
  EXPECT_TRUE(Platform::FolderExists(Path("empty").c_str()));
  std::string text;
  ASSERT_TRUE(key.Open(Platform::RegRoot::LocalMachine, "Software\\JournalVictim"));
  EXPECT_TRUE(key.GetText("Run", &text));
  key.Close();
  Platform::DeleteRegTree(Platform::RegRoot::LocalMachine, "Software\\JournalVictim");
}

TEST_F(InstallJournalTest, WrittenNotesReadBackWithAwkwardNames) {
  // Windows takes no control characters in names; "%" is the journal's escape.
  const std::string odd = Game(Platform::Separator() == '/' ? "tab\there \x01 100%.txt" : "100% %41.txt");
  WriteFile(odd, "odd");
  InstallJournal journal;
  ASSERT_TRUE(journal.Begin(_game));
  ASSERT_TRUE(journal.NoteFile(odd));
  journal.Close();
  const JournalRecovery r = Recover();
  EXPECT_TRUE(r.rolledBack);
  EXPECT_TRUE(r.refused.empty());
  EXPECT_FALSE(Platform::FileExists(odd.c_str()));
}

}  // namespace
