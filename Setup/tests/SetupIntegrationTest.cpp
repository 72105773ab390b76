// The registrations after the copy: the prerequisite installers with their
// outcomes, the restart question, firewall, Game Explorer, the programs to
// run, and registry keys and file types that existed before the
// installation.
#include "SetupFixture.h"

#include <algorithm>

#include "Platform/Machine.h"
#include "Platform/Process.h"
#include "Platform/Registry.h"
#include "Setup/SetupNames.h"
#include "Uninstall/Uninstaller.h"

namespace {

using Platform::RegRoot;

// The messages the tests expect come from these texts. OpenAL exit codes 3010, -5 and 7 have no
// entry here, so their expected "Unable to install OpenAL" texts are built by the code under test,
// not looked up in this table.
const char kTexts[] =
    "SETUP_STR_OPEN_AL_ERROR_PATH,no OpenAL installer\n"
    "SETUP_STR_OPEN_AL_ERROR,OpenAL did not start\n"
    "SETUP_STR_OPEN_AL_REBOOT,OpenAL wants a restart\n"
    "SETUP_STR_OPEN_AL_ACCESS_DENIED,OpenAL was denied\n"
    "SETUP_STR_RESULT_RESTART,restart now?\n"
    "SETUP_STR_RESULT_ERROR,failed\n";

// Whether this is the Linux build, where the Windows libraries are absent
// and test programs are shell scripts.
bool Posix() { return !Platform::MachineRoot().empty(); }

// Adds the texts, a product name, a destination and a log file to the base fixture; TearDown
// clears every environment variable and registry tree the tests touch, so that no value leaks into
// the next test.
class IntegrationTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    // Must follow the base SetUp, which clears all string tables; loaded earlier, the texts would
    // be wiped.
    LoadTexts(kTexts);
    _setup->productName = "GkIntegrationTest";
    _setup->destinationDirectory = Dest("");
    _fakeLog = _dir + "/fake.log";
    // Programs written by WriteFakeProgram append a line to this file on each run; Read returns
    // "<missing>" when no program ran at all.
    Platform::SetEnv("GK_FAKE_LOG", _fakeLog.c_str());
  }
  void TearDown() override {
    // Reset to nullptr so that an exit code or a library answer set by one test does not carry
    // over into the next.
    for (const char* name : {"GK_FAKE_LOG", "GK_FAKE_OPENAL_EXIT", "GK_FAKE_DX_SETUP", "GK_FAKE_DX_VERSION",
                             "GK_FAKE_DX_REVISION", "GK_FAKE_GE_RESULT"})
      Platform::SetEnv(name, nullptr);
    // Done before the base TearDown, because that resets _setup and InstallerDataFolder could no
    // longer be asked.
    Platform::RemoveTree(_setup->InstallerDataFolder().c_str());
    // Both roots are cleared, because scripts here write to HKEY_LOCAL_MACHINE and also to
    // HKEY_CURRENT_USER (the "Mine" value).
    Platform::DeleteRegTree(RegRoot::LocalMachine, "Software\\GameKitIntegrationTest");
    Platform::DeleteRegTree(RegRoot::CurrentUser, "Software\\GameKitIntegrationTest");
    SetupTest::TearDown();
  }

  // A program that notes its arguments in the fake log and exits with
  // GK_FAKE_OPENAL_EXIT: the Windows build's stand-in, or a shell script.
  void WriteFakeProgram(const std::string& path) {
#ifdef GK_FAKE_OPENAL
    // Copies the bytes of the program whose path the build supplies.
    Write(path, Read(GK_FAKE_OPENAL));
#else
    // Every program written this way logs the word "OpenAL" followed by its arguments, so the
    // programs-to-run test also expects lines such as "OpenAL /q x". The exit code is 0 when
    // GK_FAKE_OPENAL_EXIT is unset.
    Write(path, "#!/bin/sh\necho OpenAL \"$@\" >>\"$GK_FAKE_LOG\"\nexit ${GK_FAKE_OPENAL_EXIT:-0}\n");
    // The script is run directly, so it needs the execute bit that WriteFileAtomic does not set.
    ASSERT_TRUE(Platform::MakeExecutable(path.c_str()));
#endif
  }

  // The Windows build's stand-in for the DirectX setup library beside the
  // script; false where there is none.
  bool InstallFakeDirectX() {
#ifdef GK_FAKE_DSETUP
    // Placed in the source folder under the name the setup looks for beside the script.
    Write(Src(kDirectXLibrary), Read(GK_FAKE_DSETUP));
    return true;
#else
    return false;
#endif
  }

  std::string _fakeLog;
};

