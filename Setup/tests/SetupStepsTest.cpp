// The run sequence: the command line, the start of a run, discs, the wizard
// and the end of a run.
#include "SetupFixture.h"

#include <algorithm>

#include "Platform/Process.h"

#include "Platform/Machine.h"
#include "Platform/Registry.h"
#include "Setup/PelSetupApp.h"

// With a single argument, "-DEBUG" (in any case) turns on debug mode, and anything else is taken
// as the package. With two arguments, x.exe is not taken as the package and "-debug" does not turn
// on debug.
TEST(SetupCommandLineTest, OneArgumentIsDebugOrThePackageAndOptionsComeBesideIt) {
  SetupCommandLine line = ParseSetupCommandLine({"-DEBUG"});
  EXPECT_TRUE(line.debug);
  EXPECT_TRUE(line.resourceModule.empty());
  line = ParseSetupCommandLine({"x.exe"});
  EXPECT_FALSE(line.debug);
  EXPECT_EQ("x.exe", line.resourceModule);
  line = ParseSetupCommandLine({"x.exe", "-debug"});
  EXPECT_FALSE(line.debug);
  EXPECT_TRUE(line.resourceModule.empty());
  line = ParseSetupCommandLine({"-silent", "-dir=C:\\Games\\X", "-lang=French", "-log=run.log", "pkg.exe"});
  EXPECT_TRUE(line.silent);
  EXPECT_EQ("C:\\Games\\X", line.destination);
  EXPECT_EQ("French", line.language);
  EXPECT_EQ("run.log", line.logFile);
  EXPECT_EQ("pkg.exe", line.resourceModule);
  // The suffix is the language in lower case after a dot. English gets no suffix.
  EXPECT_EQ(".french", LanguageSuffix("French"));
  EXPECT_EQ("", LanguageSuffix("English"));
  EXPECT_TRUE(line.tasks.empty());
  // The option name is matched in any case. The task list is split at commas, each name is
  // trimmed, and empty pieces such as ",," are dropped.
  line = ParseSetupCommandLine({"-silent", "-TASKS=createdesktop, Read me ,,x", "pkg.exe"});
  EXPECT_EQ((std::vector<std::string>{"createdesktop", "Read me", "x"}), line.tasks);
  EXPECT_EQ("pkg.exe", line.resourceModule);
}

// A DirectX failure and an unknown result such as 17 both map to exit code 0, like success.
TEST(SetupResultTest, ExitCodesTellTheOutcome) {
  const int cases[][2] = {{ResultOk, 0}, {ResultInternalError, 1}, {ResultCancelled, 2}, {ResultError, 3},
                          {ResultRestart, 4}, {ResultDirectXFailed, 0}, {17, 0}};
  for (const auto& c : cases) EXPECT_EQ(c[1], ExitCodeOfResult(c[0])) << c[0];
}

// The run looks for setup.dat in the current folder, as the step zero message shows. So SetUp
// moves into the source folder, and TearDown moves back and removes the product key the scripts
// use.
class StepTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    _cwd = Platform::CurrentFolder();
    ASSERT_TRUE(Platform::SetCurrentFolder(Src("").c_str()));
    LoadTexts("SETUP_STR_ALREADY_INSTALLED,installed\nSETUP_STR_RESULT_CANCELUSER,cancelled\n"
              "SETUP_STR_NO_ACCESS,no rights\nSETUP_STR_RESULT_ERROR,failed\nSETUP_STR_ERR_FILE_READ,cannot read %1\n");
  }
  void TearDown() override {
    Platform::SetCurrentFolder(_cwd.c_str());
    Platform::DeleteRegTree(Platform::RegRoot::LocalMachine, "Software\\GameKitSetupTest");
    SetupTest::TearDown();
  }
  // A package without the prerequisite installers.
  void Script(const std::string& lines) {
    // Every script gets a size and the product key, and turns off the DirectX and OpenAL
    // installers so that no run depends on them.
    Write(Src("setup.dat"), "L:1\r\nR:Software\\GameKitSetupTest\r\nQ:directx:no\r\nQ:openAL:no\r\n" + lines);
  }
  // Step zero treats an existing product key as an earlier installation.
  void Installed() {
    Platform::RegKey key;
    ASSERT_TRUE(key.Create(Platform::RegRoot::LocalMachine, "Software\\GameKitSetupTest"));
  }
  std::string _cwd;
};

