// A run killed part way (the object dropped without its step 100) is undone
// by the next start: the player's files back, what it made gone, the
// registry as it was.
#include "SetupFixture.h"

#include <functional>

#include "Platform/Interrupt.h"
#include "Platform/Registry.h"

namespace {

using Platform::RegRoot;

// Every file and folder below `root` with its contents, for comparing trees.
std::vector<std::string> Tree(const std::string& root, const std::string& prefix = "") {
  // Folders appear as "name/" and are followed by their contents; files appear as "name=contents".
  // A missing root gives an empty list, and the order is whatever ListFolder returns.
  std::vector<std::string> out, names;
  if (!Platform::ListFolder((root + prefix).c_str(), &names)) return out;
  for (const std::string& name : names) {
    const std::string path = root + prefix + name;
    if (Platform::FolderExists(path.c_str())) {
      out.push_back(prefix + name + "/");
      for (const std::string& below : Tree(root, prefix + name + "/")) out.push_back(below);
    } else {
      // Reads the whole file in 4096-byte pieces until Read returns zero or less.
      Platform::FileHandle h = Platform::Files().OpenRead(path.c_str());
      std::string text;
      char buf[4096];
      for (int64_t n; (n = Platform::Files().Read(h, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
      Platform::Files().Close(h);
      out.push_back(prefix + name + "=" + text);
    }
  }
  return out;
}

// True when the key can be opened.
bool KeyExists(RegRoot root, const std::string& path) {
  Platform::RegKey key;
  return key.Open(root, path);
}

}  // namespace

class JournalTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    // The destination sits one level below games, so a tree of games also covers folders the run
    // makes on the way to it.
    _setup->destinationDirectory = _dir + "/games/dest";
    Write(Src("game.exe"), "new game");
    Write(Src("keep.pak"), "new data");
    Write(Src("extra.txt"), "extra");
    ASSERT_TRUE(Platform::CreateFolders((_dir + "/games/dest/data").c_str()));
    // These are the player's files that the run will replace; a recovery must bring them back.
    Write(_dir + "/games/dest/game.exe", "player's game");
    Write(_dir + "/games/dest/data/keep.pak", "player's data");
    Write(_dir + "/games/dest/saves.txt", "player's saves");
    {
      Platform::RegKey key;
      ASSERT_TRUE(key.Create(RegRoot::LocalMachine, "Software\\JournalTest\\Product"));
      // The registry value a recovery must restore.
      ASSERT_TRUE(key.SetText("MAIN", "C:\\Earlier"));
    }
  }
  // Index 4 is the copy of game.exe, so resize(5) keeps the header lines and that one copy. The
  // last line writes a new registry key that a recovery must remove.
  std::vector<std::string> _lines = {"L:1", "U:D:Uninstall.exe:JournalTest:Journal Test", "A:Test",
                                     "R:Software\\JournalTest\\Product", "F:game.exe:game.exe",
                                     "F:keep.pak:data\\keep.pak", "F:extra.txt:New\\Deep\\extra.txt",
                                     "Q:registry:Fresh:string:hklm:Software\\JournalTest\\New\\Deep:x"};
  bool Script() { return Interpret(_lines); }
  // The next start of the installer, into the same destination.
  void Restart() {
    // A new object with the same front end and integration, like a new process. The module path
    // names a file that does not exist.
    _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
    _setup->sourceDirectory = Src("");
    _setup->volumeDirectory = _setup->sourceDirectory;
    _setup->sources.SetResourceModulePath(Src("no-module.exe"));
    _setup->destinationDirectory = _dir + "/games/dest";
    ASSERT_TRUE(Script());
  }
  std::string Journal() const { return _dir + "/games/dest/" + InstallJournal::kFileName; }
};

TEST_F(JournalTest, AKilledRunIsUndoneByTheNextStartWhereverItWasKilled) {
  const std::vector<std::string> before = Tree(_dir + "/games/");
  // Killed after the files, after the registry, and after the logs.
  const std::vector<std::function<void(CSetupObject&)>> stages = {
      [](CSetupObject&) {},
      [this](CSetupObject& s) { ASSERT_TRUE(_integration.RegisterProduct(s)); },
      [this](CSetupObject& s) {
        ASSERT_TRUE(_integration.RegisterProduct(s));
        s.SaveLogs();
      },
  };
  // Each stage starts from a fresh object, is killed, and is then recovered by the object after
  // it.
  for (size_t stage = 0; stage < stages.size(); ++stage) {
    Restart();
    EXPECT_EQ(20, RunCopy()) << stage;
    EXPECT_EQ("new game", Read(_dir + "/games/dest/game.exe"));
    stages[stage](*_setup);
    // The journal is still on disk at every stage, so the next start has something to undo.
    EXPECT_TRUE(Platform::FileExists(Journal().c_str())) << stage;
    _setup.reset();  // the kill: no step 100, no rollback

    Restart();
    EXPECT_TRUE(_setup->RecoverInterruptedRun()) << stage;
    EXPECT_EQ(before, Tree(_dir + "/games/")) << stage;
    Platform::RegKey key;
    std::string main;
    ASSERT_TRUE(key.Open(RegRoot::LocalMachine, "Software\\JournalTest\\Product"));
    EXPECT_TRUE(key.GetText("MAIN", &main));
    EXPECT_EQ("C:\\Earlier", main) << stage;
    // The key written by the Q line is gone, with its parents that the run made.
    EXPECT_FALSE(KeyExists(RegRoot::LocalMachine, "Software\\JournalTest\\New")) << stage;
    // The uninstall entry made by RegisterProduct is removed too.
    EXPECT_FALSE(KeyExists(RegRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\JournalTest"))
        << stage;
  }
}

TEST_F(JournalTest, AFreshDestinationAndTheFoldersToItGoToo) {
  const std::vector<std::string> before = Tree(_dir + "/games/");
  // Keeps only the copy of game.exe, with no registry lines.
  _lines.resize(5);
  // Neither new nor Game exists, so the run makes both folders.
  _setup->destinationDirectory = _dir + "/games/new/Game";
  ASSERT_TRUE(Script());
  EXPECT_EQ(20, RunCopy());
  EXPECT_TRUE(Platform::FileExists((_dir + "/games/new/Game/game.exe").c_str()));
  _setup.reset();
  Restart();
  // Restart points at the usual destination; the journal of this run lies in the new one.
  _setup->destinationDirectory = _dir + "/games/new/Game";
  EXPECT_TRUE(_setup->RecoverInterruptedRun());
  EXPECT_EQ(before, Tree(_dir + "/games/"));
}

TEST_F(JournalTest, ARunThatEndsWellOrIsRolledBackLeavesNoJournal) {
  ASSERT_TRUE(Script());
  EXPECT_EQ(20, RunCopy());
  _setup->SaveLogs();
  // Saving the logs and dropping the backups end the run well: the journal and the backup file are
  // both removed.
  _setup->DropBackups();
  EXPECT_FALSE(Platform::FileExists(Journal().c_str()));
  EXPECT_EQ("new game", Read(_dir + "/games/dest/game.exe"));
  EXPECT_EQ("<missing>", Read(_dir + "/games/dest/game.exe.setup-backup"));
  // The next start finds nothing to undo; the installation stays.
  Restart();
  EXPECT_TRUE(_setup->RecoverInterruptedRun());
  EXPECT_EQ("new game", Read(_dir + "/games/dest/game.exe"));

  Restart();
  EXPECT_EQ(20, RunCopy());
  // The rollback of the second run restores the first run's installation, not the player's older
  // files.
  _setup->Rollback();
  EXPECT_FALSE(Platform::FileExists(Journal().c_str()));
  EXPECT_EQ("new game", Read(_dir + "/games/dest/game.exe"));
}

TEST_F(JournalTest, TheCopyStepsUndoAKilledRunBeforeTheirFirstWrite) {
  ASSERT_TRUE(Script());
  EXPECT_EQ(20, RunCopy());
  // The first run is killed, leaving its journal behind.
  _setup.reset();
  // The next run copies one file only, then fails: the player's files are
  // those from before both runs.
  Restart();
  _lines.resize(5);
  _lines.push_back("F:absent.txt:absent.txt");
  Restart();
  // The new run undoes the killed one before its first write, then fails at absent.txt and rolls
  // back its own copy.
  EXPECT_EQ(100, RunCopy());
  _setup->currentStep = 100;
  EXPECT_FALSE(_setup->AdvanceSetup());
  EXPECT_EQ("player's game", Read(_dir + "/games/dest/game.exe"));
  EXPECT_EQ("player's data", Read(_dir + "/games/dest/data/keep.pak"));
  EXPECT_FALSE(Platform::FolderExists((_dir + "/games/dest/New").c_str()));
  EXPECT_FALSE(Platform::FileExists(Journal().c_str()));
  std::vector<std::string> names;
  ASSERT_TRUE(Platform::ListFolder((_dir + "/games/dest").c_str(), &names));
  // No backup, log or New folder remains, only what the player had.
  EXPECT_EQ((std::vector<std::string>{"data", "game.exe", "saves.txt"}), names);
}

// Ctrl+C while the files are copied ends the run as a confirmed cancel:
// rolled back, cancelled, and the rollback itself runs to its end.
TEST_F(JournalTest, AnInterruptIsACancelThatIsRolledBack) {
  ASSERT_TRUE(Script());
  EXPECT_EQ(11, _setup->RunStep(10));
  // Step 11 has started the copy and is still running.
  EXPECT_EQ(11, _setup->RunStep(11));
  // Acts like Ctrl+C arriving while the files are copied.
  Platform::RequestInterrupt();
  int step = 11;
  while (step != kStepEnd) step = _setup->RunStep(step);
  // The flag is cleared so that later tests do not see an interrupt.
  Platform::ClearInterrupt();
  EXPECT_TRUE(_setup->cancelConfirmed);
  EXPECT_EQ(ResultCancelled, _setup->result);
  EXPECT_EQ("player's game", Read(_dir + "/games/dest/game.exe"));
  EXPECT_EQ("player's data", Read(_dir + "/games/dest/data/keep.pak"));
  EXPECT_FALSE(Platform::FolderExists((_dir + "/games/dest/New").c_str()));
  EXPECT_FALSE(Platform::FileExists(Journal().c_str()));
}

// An unattended run checks the space the wizard's destination page checks
// before it writes anything.
TEST_F(JournalTest, ASilentRunWithoutTheSpaceStopsBeforeItsFirstWrite) {
  LoadTexts("SETUP_STR_NOT_ENOUGH_SPACE,Not enough space.\n");
  const std::vector<std::string> before = Tree(_dir + "/games/");
  // A second L line asks for more space than any destination holds.
  _lines.push_back("L:1152921504606846976");  // 1 EiB
  ASSERT_TRUE(Script());
  _setup->silent = true;
  // The silent run goes through every step from the first, with no wizard.
  int step = 1;
  while (step != kStepEnd) step = _setup->RunStep(step);
  EXPECT_EQ(ResultError, _setup->result);
  ASSERT_FALSE(_frontEnd.messages.empty());
  EXPECT_EQ("Not enough space.", _frontEnd.messages.front());
  EXPECT_EQ(before, Tree(_dir + "/games/"));
}