// Traced from the table: from ResultOk, outcome 0 stays Ok, 1 becomes ResultRestart, and any
// negative outcome (-1 or -9) becomes ResultDirectXFailed. An earlier ResultError or
// ResultDirectXFailed is kept whatever the outcome.
TEST(DirectXOutcome, SetsTheResultWithoutHidingAnEarlierError) {
  struct Case {
    int result, outcome, expected;
  } cases[] = {
      {ResultOk, 0, ResultOk},           {ResultOk, 1, ResultRestart},
      {ResultOk, -1, ResultDirectXFailed}, {ResultOk, -9, ResultDirectXFailed},
      {ResultError, -1, ResultError},    {ResultError, 1, ResultError},
      {ResultDirectXFailed, 1, ResultDirectXFailed},
  };
  // The inputs are streamed so that a failing case names itself.
  for (const Case& c : cases) EXPECT_EQ(c.expected, DirectXSetupResult(c.result, c.outcome)) << c.result << " " << c.outcome;
}

TEST_F(IntegrationTest, OpenALOutcomesHaveTheirMessages) {
  struct Case {
    int outcome;
    bool found;
    const char* message;
  } cases[] = {
      {0, true, ""},
      {-1, false, "no OpenAL installer"},
      {-1, true, "OpenAL did not start"},
      {1, true, "OpenAL wants a restart"},
      {2, true, "OpenAL was denied"},
      {3010, true, "Unable to install OpenAL.\nReturned value was: 3010"},
      {-5, true, "Unable to install OpenAL.\nReturned value was: -5"},
  };
  // Outcome -1 has two texts, chosen by `found`; 0 gives the empty string; 1 and 2 map to table
  // texts; any other value is shown as a number.
  for (const Case& c : cases) EXPECT_EQ(c.message, OpenALOutcomeMessage(c.outcome, c.found)) << c.outcome;
}

TEST_F(IntegrationTest, OpenALRunsTheInstallerDataCopyFirstAndTheSetupResultStays) {
  // The first cases use only the copy beside the script.
  WriteFakeProgram(Src(kOpenALInstaller));
  struct Case {
    const char* exit;
    const char* message;  // null: none
  } cases[] = {{"0", nullptr}, {"1", "OpenAL wants a restart"}, {"2", "OpenAL was denied"},
               {"7", "Unable to install OpenAL.\nReturned value was: 7"}};
  for (const Case& c : cases) {
    _frontEnd.messages.clear();
    Platform::SetEnv("GK_FAKE_OPENAL_EXIT", c.exit);
    // InstallOpenAL returns true only for exit 0, the one case without a message.
    EXPECT_EQ(c.message == nullptr, _integration.InstallOpenAL(*_setup)) << c.exit;
    EXPECT_EQ(c.message ? std::vector<std::string>{c.message} : std::vector<std::string>(), _frontEnd.messages);
    // No OpenAL outcome changes the setup's result; a non-zero exit only produces a message.
    EXPECT_EQ(ResultOk, _setup->result);
  }
  // Shows that the installer was given the arguments "/s /r".
  EXPECT_NE(std::string::npos, Read(_fakeLog).find("OpenAL /s /r\n")) << Read(_fakeLog);

  // The copy in the installer data folder wins over the one beside the script.
  Platform::SetEnv("GK_FAKE_OPENAL_EXIT", "2");
  // The copy beside the script can no longer run, so seeing "OpenAL was denied" (exit 2) proves
  // that the installer data folder's copy was the one started.
  Write(Src(kOpenALInstaller), "not a program");
  // WithSeparator is needed so that the folder and the file name join into one path.
  WriteFakeProgram(WithSeparator(_setup->InstallerDataFolder()) + kOpenALInstaller);
  _frontEnd.messages.clear();
  _integration.InstallOpenAL(*_setup);
  EXPECT_EQ(std::vector<std::string>{"OpenAL was denied"}, _frontEnd.messages);

  // No installer anywhere.
  Platform::RemoveTree(_setup->InstallerDataFolder().c_str());
  // With both copies gone, `found` is false and the -1 outcome chooses the path message.
  Platform::DeleteFile(Src(kOpenALInstaller).c_str());
  _frontEnd.messages.clear();
  EXPECT_FALSE(_integration.InstallOpenAL(*_setup));
  EXPECT_EQ(std::vector<std::string>{"no OpenAL installer"}, _frontEnd.messages);
}