// RunStep returns the step to run next: 1 for the wizard, 10 for copying, 100 for the end. Step
// zero reads the script, so each new script needs a fresh object. When the product is installed
// and the user answers no, the run ends cancelled. forceinstall:silent skips the question and the
// wizard and goes to 10, while forceinstall:yes skips only the question.
TEST_F(StepTest, StepZeroGoesToTheWizardOrAsksWhenInstalled) {
  Script("");
  EXPECT_EQ(1, _setup->RunStep(0));
  Installed();
  _frontEnd.answerYes = false;
  _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
  EXPECT_EQ(100, _setup->RunStep(0));
  EXPECT_EQ("installed", _frontEnd.messages.at(0));
  EXPECT_EQ(ResultCancelled, _setup->result);

  Script("Q:forceinstall:silent\r\n");
  _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
  EXPECT_EQ(10, _setup->RunStep(0));
  Script("Q:forceinstall:yes\r\n");
  _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
  EXPECT_EQ(1, _setup->RunStep(0));
}

// Missing install rights end the run with ResultError and the "no rights" message. A missing
// setup.dat ends it with ResultInternalError and a message naming the full path of the script.
TEST_F(StepTest, StepZeroEndsWithoutRightsOrScript) {
  _setup->installRights = false;
  EXPECT_EQ(100, _setup->RunStep(0));
  EXPECT_EQ("no rights", _frontEnd.messages.at(0));
  EXPECT_EQ(ResultError, _setup->result);
  _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
  EXPECT_EQ(100, _setup->RunStep(0));
  EXPECT_EQ("cannot read " + Platform::DisplayPath(Platform::CurrentFolder() + "\\setup.dat"), _frontEnd.messages.at(1));
  EXPECT_EQ(ResultInternalError, _setup->result);
}

// destinationOverride wins over the I:N line. The MAIN value holds the destination without its
// trailing separator, so adding "/" gives Dest("") back.
TEST_F(StepTest, AWholeRunThroughTheWizardAndOneItCancels) {
  Write(Src("a.txt"), "a");
  Script("I:N:" + _dir + "/dest\r\nU:D:Uninstall.exe:GameKitSetupTest:Test\r\nF:a.txt:a.txt\r\n");
  _setup->destinationOverride = Dest("");
  while (_setup->AdvanceSetup()) {
  }
  EXPECT_EQ(1, _frontEnd.wizards);
  EXPECT_EQ(ResultOk, _setup->result);
  EXPECT_EQ("a", Read(Dest("a.txt")));
  EXPECT_NE("<missing>", Read(Dest("Uninstall.log")));
  std::string main;
  Platform::RegKey key;
  ASSERT_TRUE(key.Open(Platform::RegRoot::LocalMachine, "Software\\GameKitSetupTest"));
  ASSERT_TRUE(key.GetText("MAIN", &main));
  EXPECT_EQ(Dest(""), main + "/");

  // The second run reuses the script file already on disk. A wizard that is not finished ends the
  // run as cancelled, and no destination folder is left.
  Platform::RemoveTree(Dest("").c_str());
  Platform::DeleteRegTree(Platform::RegRoot::LocalMachine, "Software\\GameKitSetupTest");
  _frontEnd.finishWizard = false;
  _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
  while (_setup->AdvanceSetup()) {
  }
  EXPECT_EQ(ResultCancelled, _setup->result);
  EXPECT_EQ("cancelled", _frontEnd.messages.back());
  EXPECT_FALSE(Platform::FolderExists(Dest("").c_str()));
}

