// Hostile scripts: paths that would leave the destination, the special
// folders or the temporary folder make the package damaged, picture weights
// that are no numbers count as 0, and the deletions at the end never leave
// the destination nor go through a link.
#include <algorithm>

#include "SetupFixture.h"

namespace {

class SafetyTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    LoadTexts("SETUP_STR_ERR_FILE_CRC,damaged: %1\nSETUP_STR_RESULT_ERROR,failed\n");
    // Deep enough that what climbs three levels still lands in the test's folder.
    _setup->destinationDirectory = Deep("dest");
  }
  std::string Deep(const std::string& name) const { return _dir + "/a/b/" + name; }
};

TEST_F(SafetyTest, ScriptPathsThatLeaveTheirFolderRejectTheScript) {
  Write(Src("x"), "x");
  struct Case {
    const char* line;
    const char* named;  // the path the message names
  };
  const Case cases[] = {
      {"F:x:..\\..\\..\\e.txt", "..\\..\\..\\e.txt"},
      {"X:x:C:\\e.txt", "C:\\e.txt"},
      {"F:x:Data\\con.txt", "Data\\con.txt"},
      {"F:x:a.txt:stream", "a.txt:stream"},
      {"D:x:..\\..\\up", "..\\..\\up"},
      {"Q:runapp:..\\..\\..\\r.exe:-q", "..\\..\\..\\r.exe"},
      {"U:F:..\\..\\..\\victim.txt", "..\\..\\..\\victim.txt"},
      {"U:S:..\\..\\..", "..\\..\\.."},
      {"U:D:..\\..\\un.exe:Demo:Demo", "..\\..\\un.log"},
      {"A:..\\..\\victim", "..\\..\\victim - Installer"},
      {"G:..\\..\\Startup", "..\\..\\Startup"},
      {"S:..\\..\\Startup\\evil:game.exe", "..\\..\\Startup\\evil.lnk"},
      {"SD:Game:..\\..\\x.exe", "..\\..\\x.exe"},
      {"E:-:D:..\\..\\run.exe -x", "..\\..\\run.exe"},
      {"O:+:S:..\\..\\..\\doc.txt|read", "..\\..\\..\\doc.txt"},
      {"W:+:D:/bin/sh|run", "/bin/sh"},
  };
  for (const Case& c : cases) {
    _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
    _setup->sourceDirectory = Src("");
    _setup->sources.SetResourceModulePath(Src("no-module.exe"));
    _frontEnd.messages.clear();
    EXPECT_FALSE(Interpret({"L:1", c.line})) << c.line;
    ASSERT_EQ(1u, _frontEnd.messages.size()) << c.line;
    EXPECT_EQ(std::string("damaged: ") + Platform::DisplayPath(c.named), _frontEnd.messages[0]);
  }
  // What climbs and comes back down, and names with separators in the
  // product name, stay inside.
  _frontEnd.messages.clear();
  _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
  EXPECT_TRUE(Interpret({"L:1", "A:AC/DC", "F:x:a\\..\\b.txt", "E:-:D:game.exe ..\\x", "E:-:A:createdesktop"}));
  EXPECT_TRUE(_frontEnd.messages.empty());
  EXPECT_EQ(Platform::TempFolder() + "AC/DC - Installer", _setup->InstallerDataFolder());
  EXPECT_EQ("", InstallerDataFolder("..\\..\\victim"));
}

TEST_F(SafetyTest, AWholeRunWithAClimbingScriptTouchesNothingOutside) {
  Write(Src("x"), "x");
  Write(Src("setup.dat"), "L:1\r\nF:x:ok.txt\r\nU:F:..\\victim.txt\r\nF:x:..\\..\\..\\e.txt\r\n");
  Write(Deep("victim.txt"), "mine");
  const std::string before = Platform::CurrentFolder();
  Platform::SetCurrentFolder(Src("").c_str());
  _setup->forceInstall = ForceInstall::Yes;
  _setup->silent = true;
  while (_setup->AdvanceSetup()) {
  }
  Platform::SetCurrentFolder(before.c_str());
  EXPECT_EQ(ResultError, _setup->result);
  EXPECT_EQ(3, ExitCodeOfResult(_setup->result));
  EXPECT_EQ("mine", Read(Deep("victim.txt")));
  EXPECT_EQ("<missing>", Read(_dir + "/e.txt"));
  EXPECT_EQ("<missing>", Read(Deep("dest/ok.txt")));
}