TEST_F(IntegrationTest, StepTwentyRunsDirectXOnlyWhenTheModeAndTheBoxSaySo) {
  // False on builds without the library, which changes the expected results below.
  const bool fake = InstallFakeDirectX();
  struct Case {
    DirectXMode mode;
    bool ticked;
    bool runs;
  } cases[] = {{DirectXMode::Silent, false, true},
               {DirectXMode::Dialog, true, true},
               {DirectXMode::Dialog, false, false},
               {DirectXMode::No, true, false}};
  for (const Case& c : cases) {
    Platform::DeleteFile(_fakeLog.c_str());
    // Reset for each case because DirectXSetupResult keeps an earlier failure, which would hide
    // this case's result.
    _setup->result = ResultOk;
    _setup->directx = c.mode;
    _setup->installDirectX = c.ticked;
    // Step 20 moves on to 25 whether or not DirectX ran.
    EXPECT_EQ(25, _setup->RunStep(20));
    // Without the setup library (the Linux build) DirectX counts as failed.
    const int expected = !c.runs ? ResultOk : fake ? ResultOk : ResultDirectXFailed;
    EXPECT_EQ(expected, _setup->result) << int(c.mode) << c.ticked;
    if (fake) {
      // The full argument text is compared, so any change to the call's flags must change this
      // string too.
      EXPECT_EQ(c.runs ? "DirectXSetupA " + _setup->sourceDirectory + "DirectX 0x00010018\n" : "<missing>",
                Read(_fakeLog));
    }
  }
  // The library's answers can only be set when the library is present.
  if (!fake) return;
  // The setup library's answers.
  _setup->directx = DirectXMode::Silent;
  // Pairs of the library's return value and the expected result; they agree with the
  // DirectXOutcome table (1 gives a restart, a negative value gives a failure).
  const int answers[][2] = {{1, ResultRestart}, {-3, ResultDirectXFailed}};
  for (const auto& a : answers) {
    _setup->result = ResultOk;
    // The library returns whatever this variable holds.
    Platform::SetEnv("GK_FAKE_DX_SETUP", std::to_string(a[0]).c_str());
    _setup->RunStep(20);
    EXPECT_EQ(a[1], _setup->result) << a[0];
  }
}

TEST_F(IntegrationTest, TheDirectXProbeReadsTheVersionFromTheSetupLibrary) {
  _setup->installDirectX = false;
  // With no library, the probe still ticks the box and leaves the version at 0.
  _setup->ProbeDirectX();
  EXPECT_TRUE(_setup->installDirectX);
  EXPECT_EQ(0u, _setup->directXVersion);
  if (!InstallFakeDirectX()) return;
  _setup->ProbeDirectX();
  // With the library present but no version variables set, the query fails and the version stays
  // 0.
  EXPECT_EQ(0u, _setup->directXVersion) << "the query failed";
  // These are the version and revision the library reports; the test only checks the formatted
  // result.
  Platform::SetEnv("GK_FAKE_DX_VERSION", "0x00040009");
  Platform::SetEnv("GK_FAKE_DX_REVISION", "0x00000904");
  _setup->installDirectX = false;
  _setup->ProbeDirectX();
  EXPECT_TRUE(_setup->installDirectX);
  // FormatDirectXVersion turns the probed numbers into the text compared here.
  EXPECT_EQ("9.0", _setup->FormatDirectXVersion());
}

TEST_F(IntegrationTest, ARestartIsAskedForAndTheExitCodeSaysSoWhateverTheAnswer) {
  // A finishing action is present so that the empty `offered` list shows the result dialog is
  // skipped when a restart is due.
  _setup->finishingActions = {"E:-:A:createdesktop|desktop"};
  for (bool yes : {false, true}) {
    _frontEnd.messages.clear();
    _frontEnd.answerYes = yes;
    _setup->result = ResultRestart;
    // Step 100 ends the run whatever the answer.
    EXPECT_EQ(kStepEnd, _setup->RunStep(100));
    EXPECT_EQ(std::vector<std::string>{"restart now?"}, _frontEnd.messages);
    // The counter lives in the shared integration object and is never reset: 0 after the No pass,
    // 1 after the Yes pass.
    EXPECT_EQ(yes ? 1 : 0, _integration.restarts);
    EXPECT_TRUE(_frontEnd.offered.empty()) << "no finishing actions";
    // Exit code 4 for a pending restart, whether or not the restart was accepted.
    EXPECT_EQ(4, ExitCodeOfResult(_setup->result));
  }
  // Unattended, the question is answered No.
  _setup->silent = true;
  // The count staying at 1 shows that no restart was attempted.
  _setup->result = ResultRestart;
  _setup->RunStep(100);
  EXPECT_EQ(1, _integration.restarts);
}