namespace {

// When the user presses Cancel on the copying page, relative to the run
// steps that the page's timer drives.
enum class CancelMoment {
  AsThePageOpens,      // before the first step
  BetweenCopyTicks,    // a file copied, more to come
  InsideACopyStep,     // the window system delivers the click while a step shows progress
  CopyJustEnded,       // the copy worker stopped, the prerequisites next
  AfterDirectXFailed,  // a step has set a result of its own
  AfterRegistry,       // the product's key is written
  AsTheWizardFinishes  // the last step has just ended the wizard with Finish
};

// The copying page of a window system, driven tick by tick: the cancel
// question comes once, at the moment given, and the sheet then ends as
// cancelled, or with Finish when the last tick had already finished it.
class CancellingFrontEnd : public RecordingFrontEnd {
 public:
  // Chooses which test in Due, or which progress call, asks the cancel question.
  CancelMoment moment = CancelMoment::AsThePageOpens;
  // Set once the question has been asked, so it is asked at most once per run.
  bool asked = false;
  // The user's answer to the cancel question, taken from answerYes through ConfirmCancelHeld.
  bool confirmed = false;
  // Whether a timer tick after a confirmed cancel still ran a step. A cancelled run expects false.
  bool tickRanAfterYes = false;
  // Whether the installation was still there when the player was told of
  // the cancel: "Nothing was changed" must already be true.
  std::string destination;
  bool installedAtResult = false;

  // The destination folder is checked at the moment the "cancelled" message is shown. That is how
  // a rollback that only comes after the message shows up.
  SetupAnswer ShowMessage(const std::string& caption, const std::string& text, const SetupMessageStyle& style) override {
    if (text == "cancelled" && !destination.empty()) installedAtResult = Platform::FolderExists(destination.c_str());
    return RecordingFrontEnd::ShowMessage(caption, text, style);
  }

  // Start opens the page, and then each pass of the loop checks whether the moment is due before
  // running one tick. The 1 ms sleep lets the background copy move on instead of being polled
  // without pause. The cap of 100000 passes keeps a stuck page from hanging the test.
  bool RunWizard(CSetupObject& setup) override {
    WizardCopying page(setup);
    _page = &page;
    page.Start();
    bool finished = false;
    for (int i = 0; i < 100000; ++i) {
      if (!asked && Due(setup, finished)) {
        asked = true;
        confirmed = page.ConfirmCancelHeld();
      }
      // Once confirmed, the sheet ends with the finish state it had already reached, after one
      // more tick is tried.
      if (confirmed) return Ended(page, finished);
      if (finished) return true;
      finished = page.Tick(0).finished;
      if (!finished && setup.IsCopyRunning()) Platform::SleepMilliseconds(1);
    }
    ADD_FAILURE() << "the copying page never finished";
    return false;
  }
  // Progress is reported from inside a running step. Asking here, after some bytes are copied,
  // puts the question in the middle of that step. It uses the page that RunWizard stored in _page.
  void ShowProgress(uint64_t copied, uint64_t total, const std::string& file) override {
    RecordingFrontEnd::ShowProgress(copied, total, file);
    if (moment == CancelMoment::InsideACopyStep && !asked && copied > 0) {
      asked = true;
      confirmed = _page->ConfirmCancelHeld();
    }
  }