TEST_F(SafetyTest, TheDeletionsAtTheEndStayInTheDestinationAndNeverGoThroughALink) {
  Write(Deep("victim.txt"), "mine");
  Write(_dir + "/outside/kept.txt", "kept");
  Write(Deep("dest/own.tmp"), "ours");
  ASSERT_TRUE(Platform::CreateFolders(Deep("dest").c_str()));
  const bool linked = Platform::MakeFolderLink(Deep("dest/Linked").c_str(), (_dir + "/outside").c_str());
  ASSERT_TRUE(Interpret({"L:1"}));
  // Lists as a script could not make them any more.
  _setup->deleteFiles = {"..\\victim.txt", "Linked\\kept.txt", "own.tmp"};
  _setup->deleteFolders = {"..\\..\\b", "Linked"};
  _setup->showResultOk = false;
  _setup->currentStep = 100;
  EXPECT_FALSE(_setup->AdvanceSetup());
  EXPECT_EQ("mine", Read(Deep("victim.txt")));
  EXPECT_EQ("<missing>", Read(Deep("dest/own.tmp")));
  EXPECT_EQ("kept", Read(_dir + "/outside/kept.txt"));
  if (linked) {
    Platform::FileInfo info;
    EXPECT_FALSE(Platform::GetFileInfo(Deep("dest/Linked").c_str(), &info)) << "the link itself goes";
  }
}

// A folder of the destination that is a link to elsewhere (or a file that
// is one) is never written through: the run fails before the file and
// rolls back, and what the link leads to stays as it was.
TEST_F(SafetyTest, NoFileIsWrittenThroughALinkInTheDestination) {
  LoadTexts("SETUP_STR_ERR_CREATE_FILE,cannot create: %1\nSETUP_STR_RESULT_ERROR,failed\n");
  for (const char* linked : {"Data", "Data\\b.txt"}) {
    Platform::RemoveTree(Deep("dest").c_str());
    Platform::RemoveTree((_dir + "/outside").c_str());
    Write(Src("a.txt"), "a");
    Write(Src("b.txt"), "b");
    Write(_dir + "/outside/b.txt", "theirs");
    ASSERT_TRUE(Platform::CreateFolders(Deep("dest/Data").c_str()));
    std::string at = Deep("dest/") + linked;
    std::replace(at.begin(), at.end(), '\\', '/');
    Platform::Files().RemoveFolder(at.c_str());
    const std::string target = std::string(linked) == "Data" ? _dir + "/outside" : _dir + "/outside/b.txt";
    if (!Platform::MakeFolderLink(at.c_str(), target.c_str())) GTEST_SKIP() << "no links here";
    _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
    _setup->sourceDirectory = Src("");
    _setup->volumeDirectory = Src("");
    _setup->sources.SetResourceModulePath(Src("no-module.exe"));
    _setup->destinationDirectory = Deep("dest");
    _frontEnd.messages.clear();
    ASSERT_TRUE(Interpret({"L:1", "U:D:Uninstall.exe:Demo:Demo", "F:a.txt:a.txt", "F:b.txt:Data\\b.txt"}));
    EXPECT_EQ(100, RunCopy()) << linked;
    EXPECT_EQ(ResultError, _setup->result) << linked;
    ASSERT_EQ(1u, _frontEnd.messages.size()) << linked;
    EXPECT_EQ(0u, _frontEnd.messages[0].rfind("cannot create: ", 0)) << _frontEnd.messages[0];
    _setup->Rollback();
    EXPECT_EQ("theirs", Read(_dir + "/outside/b.txt")) << linked;
    EXPECT_EQ("<missing>", Read(Deep("dest/a.txt"))) << linked;
  }
}

TEST_F(SafetyTest, PictureWeightsThatAreNoNumbersCountAsZero) {
  _setup->debug = true;
  ASSERT_TRUE(Interpret({"L:1000", "P:a.bmp:1e999", "P:b.bmp:-5", "P:c.bmp:1", "P:d.bmp:-1e999", "P:e.bmp:3"}));
  ASSERT_EQ(5u, _setup->pictures.size());
  EXPECT_EQ(3u, _frontEnd.messages.size());  // one warning for each of the three
  EXPECT_NE(std::string::npos, _frontEnd.messages.at(0).find("P:a.bmp:1e999"));
  const double weights[] = {0, 0, 1, 0, 3};
  const uint64_t thresholds[] = {0, 0, 0, 250, 250};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(weights[i], _setup->pictures[i].weight) << i;
    EXPECT_EQ(thresholds[i], _setup->pictures[i].threshold) << i;
  }
  // Weights too large to add up and a negative total size stay in range.
  _frontEnd.messages.clear();
  _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
  ASSERT_TRUE(Interpret({"L:0x7fffffffffffffff", "P:a.bmp:1e308", "P:b.bmp:1e308", "P:c.bmp:1e308"}));
  for (const SetupPicture& p : _setup->pictures) EXPECT_LE(p.threshold, uint64_t(INT64_MAX));
  _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
  ASSERT_TRUE(Interpret({"L:-100", "P:a.bmp:1", "P:b.bmp:1"}));
  EXPECT_EQ(0u, _setup->pictures[1].threshold);
  EXPECT_TRUE(_frontEnd.messages.empty()) << "no warnings outside debug mode";
}

}  // namespace