TEST_F(IntegrationTest, WithoutTheSystemsComponentsFirewallAndGameExplorerAnswerAsMissing) {
  // Both the firewall and the Game Explorer requests come from Q lines of the script.
  ASSERT_TRUE(Interpret({"L:1", "U:D:Uninstall.exe:GameKitIntegrationTest:Test", "A:Test", "Q:firewall:Demo:demo.exe",
                         "Q:gameexplorer:game.gdf"}));
  _setup->destinationDirectory = Dest("");
  // The firewall call is checked only on the Linux build, where the system components are absent;
  // there it fails without changing the result.
  if (Posix()) {
    EXPECT_FALSE(_integration.AddFirewallExceptions(*_setup));
    EXPECT_EQ(ResultOk, _setup->result);
  }
  // No helper library in the destination: an error.
  EXPECT_FALSE(_integration.RegisterGameExplorer(*_setup));
  EXPECT_EQ(ResultError, _setup->result);
  // Neither a W nor a G record is logged when registration fails, so the rollback and the
  // uninstaller find nothing to undo.
  for (const std::string& record : _setup->logs.at(0).records) {
    EXPECT_NE('W', record[0]) << record;
    EXPECT_NE('G', record[0]) << record;
  }
  // Without a description file Game Explorer is not asked.
  _setup->result = ResultOk;
  // An empty description file name makes RegisterGameExplorer return false without setting an
  // error.
  _setup->gameExplorerFile.clear();
  EXPECT_FALSE(_integration.RegisterGameExplorer(*_setup));
  EXPECT_EQ(ResultOk, _setup->result);
}

TEST_F(IntegrationTest, GameExplorerRegistersTheGameWithItsTasksAndTheRollbackRemovesIt) {
#ifndef GK_FAKE_GAMEUX
  // Runs only on builds that supply the helper library.
  GTEST_SKIP() << "Game Explorer's helper library is a Windows library";
#else
  ASSERT_TRUE(Interpret({"L:1", "U:D:Uninstall.exe:GameKitIntegrationTest:Test", "A:Test", "Q:gameexplorer:game.gdf",
                         "Q:geplaytask:Play:demo.exe:-window", "Q:geplaytask:Safe:demo.exe",
                         "Q:gesupporttask:Site:site.url:"}));
  _setup->destinationDirectory = Dest("");
  _setup->allUsers = true;
  Write(Dest(kGameExplorerLibrary), Read(GK_FAKE_GAMEUX));
  ASSERT_TRUE(_integration.RegisterGameExplorer(*_setup));
  EXPECT_EQ(ResultOk, _setup->result);
  // Every path in the log is the destination with a separator plus a name.
  const std::string dest = WithSeparator(Dest(""));
  // The last numeric field counts tasks of one kind in script order: Play 0, Safe 1, and the
  // support task starts again at 0. An empty argument leaves a trailing "|".
  EXPECT_EQ("AddToGameExplorerA " + dest + "game.gdf|" + dest + "|3\n"
            "CreateTaskA 3|1|0|0|Play|" + dest + "demo.exe|-window\n"
            "CreateTaskA 3|1|0|1|Safe|" + dest + "demo.exe|\n"
            "CreateTaskA 3|1|1|0|Site|" + dest + "site.url|\n",
            Read(_fakeLog));
  const std::vector<std::string>& records = _setup->logs.at(0).records;
  // Pairs the identifier returned for the game with the library path in the destination; Rollback
  // and the uninstaller use this record to undo the registration.
  const std::string record = "G:{12345678-9ABC-DEF0- 123-456789ABCDEF}:" + dest + kGameExplorerLibrary;
  EXPECT_NE(records.end(), std::find(records.begin(), records.end(), record));

  // Deleted so that only the rollback's calls appear in the log.
  Platform::DeleteFile(_fakeLog.c_str());
  _setup->Rollback();
  // Rollback removes the game first and its tasks after it.
  EXPECT_EQ("RemoveFromGameExplorer ours\nRemoveTasks ours\n", Read(_fakeLog));

  // A refused registration is an error.
  Platform::SetEnv("GK_FAKE_GE_RESULT", "-2147467259");  // E_FAIL
  // The library now answers with a failure code, so registering again fails and marks the run as
  // an error.
  EXPECT_FALSE(_integration.RegisterGameExplorer(*_setup));
  EXPECT_EQ(ResultError, _setup->result);
#endif
}