 private:
  // Each moment is tied to the step number the run has reached between ticks. BetweenCopyTicks
  // also needs step 11 with items holding one entry, and AsTheWizardFinishes waits for a tick that
  // returned finished.
  bool Due(const CSetupObject& setup, bool finished) const {
    switch (moment) {
      case CancelMoment::AsThePageOpens: return setup.currentStep == 10;
      case CancelMoment::BetweenCopyTicks: return setup.currentStep == 11 && setup.items.size() == 1;
      case CancelMoment::InsideACopyStep: return false;
      case CancelMoment::CopyJustEnded: return setup.currentStep == 20;
      case CancelMoment::AfterDirectXFailed: return setup.currentStep == 25;
      case CancelMoment::AfterRegistry: return setup.currentStep == 45;
      case CancelMoment::AsTheWizardFinishes: return finished;
    }
    return false;
  }
  // The timer may still fire before the sheet is gone.
  bool Ended(WizardCopying& page, bool finished) {
    tickRanAfterYes = page.Tick().ran;
    return finished;
  }

  WizardCopying* _page = nullptr;
};

}  // namespace

// Whenever the user confirms the cancel question, the run ends cancelled
// and leaves nothing behind: not when a step had set a result of its own,
// not when the last step had just finished the wizard.
TEST_F(StepTest, ACancelConfirmedAtAnyMomentOfTheCopyingPageRollsEverythingBack) {
  // Three 100000-byte files match the size of 300000. The "Q:directx:silent" line lets a step set
  // a DirectX result of its own, while the run still ends with ResultOk.
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) Write(Src(name), std::string(100000, name[0]));
  Write(Src("setup.dat"),
        "L:300000\r\nR:Software\\GameKitSetupTest\r\nQ:directx:silent\r\nQ:openAL:no\r\n"
        "U:D:Uninstall.exe:GameKitSetupTest:Test\r\nF:a.bin:a.bin\r\nF:b.bin:b.bin\r\nF:c.bin:c.bin\r\n");
  LoadTexts(
      "SETUP_STR_RESULT_CANCELUSER,cancelled\nSETUP_STR_CANCEL_SETUP_VERIFY,really?\n"
      "SETUP_STR_RESULT_DIRECTX_ERROR,no DirectX\n");
  struct Case {
    CancelMoment moment;
    bool yes;
  };
  // Every moment is confirmed with yes. The last case answers no at the DirectX moment, to show
  // that asking alone changes nothing.
  const Case cases[] = {
      {CancelMoment::AsThePageOpens, true},      {CancelMoment::BetweenCopyTicks, true},
      {CancelMoment::InsideACopyStep, true},     {CancelMoment::CopyJustEnded, true},
      {CancelMoment::AfterDirectXFailed, true},  {CancelMoment::AfterRegistry, true},
      {CancelMoment::AsTheWizardFinishes, true}, {CancelMoment::AfterDirectXFailed, false},
  };
  // Each case builds its own front end and setup object, so no question state or result carries
  // over.
  for (const Case& c : cases) {
    const std::string label = "moment " + std::to_string(int(c.moment)) + (c.yes ? " yes" : " no");
    CancellingFrontEnd frontEnd;
    frontEnd.moment = c.moment;
    frontEnd.answerYes = c.yes;
    frontEnd.destination = Dest("");
    CSetupObject setup(frontEnd, _integration);
    setup.sources.SetResourceModulePath(Src("no-module.exe"));
    setup.destinationOverride = Dest("");
    // The moment between two files' ticks exists when each file has a worker of its own.
    if (c.moment == CancelMoment::BetweenCopyTicks) setup.copyBatchFiles = 1;
    while (setup.AdvanceSetup()) {
    }
    // Checking asked first makes sure the chosen moment was really reached before the outcome is
    // judged.
    ASSERT_TRUE(frontEnd.asked) << label;
    ASSERT_FALSE(frontEnd.messages.empty()) << label;
    Platform::RegKey key;
    // When declined, the run goes on: the DirectX message is shown, the last file arrives, and the
    // product key is written.
    if (!c.yes) {
      EXPECT_EQ(ResultOk, setup.result) << label;
      EXPECT_EQ("no DirectX", frontEnd.messages.back()) << label;
      EXPECT_EQ(std::string(100000, 'c'), Read(Dest("c.bin"))) << label;
      EXPECT_TRUE(key.Open(Platform::RegRoot::LocalMachine, "Software\\GameKitSetupTest")) << label;
    } else {
      EXPECT_EQ(ResultCancelled, setup.result) << label;
      EXPECT_EQ("cancelled", frontEnd.messages.back()) << label;
      EXPECT_FALSE(frontEnd.installedAtResult) << label << ": the message came before the rollback";
      EXPECT_EQ(std::count(frontEnd.messages.begin(), frontEnd.messages.end(), "no DirectX"), 0) << label;
      EXPECT_FALSE(frontEnd.tickRanAfterYes) << label;
      EXPECT_FALSE(Platform::FolderExists(Dest("").c_str())) << label;
      EXPECT_FALSE(key.Open(Platform::RegRoot::LocalMachine, "Software\\GameKitSetupTest")) << label;
    }
    // All cases share one destination and one key, so both are cleared before the next case.
    Platform::RemoveTree(Dest("").c_str());
    Platform::DeleteRegTree(Platform::RegRoot::LocalMachine, "Software\\GameKitSetupTest");
  }
}

// A filetype line gives the extension, program name, program path and icon index. The open command
// becomes the quoted full path followed by "%1". filetypeex also adds an AppsTable entry under the
// extension. In a registry value, %(INSTALL_PATH) becomes the destination without its trailing
// separator, and %% becomes a single %.
TEST_F(StepTest, FileTypesAndRegistryValuesAreRegisteredAndLogged) {
  using Platform::RegRoot;
  Write(Src("a.txt"), "a");
  Script("U:D:Uninstall.exe:GameKitSetupTest:Test\r\nA:Test\r\nF:a.txt:a.txt\r\n"
         "Q:filetype:.gkt1:GameKitSetupTest.One:bin\\one.exe:0\r\n"
         "Q:filetypeex:.gkt2:GameKitSetupTest.Two:two.exe:1:GameKitSetupTest:3\r\n"
         "Q:registry:Path:string:hkcu:Software\\GameKitSetupTest:%(INSTALL_PATH)\\bin 100%%\r\n"
         "Q:registry:Bad:dword:hkcu:Software\\GameKitSetupTest:1\r\n");
  _setup->silent = true;
  _setup->destinationOverride = Dest("");
  while (_setup->AdvanceSetup()) {
  }
  ASSERT_EQ(ResultOk, _setup->result);
  // Dest("") ends in a separator, and INSTALL_PATH does not.
  const std::string dest = Dest("").substr(0, Dest("").size() - 1);
  std::string text;
  Platform::RegKey key;
  ASSERT_TRUE(key.Open(RegRoot::ClassesRoot, "GameKitSetupTest.One\\shell\\open\\command"));
  ASSERT_TRUE(key.GetText("", &text));
  EXPECT_EQ("\"" + Dest("") + "bin\\one.exe\" \"%1\"", text);
  ASSERT_TRUE(key.Open(RegRoot::ClassesRoot, ".gkt2\\AppsTable\\GameKitSetupTest"));
  ASSERT_TRUE(key.GetText("", &text));
  EXPECT_EQ(Dest("") + "two.exe", text);
  ASSERT_TRUE(key.Open(RegRoot::CurrentUser, "Software\\GameKitSetupTest"));
  ASSERT_TRUE(key.GetText("Path", &text));
  EXPECT_EQ(dest + "\\bin 100%", text);
  EXPECT_FALSE(key.GetText("Bad", &text));
  key.Close();

  // The uninstall log records each created class key as C:, the shared AppsTable entry as A: with
  // the extension and product, and the user value as U: with key and name. Each record ends in CR
  // LF.
  const std::string log = Read(Dest("Uninstall.log"));
  for (const char* record : {"C:.gkt1\r\n", "C:GameKitSetupTest.One\\shell\\open\\command\r\n",
                             "C:GameKitSetupTest.One\\DefaultIcon\r\n", "A:.gkt2:GameKitSetupTest\r\n",
                             "U:Software\\GameKitSetupTest:Path\r\n"})
    EXPECT_NE(std::string::npos, log.find(record)) << record;

  // With this product as the only one registered under .gkt2, removing it leaves no .gkt2 key. The
  // other keys are then removed by hand.
  _integration.RemoveSharedFileType(".gkt2", "GameKitSetupTest");
  EXPECT_FALSE(key.Open(RegRoot::ClassesRoot, ".gkt2"));
  for (const char* path : {".gkt1", "GameKitSetupTest.One"}) Platform::DeleteRegTree(RegRoot::ClassesRoot, path);
  Platform::DeleteRegTree(RegRoot::CurrentUser, "Software\\GameKitSetupTest");
}