TEST_F(IntegrationTest, TheProgramsToRunRunInOrderAreWaitedForAndDeleted) {
  WriteFakeProgram(Dest("redist/first.exe"));
  WriteFakeProgram(Dest("second.exe"));
  // Each entry is a path relative to the destination, using "\" separators, with its arguments
  // after the first blank; a trailing blank means no arguments, which is why the second program
  // logs a bare "OpenAL".
  _setup->programsToRun = {"redist\\first.exe /q x", "second.exe "};
  // Step 48 returns 48 while a program is still running and 50 once the list is done.
  int step = 48, polls = 0;
  while ((step = _setup->RunStep(step)) == 48) {
    ++polls;
    Platform::SleepMilliseconds(10);
  }
  EXPECT_EQ(50, step);
  // The count of returns to step 48 shows that the step does not block while a program runs.
  EXPECT_GT(polls, 0) << "the step machine does not wait inside the step";
  EXPECT_EQ("OpenAL /q x\nOpenAL\n", Read(_fakeLog));
  // Each program is deleted after it has ended, even one inside a subfolder.
  EXPECT_FALSE(Platform::FileExists(Dest("redist/first.exe").c_str()));
  EXPECT_FALSE(Platform::FileExists(Dest("second.exe").c_str()));

  // A program that cannot start is skipped.
  WriteFakeProgram(Dest("second.exe"));
  // The log is not cleared, so only one new line shows that absent.exe was skipped and second.exe
  // still ran.
  _setup->programsToRun = {"absent.exe ", "second.exe"};
  while ((step = _setup->RunStep(48)) == 48) Platform::SleepMilliseconds(10);
  EXPECT_EQ("OpenAL /q x\nOpenAL\nOpenAL\n", Read(_fakeLog));
  EXPECT_FALSE(Platform::FileExists(Dest("second.exe").c_str()));
}