// The product is already installed and the front end would answer no. A silent run still installs
// without showing the wizard, and writes the question to the run log instead of asking.
TEST_F(StepTest, SilentRunsSkipTheWizardAndAnswerEveryQuestionUnattended) {
  Write(Src("a.txt"), "a");
  Installed();
  Script("F:a.txt:a.txt\r\n");
  _frontEnd.answerYes = false;  // the front end is not asked
  _setup->silent = true;
  _setup->destinationOverride = Dest("");
  _setup->runLogPath = _dir + "/run.log";
  while (_setup->AdvanceSetup()) {
  }
  EXPECT_EQ(0, _frontEnd.wizards);
  EXPECT_EQ(ResultOk, _setup->result);
  EXPECT_EQ("a", Read(Dest("a.txt")));
  const std::string log = Read(_dir + "/run.log");
  EXPECT_NE(std::string::npos, log.find("message: installed\n"));
  // The copy line names the source through the current folder, which SetUp set to the source
  // folder.
  EXPECT_NE(std::string::npos, log.find("copy " + Platform::CurrentFolder() + "\\a.txt"));
  EXPECT_NE(std::string::npos, log.find("result 0\n"));
}

// Drives are folders under the test folder's machine/drive_x, and each label is in .windows-label.
// Both D and E hold the test file, but only D carries the label, matched in any case. RunCopy
// returns 20 when copying ends and 100 on error.
TEST_F(StepTest, DiscsAreFoundByLabelAndTestFile) {
  if (Platform::MachineRoot().empty()) GTEST_SKIP() << "the drives of this machine are the system's own";
  Write(_dir + "/machine/drive_d/.windows-label", "GAME_CD2\n");
  Write(_dir + "/machine/drive_d/disc2.id", "");
  Write(_dir + "/machine/drive_d/files/b.txt", "from disc");
  Write(_dir + "/machine/drive_e/disc2.id", "");
  Write(_dir + "/machine/drive_e/files/b.txt", "wrong disc");
  _setup->destinationDirectory = Dest("");
  ASSERT_TRUE(Interpret({"L:1", "C:game_cd2:disc2.id:files", "F:b.txt:b.txt"}));
  EXPECT_EQ(20, RunCopy());
  EXPECT_EQ("from disc", Read(Dest("b.txt")));
  EXPECT_EQ("D:\\", _setup->currentDiscRoot);

  // With a label no drive has, no disc is found. Once testVolumeLabel is off, the test file alone
  // finds a drive.
  std::string root;
  _setup->discs[0].label = "OTHER";
  EXPECT_FALSE(_setup->FindDisc(0, &root));
  _setup->testVolumeLabel = false;
  EXPECT_TRUE(_setup->FindDisc(0, &root));

  // A disc that is not there: the copy ends with an error.
  _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
  _setup->silent = true;
  ASSERT_TRUE(Interpret({"L:1", "C:GAME_CD3:disc3.id:", "F:b.txt:b.txt"}));
  EXPECT_EQ(100, RunCopy());
  EXPECT_EQ(ResultError, _setup->result);
}

// The front end looks for the disc up to five times and calls beforeDiscLook with the index of
// each look. The files appear before the third look, and the prompt stops once the disc is found,
// so exactly three looks are made.
TEST_F(StepTest, TheDiscPromptWaitsUntilTheDiscIsIn) {
  if (Platform::MachineRoot().empty()) GTEST_SKIP() << "the drives of this machine are the system's own";
  Write(_dir + "/machine/drive_d/.windows-label", "GAME_CD2\n");
  _setup->destinationDirectory = Dest("");
  ASSERT_TRUE(Interpret({"L:1", "C:GAME_CD2:disc2.id:files", "F:b.txt:b.txt"}));
  // The disc goes in while the prompt waits, before its third look.
  _frontEnd.discLooks = 5;
  int looks = 0;
  _frontEnd.beforeDiscLook = [&](int look) {
    looks = look + 1;
    if (look == 2) {
      Write(_dir + "/machine/drive_d/disc2.id", "");
      Write(_dir + "/machine/drive_d/files/b.txt", "from disc");
    }
  };
  EXPECT_EQ(20, RunCopy());
  EXPECT_EQ(3, looks);
  EXPECT_EQ((std::vector<std::string>{"Please insert the disc \"GAME_CD2\"."}), _frontEnd.discPrompts);
  EXPECT_EQ("from disc", Read(Dest("b.txt")));
  EXPECT_EQ(0, _setup->currentDisc);

  // The table's own text, and a prompt given up: the run ends with an error.
  _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
  LoadTexts("SETUP_STR_INSERT_DISC,Bitte legen Sie diesen Datenträger ein:\n");
  _frontEnd.discPrompts.clear();
  _frontEnd.beforeDiscLook = nullptr;
  _setup->destinationDirectory = Dest("");
  ASSERT_TRUE(Interpret({"L:1", "C:GAME_CD3:disc3.id:", "F:c.txt:c.txt"}));
  EXPECT_EQ(100, RunCopy());
  EXPECT_EQ(ResultError, _setup->result);
  EXPECT_EQ((std::vector<std::string>{"Bitte legen Sie diesen Datenträger ein: \"GAME_CD3\"."}), _frontEnd.discPrompts);
}

// Each tool appends its own path and arguments to ran.txt. Task names are matched, in any case,
// against the action labels after expansion: "run demo" matches both "Run Demo" actions, and
// "Desktop Icon" matches "Desktop icon". CREATEDESKTOP matches the built-in target itself.
TEST_F(StepTest, AnUnattendedRunCarriesOutTheTasksItsCommandLineNames) {
  if (Platform::MachineRoot().empty()) GTEST_SKIP() << "the actions run shell scripts";
  LoadTexts("SETUP_ACTION_RUN,Run %0\nSETUP_STR_RESULT_OK,done\n");
  const std::string tool = "#!/bin/sh\necho \"$0 $*\" >>\"" + _dir + "/ran.txt\"\n";
  for (const char* name : {"first.sh", "second.sh", "third.sh"}) {
    Write(Dest(name), tool);
    ASSERT_TRUE(Platform::MakeExecutable(Dest(name).c_str()));
  }
  struct Case {
    std::vector<std::string> tasks;
    const char* ran;  // the programs that ran, in order
    bool desktop;     // the desktop shortcuts were made
  } cases[] = {
      {{}, "", false},
      {{"CREATEDESKTOP"}, "", true},
      {{"run demo", "Third"}, "first.sh second.sh third.sh ", false},  // labels as the result dialog shows them
      {{"Desktop Icon", "RUN DEMO"}, "first.sh second.sh ", true},
      {{"unknown", "first.sh"}, "", false},  // targets other than the two built-in ones are no names
  };
  for (const Case& c : cases) {
    _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
    _setup->silent = true;
    _setup->silentTasks = c.tasks;
    _setup->productName = "Demo";
    _setup->destinationDirectory = Dest("");
    // Counters and the run record are reset, so that each case sees only its own runs.
    _integration.desktopShortcuts = 0;
    Platform::DeleteFile((_dir + "/ran.txt").c_str());
    ASSERT_TRUE(Interpret({"L:1", "W:-:D:first.sh|$SETUP_ACTION_RUN", "W:-:D:second.sh|$SETUP_ACTION_RUN",
                           "E:-:A:createdesktop|Desktop icon", "W:-:D:third.sh|third"}));
    _frontEnd.offered.clear();
    // A silent run carries out the named tasks at step 100 and offers no result dialog.
    EXPECT_EQ(kStepEnd, _setup->RunStep(100));
    EXPECT_TRUE(_frontEnd.offered.empty()) << "no result dialog";
    std::string ran = Read(_dir + "/ran.txt");
    if (ran == "<missing>") ran.clear();
    std::string names;
    // Each ".sh" found in the record gives one name: the part after the last separator before it.
    // The names are joined in the order the tools ran.
    for (size_t at = 0; (at = ran.find(".sh", at)) != std::string::npos; at += 3) {
      const size_t start = ran.find_last_of("/\\", at) + 1;
      names += ran.substr(start, at + 3 - start) + " ";
    }
    EXPECT_EQ(c.ran, names) << c.tasks.size();
    EXPECT_EQ(c.desktop ? 1 : 0, _integration.desktopShortcuts) << c.tasks.size();
  }
}