TEST_F(IntegrationTest, KeysThatExistedBeforeAreNeitherRecordedForRemovalNorRolledBack) {
  // Exists before the run and holds another program's value.
  const std::string shared = "Software\\GameKitIntegrationTest\\Run";
  // Also exists before the run, holding a value from an earlier installation.
  const std::string product = "Software\\GameKitIntegrationTest\\Product";
  {
    Platform::RegKey key;
    ASSERT_TRUE(key.Create(RegRoot::LocalMachine, shared));
    ASSERT_TRUE(key.SetText("Other", "someone else's"));
    ASSERT_TRUE(key.Create(RegRoot::LocalMachine, product));
    ASSERT_TRUE(key.SetText("MAIN", "C:\\Earlier"));
  }
  // The R line names the product key; each Q:registry line gives a value's name, type, root, key
  // path and data.
  ASSERT_TRUE(Interpret({"L:1", "U:D:Uninstall.exe:GameKitIntegrationTest:Test", "A:Test", "R:" + product,
                         "Q:registry:Ours:string:hklm:" + shared + ":%(INSTALL_PATH)",
                         "Q:registry:Fresh:string:hklm:Software\\GameKitIntegrationTest\\New\\Deep:x",
                         "Q:registry:Mine:string:hkcu:Software\\GameKitIntegrationTest:y"}));
  _setup->destinationDirectory = Dest("");
  ASSERT_TRUE(_integration.RegisterProduct(*_setup));
  const std::vector<std::string>& records = _setup->logs.at(0).records;
  auto recorded = [&](const std::string& r) { return std::find(records.begin(), records.end(), r) != records.end(); };
  EXPECT_FALSE(recorded("K:" + shared)) << "a key that holds other values must survive the uninstaller";
  EXPECT_TRUE(recorded("K:" + product)) << "a re-installed product's key holds only its own value";
  // A key this run created, deeper than the product key, is recorded for the uninstaller.
  EXPECT_TRUE(recorded("K:Software\\GameKitIntegrationTest\\New\\Deep"));
  EXPECT_TRUE(recorded("K:Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GameKitIntegrationTest"));

  // A failed run puts everything back as it was.
  _setup->Rollback();
  Platform::RegKey key;
  std::string text;
  // Rollback removes only this run's value "Ours"; "Other" survives.
  ASSERT_TRUE(key.Open(RegRoot::LocalMachine, shared));
  EXPECT_TRUE(key.GetText("Other", &text));
  EXPECT_FALSE(key.GetText("Ours", &text));
  ASSERT_TRUE(key.Open(RegRoot::LocalMachine, product));
  // The earlier MAIN text comes back instead of being deleted along with the key.
  ASSERT_TRUE(key.GetText("MAIN", &text));
  EXPECT_EQ("C:\\Earlier", text);
  // The whole created branch, including the parent "New", is gone.
  EXPECT_FALSE(key.Open(RegRoot::LocalMachine, "Software\\GameKitIntegrationTest\\New"));
  EXPECT_FALSE(key.Open(RegRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GameKitIntegrationTest"));
  // This key did not exist before the run, so rollback removes it.
  EXPECT_FALSE(key.Open(RegRoot::CurrentUser, "Software\\GameKitIntegrationTest"));
}

TEST_F(IntegrationTest, TheUninstallEntrySaysWhereTheGameIsHowBigAndHowToRemoveItQuietly) {
  const std::string entry = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GameKitIntegrationTest";
  struct Case {
    const char* folder;
    const char* uninstaller;  // the U line's uninstaller field
  } cases[] = {{"plain", "Uninstall.exe"}, {"with blank", "Uninstall.exe"}, {"plain", "Tools\\Remove it.exe"}};
  for (const Case& c : cases) {
    // The L line's 3000000 is the size that is reported as EstimatedSize.
    ASSERT_TRUE(Interpret({"L:3000000", std::string("U:D:") + c.uninstaller + ":GameKitIntegrationTest:Test Game",
                           "A:Test", "R:Software\\GameKitIntegrationTest\\Product"}));
    // The destination ends in "\"; the expected InstallLocation drops that trailing separator.
    _setup->destinationDirectory = Dest(c.folder) + "\\";
    ASSERT_TRUE(_integration.RegisterProduct(*_setup));
    const std::string program = Dest(c.folder) + "\\" + c.uninstaller;
    // A path with a blank is quoted, so that the system cannot take a
    // shorter path for the program.
    const std::string q = program.find(' ') != std::string::npos ? "\"" : "";
    Platform::RegKey key;
    ASSERT_TRUE(key.Open(RegRoot::LocalMachine, entry));
    std::string text;
    uint32_t number = 0;
    auto textOf = [&](const char* name) { return key.GetText(name, &text) ? text : std::string("(none)"); };
    EXPECT_EQ(q + program + q, textOf("UninstallString")) << c.folder;
    EXPECT_EQ(q + program + q + " -silent", textOf("QuietUninstallString")) << c.folder;
    EXPECT_EQ("Test Game", textOf("DisplayName"));
    EXPECT_EQ(Dest(c.folder), textOf("InstallLocation"));
    // DisplayIcon is never quoted, even when the path holds a blank.
    EXPECT_EQ(program, textOf("DisplayIcon"));
    ASSERT_TRUE(key.GetDword("EstimatedSize", &number));
    // 3000000 / 1024 = 2929.69, which rounds up to 2930.
    EXPECT_EQ(2930u, number) << "3,000,000 bytes in KiB, rounded up";
    for (const char* flag : {"NoModify", "NoRepair"}) {
      ASSERT_TRUE(key.GetDword(flag, &number)) << flag;
      EXPECT_EQ(1u, number) << flag;
    }
    // The whole entry is the uninstaller's to remove, and a rollback takes it away.
    const std::vector<std::string>& records = _setup->logs.at(0).records;
    EXPECT_NE(std::find(records.begin(), records.end(), "K:" + entry), records.end());
    _setup->Rollback();
    EXPECT_FALSE(key.Open(RegRoot::LocalMachine, entry));
    // The setup object, temporary folder and registry keys are recreated, so each case starts from
    // nothing.
    TearDown();
    SetUp();
  }
}

// Everything in a key of HKEY_CLASSES_ROOT and below it, one line per key
// and value (values sorted by name); empty when the key is missing.
std::string DumpClassKey(const std::string& path) {
  Platform::RegKey key;
  // A missing key dumps as nothing, so when every key is gone the whole dump is "".
  if (!key.Open(RegRoot::ClassesRoot, path)) return std::string();
  std::vector<std::string> names, subkeys;
  // Subkeys stay in the order the registry gives them; only the value names are sorted.
  EXPECT_TRUE(key.ValueNames(&names) && key.Subkeys(&subkeys));
  std::sort(names.begin(), names.end());
  std::string out = "[" + path + "]\n";
  for (const std::string& name : names) {
    Platform::RegValue value;
    EXPECT_TRUE(key.GetValue(name, &value));
    // The value type is included, so a text that changes from expandable to plain shows up as a
    // difference.
    out += name + "=" + std::to_string(value.type) + ":" + value.data + "\n";
  }
  for (const std::string& subkey : subkeys) out += DumpClassKey(path + "\\" + subkey);
  return out;
}

void SetClassValue(const std::string& path, const std::string& name, const Platform::RegValue& value) {
  Platform::RegKey key;
  // Create also makes any missing parent keys along the path.
  ASSERT_TRUE(key.Create(RegRoot::ClassesRoot, path));
  ASSERT_TRUE(key.SetValue(name, value));
}

const char kExtension[] = ".gkhkcr";
const char kClass[] = "GameKitIntegrationTest.Save";
const char kOtherClass[] = "GameKitIntegrationTest.Other";

class FileTypeBeforeTest : public IntegrationTest {
 protected:
  void TearDown() override {
    // Removes everything Install can write, so a failed assertion mid-test leaves nothing behind
    // in the registry.
    for (const char* key : {kExtension, kClass, kOtherClass}) Platform::DeleteRegTree(RegRoot::ClassesRoot, key);
    Platform::DeleteRegTree(RegRoot::LocalMachine, kProduct);
    Platform::DeleteRegTree(RegRoot::LocalMachine, kEntry);
    IntegrationTest::TearDown();
  }

  std::string Dump() const {
    std::string out;
    // A fixed key order makes the before and after dumps comparable as plain strings.
    for (const char* key : {kExtension, kClass, kOtherClass}) out += DumpClassKey(key);
    return out;
  }

  // Registers the file type "save.exe" in `folder` opens; the association
  // is then ours.
  void Install(const std::string& folder) {
    // The filetype line gives the extension, the class, the program and the icon index 2 (compare
    // "save.exe,2" in the earlier-installation test).
    ASSERT_TRUE(Interpret({"L:1", "U:D:Uninstall.exe:GameKitIntegrationTest:Test", "A:Test",
                           std::string("R:") + kProduct,
                           std::string("Q:filetype:") + kExtension + ":" + kClass + ":save.exe:2"}));
    // `folder` must end in a separator, because OurCommand appends "save.exe" directly to it.
    _setup->destinationDirectory = folder;
    ASSERT_TRUE(_integration.RegisterProduct(*_setup));
    Platform::RegKey key;
    std::string text;
    ASSERT_TRUE(key.Open(RegRoot::ClassesRoot, kExtension));
    // An empty name reads the key's default value.
    ASSERT_TRUE(key.GetText("", &text));
    EXPECT_EQ(kClass, text);
    ASSERT_TRUE(key.Open(RegRoot::ClassesRoot, std::string(kClass) + "\\shell\\open\\command"));
    ASSERT_TRUE(key.GetText("", &text));
    EXPECT_EQ(OurCommand(folder), text);
  }

  // Both the program path and the "%1" placeholder are quoted.
  static std::string OurCommand(const std::string& folder) { return "\"" + folder + "save.exe\" \"%1\""; }

  // The installation ends well.
  void Finish() {
    // Writes the uninstall log that Uninstall reads back from the destination.
    _setup->SaveLogs();
    _setup->DropBackups();
  }

  // The installation in `folder` ends well and is later removed by its
  // uninstaller.
  void Uninstall(const std::string& folder) {
    Finish();
    UninstallLog log;
    // The log is read from the installation folder itself.
    ASSERT_TRUE(ReadUninstallLog(folder + "Uninstall.log", &log));
    Uninstaller uninstaller;
    EXPECT_TRUE(uninstaller.Run(log));
    // Each problem reported by the uninstaller fails the test, naming its record kind, its
    // argument and the reason.
    for (const Uninstaller::Problem& problem : uninstaller.Problems())
      ADD_FAILURE() << KindLetter(problem.record.kind) << ":" << problem.record.argument << ": " << problem.reason;
  }

  static constexpr char kProduct[] = "Software\\GameKitIntegrationTest\\FileTypes";
  static constexpr char kEntry[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GameKitIntegrationTest";
};

TEST_F(FileTypeBeforeTest, AssociationsThatWereThereComeBackAfterRollbackAndUninstall) {
  using Platform::RegValue;
  struct Case {
    const char* name;
    // A plain function pointer, so each lambda must be captureless; they use only namespace
    // constants.
    void (*prepare)();
  };
  const Case cases[] = {
      {"absent", [] {}},
      {"another program's association",
       [] {
         SetClassValue(kExtension, "", RegValue::Text(kOtherClass));
         SetClassValue(std::string(kOtherClass) + "\\shell\\open\\command", "", RegValue::Text("other.exe \"%1\""));
       }},
      {"an extension with subkeys",
       [] {
         SetClassValue(kExtension, "", RegValue::Text(kOtherClass));
         SetClassValue(kExtension, "Content Type", RegValue::Text("text/plain"));
         SetClassValue(std::string(kExtension) + "\\ShellNew", "NullFile", RegValue::Text(""));
       }},
      {"an extension with a value but no class",
       [] { SetClassValue(kExtension, "PerceivedType", RegValue::Text("document")); }},
      {"a class shared with another program, with expandable texts",
       [] {
         SetClassValue(kClass, "", RegValue::Text("Saved game"));
         SetClassValue(std::string(kClass) + "\\shell\\open\\command", "",
                       RegValue::Text("%SystemRoot%\\other.exe %1", Platform::RegExpandSz));
         SetClassValue(std::string(kClass) + "\\DefaultIcon", "",
                       RegValue::Text("%SystemRoot%\\other.dll,-3", Platform::RegExpandSz));
       }},
  };
  for (const Case& c : cases) {
    for (bool rollback : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (rollback ? ", rolled back" : ", uninstalled"));
      c.prepare();
      // The snapshot that both rollback and uninstall must restore exactly.
      const std::string before = Dump();
      // A new setup object per round, so records from the previous round are not undone again.
      _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
      Install(Dest(""));
      if (rollback) _setup->Rollback();
      else Uninstall(Dest(""));
      EXPECT_EQ(before, Dump());
      // Cleared so that the next round's prepare starts from empty keys.
      for (const char* key : {kExtension, kClass, kOtherClass}) Platform::DeleteRegTree(RegRoot::ClassesRoot, key);
    }
  }
}

TEST_F(FileTypeBeforeTest, AnEarlierInstallationsAssociationIsTheUninstallersToRemove) {
  // What this product registered the last time: the same keys and texts.
  SetClassValue(kExtension, "", Platform::RegValue::Text(kClass));
  // The same texts Install writes, so the run finds its own earlier association already in place.
  SetClassValue(std::string(kClass) + "\\shell\\open\\command", "", Platform::RegValue::Text(OurCommand(Dest(""))));
  SetClassValue(std::string(kClass) + "\\DefaultIcon", "", Platform::RegValue::Text(Dest("") + "save.exe,2"));
  const std::string before = Dump();
  Install(Dest(""));
  _setup->Rollback();
  // Traced: Install overwrites identical values and Rollback restores them, so the dump is
  // unchanged.
  EXPECT_EQ(before, Dump()) << "a failed re-installation leaves the earlier one as it was";
  _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
  Install(Dest(""));
  Uninstall(Dest(""));
  // Because the association already matched this product's, the uninstaller removes it completely
  // instead of restoring it.
  EXPECT_EQ("", Dump());
}

TEST_F(FileTypeBeforeTest, AReinstallationStillPutsBackWhatTheFirstOneTookOver) {
  // Reinstalled once into the same folder and once into another.
  for (const std::string& again : {Dest(""), _dir + "/elsewhere/"}) {
    SCOPED_TRACE("installed again into " + again);
    SetClassValue(kExtension, "", Platform::RegValue::Text(kOtherClass));
    const std::string before = Dump();
    Install(Dest(""));
    // The first installation completes, so its uninstall log exists before the second installation
    // runs.
    Finish();
    _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
    Install(again);
    // Only the second installation is uninstalled, yet the other program's class must still
    // return.
    Uninstall(again);
    EXPECT_EQ(before, Dump());
    for (const char* key : {kExtension, kClass, kOtherClass}) Platform::DeleteRegTree(RegRoot::ClassesRoot, key);
    // Removed so that the next round's first installation finds no earlier log.
    Platform::RemoveTree(Dest("").c_str());
    // A fresh object, so the next round's first Install does not reuse this round's records.
    _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
  }
}

}  // namespace

// Keys this run made above the product's key get K records before it, so
// that the uninstaller (last record first) removes them once empty; keys
// that were there before get none.
TEST_F(IntegrationTest, KeysMadeOnTheWayToTheProductKeyAreTheUninstallersToo) {
  {
    Platform::RegKey key;
    // This key exists before the run, holding another program's value.
    ASSERT_TRUE(key.Create(RegRoot::LocalMachine, "Software\\GameKitIntegrationTest"));
    ASSERT_TRUE(key.SetText("Other", "someone else's"));
  }
  ASSERT_TRUE(Interpret({"L:1", "U:D:Uninstall.exe:GameKitIntegrationTest:Test", "A:Test",
                         "R:Software\\GameKitIntegrationTest\\Vendor\\Product"}));
  _setup->destinationDirectory = Dest("");
  ASSERT_TRUE(_integration.RegisterProduct(*_setup));
  const std::vector<std::string>& records = _setup->logs.at(0).records;
  // Returns the record's index, or records.size() when the record is absent.
  auto at = [&](const std::string& r) { return std::find(records.begin(), records.end(), r) - records.begin(); };
  const long end = long(records.size());
  const long vendor = at("K:Software\\GameKitIntegrationTest\\Vendor");
  const long product = at("K:Software\\GameKitIntegrationTest\\Vendor\\Product");
  EXPECT_LT(vendor, end);
  EXPECT_LT(product, end);
  // Traced: since Vendor comes before Product, an uninstaller reading from the last record removes
  // Product first, then Vendor once it is empty.
  EXPECT_LT(vendor, product);
  // Keys that existed before the run, such as this one and "Software", get no record.
  EXPECT_EQ(end, at("K:Software\\GameKitIntegrationTest"));
  EXPECT_EQ(end, at("K:Software"));
}