TEST_F(StepTest, TickedFinishingActionsRunInScriptOrderWithTheLanguageSuffix) {
  if (Platform::MachineRoot().empty()) GTEST_SKIP() << "the actions run shell scripts";
  LoadTexts("SETUP_ACTION_RUN,Run %0\nSETUP_STR_RESULT_OK,done\n");
  const std::string tool = "#!/bin/sh\necho \"$0 $*\" >>\"" + _dir + "/ran.txt\"\n";
  for (const char* name : {"tool.french.sh", "tool.sh", "bg.sh"}) {
    Write(Dest(name), tool);
    ASSERT_TRUE(Platform::MakeExecutable(Dest(name).c_str()));
  }
  _setup->productName = "Demo";
  _setup->languageSuffix = ".french";
  _setup->destinationDirectory = Dest("");
  // %L in a path becomes the language suffix, so both W actions run tool.french.sh. The labels are
  // offered after expansion and in script order. Only the two W actions start a program, which
  // gives two lines in the record.
  ASSERT_TRUE(Interpret({"L:1", "W:+:D:tool%L.sh|$SETUP_ACTION_RUN", "W:+:D:tool%L.sh|again", "E:-:A:other|none"}));
  _frontEnd.tickActions = true;
  EXPECT_EQ(kStepEnd, _setup->RunStep(100));
  EXPECT_EQ((std::vector<std::string>{"Run Demo", "again", "none"}), _frontEnd.offered);
  const std::string ran = Read(_dir + "/ran.txt");
  EXPECT_EQ(2, std::count(ran.begin(), ran.end(), '\n')) << ran;
  EXPECT_NE(std::string::npos, ran.find("tool.french.sh")) << ran;
  // A run that is not silent ends with the result message.
  EXPECT_EQ("done", _frontEnd.messages.back());

  // E with arguments starts the program with its quoted path and the rest.
  _setup->finishingActions = {"E:-:D:bg.sh -quiet x|start"};
  EXPECT_EQ(kStepEnd, _setup->RunStep(100));
  std::string line;
  for (int i = 0; i < 200 && (line = Read(_dir + "/ran.txt")).find("-quiet x") == std::string::npos; ++i)
    Platform::SleepMilliseconds(10);
  EXPECT_NE(std::string::npos, line.find("bg.sh -quiet x")) << line;
}
