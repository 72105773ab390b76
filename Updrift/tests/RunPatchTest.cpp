// The run sequence over a game folder, a payload in memory and a stand-in
// machine: every refusal with its message and exit code, and whole runs.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <optional>

#include "BinarizedConfig.h"
#include "CaptureReports.h"
#include "Es/Crc32.h"
#include "FolderLink.h"
#include "El/QStream/QStream.h"
#include "Platform/Crypto.h"
#include "Platform/File.h"
#include "Platform/System.h"
#include "TempFolder.h"
#include "Updrift/Messages.h"
#include "Updrift/RunPatch.h"
#include "El/Patch/Signature.h"
#include "Updrift/tests/FakeFrontEnd.h"

namespace {

// Output = the delta's bytes. Like the program's own, the built-in one
// reads deltas from memory and a carried tool reads them from files.
class CopyDecoder : public IDeltaDecoder {
 public:
  // fromMemory tells the run which entry point to use. The decoder made for an empty tool path
  // reads deltas from memory.
  explicit CopyDecoder(bool fromMemory) : _fromMemory(fromMemory) {}
  bool DecodesFromMemory() const override { return _fromMemory; }
  // The output is the delta's bytes, and the source is ignored.
  bool DecodeBytes(const char*, const uint8_t* delta, size_t size, const char* output, std::string*) override {
    return Platform::WriteFileAtomic(output, delta, size);
  }
  bool Decode(const char*, const char* delta, const char* output, std::string* error) override {
    Platform::FileHandle h = Platform::Files().OpenRead(delta);
    char buf[256];
    // Only the first 256 bytes of the delta file are copied. A failed read reports failure.
    int64_t n = Platform::Files().Read(h, buf, sizeof buf);
    Platform::Files().Close(h);
    return n >= 0 && Platform::WriteFileAtomic(output, buf, size_t(n));
  }

 private:
  bool _fromMemory;
};

// registry is keyed "key|value". versions is keyed by executable path. running is returned as the
// index of a running executable, with -1 for none. Each operation appends its name to calls, so
// tests compare the whole sequence of machine calls.
class FakeMachine : public IPatchMachine {
 public:
  bool ReadMachineString(const std::string& key, const std::string& value, std::string* text) override {
    auto it = registry.find(key + "|" + value);
    if (it == registry.end()) return false;
    *text = it->second;
    return true;
  }
  std::string ProgramFolder() override { return programFolder; }
  // operator[] gives an empty string for a path that has no version, which the run treats like an
  // unreadable version.
  std::string ReadExeFileVersion(const std::string& path) override { return versions[path]; }
  int FindRunningExecutable(const std::vector<std::string>&) override { return running; }
  void ApplyFileAssociations(ParamFile&, const std::string&, InstallRecords&) override { calls += "assoc;"; }
  void ApplyRegistryUpdates(ParamFile&, const std::string& selected) override { calls += "registry " + selected + ";"; }
  // Shortcuts add "F:link.lnk" to the records, so the uninstall log shows that machine-made
  // entries reach it.
  void CreateShortcuts(ParamFile&, const std::string&, InstallRecords& records, const std::string&) override {
    calls += "shortcuts;";
    records.Add("F:link.lnk");
  }
  // The folder's names are kept at call time, because the run removes the folder afterwards.
  void RunCommands(ParamFile&, const std::string& folder) override {
    calls += "commands;";
    commandFolders.push_back(folder);
    std::vector<std::string> names;
    Platform::ListFolder(folder.c_str(), &names);
    commandFolderNames.push_back(names);
  }
  // An empty tool path gives the built-in decoder, logged as "decoder;". Otherwise the call is
  // logged as "xdelta3;" and the path is kept, so a test can find the folder the tool was placed
  // in.
  std::unique_ptr<IDeltaDecoder> MakeDeltaDecoder(const std::string& toolPath) override {
    calls += toolPath.empty() ? "decoder;" : "xdelta3;";
    if (!toolPath.empty()) tools.push_back(toolPath);
    return std::make_unique<CopyDecoder>(toolPath.empty());
  }

  int64_t FreeSpace(const std::string& folder) override {
    return freeSpace ? *freeSpace : IPatchMachine::FreeSpace(folder);
  }
  uint32_t WriteBlocker(const std::string& path) override {
    auto it = blocked.find(path);
    return it != blocked.end() ? it->second : IPatchMachine::WriteBlocker(path);
  }

  std::map<std::string, std::string> registry, versions;
  std::optional<int64_t> freeSpace;             // the system's when not set
  std::map<std::string, uint32_t> blocked;      // as if these could not be written
  std::string programFolder, calls;
  std::vector<std::string> tools, commandFolders;
  std::vector<std::vector<std::string>> commandFolderNames;
  int running = -1;
};

// Every signature is accepted: the check itself has its own tests.
const Platform::CryptoFunctions kTrusting = [] {
  Platform::CryptoFunctions f = Platform::SystemCryptoFunctions();
  f.ImportPublicKey = [](Platform::CryptoContext* c, const uint8_t*, size_t) {
    return Platform::SystemCryptoFunctions().ImportPublicKey(c, PatchPublicKey(), 148);
  };
  f.VerifySignature = [](Platform::CryptoHash*, Platform::CryptoKey*, const uint8_t*, size_t) { return true; };
  return f;
}();

std::string Binarize(const std::string& text) { return BinarizedConfig(text, "version.cpp"); }

class RunPatchTest : public TempFolderTest {
 public:
  using TempFolderTest::WriteFile;
  // Tests also call SetUp by hand between cases, so it rebuilds all shared state. The machine is
  // replaced, the crypto functions are set again, and game.exe is written with version 1.00 under
  // the registry key and value the description's configApp leads to.
  void SetUp() override {
    TempFolderTest::SetUp();
    previous = Platform::CurrentFolder();
    Platform::SetCryptoFunctions(&kTrusting);
    machine = FakeMachine();
    game = _dir + Platform::Separator() + "Game" + Platform::Separator();
    Platform::CreateFolders(game.c_str());
    WriteFile(game + "game.exe", "exe");
    machine.registry["Software\\Vanterra\\Ridge|MAIN"] = game;
    machine.versions[game + "game.exe"] = "1.00";
  }
  // Restores the system crypto and the message name and version, which a run changes to the
  // described game's. This way no test's texts depend on an earlier one.
  void TearDown() override {
    Platform::SetCryptoFunctions(nullptr);  // the system's again
    Platform::SetCurrentFolder(previous.c_str());
    SetMessageAppName("Vanterra Interactive");
    SetMessageVersion("9.99");
    TempFolderTest::TearDown();
  }
  // VERSION.CFG is binarized config text: fixed keys, appName "game.exe" unless extra names one,
  // then extra. The 128-byte signature is only checked as a signature when the real crypto
  // functions are in place.
  void Describe(const std::string& extra, bool sign = true) {
    payload.Add("VERSION.CFG", Binarize("configApp=\"Software\\Vanterra\\Ridge\";displayName=\"Ridge Runner\";"
                                        "version=\"1.02\";isPatch=1;" + std::string() +
                                        (extra.find("appName") == std::string::npos ? "appName=\"game.exe\";" : "") + extra));
    if (sign) payload.Add("VERSION.CFG.SIGN", std::string(128, 's'));
  }
  int Run(const std::string& commandLine = "") {
    RunPatchInput in;
    in.commandLine = commandLine;
    in.payload = &payload;
    in.publicKey = PatchPublicKey();
    in.window = &window;
    in.machine = &machine;
    return RunPatch(in);
  }
  // Boxes are kept as "title|text", so a test compares the caption and the message together.
  std::string LastBox() { return ui.boxes.empty() ? "" : ui.boxes.back(); }

  std::string previous, game;
  // Zero means no file is held. A case sets it, and the loop closes it after each run.
  Platform::FileHandle held = 0;  // a file another program holds
  FakeFrontEnd ui;
  ConsoleWindowProgress window{ui, ui};
  MemoryPayload payload;
  FakeMachine machine;
  CaptureReports reports;
};

TEST_F(RunPatchTest, DamagedPatchFile) {
  // With no VERSION.CFG the run fails with error 1, and with no signature with error 2.
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(LastBox(), "Vanterra Interactive Patch|Patch file is corrupted, error 1.");
  Describe("", false);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(LastBox(), "Vanterra Interactive Patch|Patch file is corrupted, error 2.");
  Platform::SetCryptoFunctions(nullptr);  // the real check, against a signature that is not one
  payload.Add("VERSION.CFG.SIGN", std::string(128, 's'));
  EXPECT_EQ(Run(), 1);
  // The real check rejects the filler signature with error 7 and a detail after "/". The window is
  // never shown.
  EXPECT_EQ(LastBox().find("Vanterra Interactive Patch|Patch file is corrupted, error 7/"), 0u);
  EXPECT_FALSE(ui.visible_);
}

TEST_F(RunPatchTest, Refusals) {
  struct Case {
    const char* what;
    std::string extra;
    void (*setup)(RunPatchTest&);
    std::string box;
  } cases[] = {
      {"not installed", "", [](RunPatchTest& t) { t.machine.registry.clear(); },
       "Ridge Runner Patch|Ridge Runner is not installed on your computer or installation is corrupted."},
      {"no version", "", [](RunPatchTest& t) { t.machine.versions.clear(); },
       "Ridge Runner Patch|Ridge Runner is not installed on your computer or installation is corrupted."},
      {"running", "", [](RunPatchTest& t) { t.machine.running = 0; },
       "Ridge Runner Patch|Couldn't apply patch, because " + std::string("GAME") + "game.exe is running."},
      {"newer", "", [](RunPatchTest& t) { t.machine.versions[t.game + "game.exe"] = "1.10"; },
       "Ridge Runner Patch|The version of Ridge Runner (1.10) \nis more recent than this patch version (1.02)."},
      {"required", "requiredForPatch=\"1.01\";", [](RunPatchTest&) {},
       "Ridge Runner Patch|Game version 1.01 required.\r\nYour current version is 1.00."},
      {"store", "doNotInstallIntoSteam=1;", [](RunPatchTest& t) { Platform::WriteFileAtomic((t.game + "x.vdf").c_str(), "v", 1); },
       "Patch error|This patch will not work with Steam version of the game."},
      {"nothing applies", "", [](RunPatchTest&) {},
       "Ridge Runner Patch|Your Ridge Runner version (1.00) is not supported by this patch (1.02)."},
  };
  // Each case starts from a fresh SetUp and an empty payload, so no case's registry, versions or
  // files reach the next. "GAME" in the expected box stands for the game folder's path.
  for (Case& c : cases) {
    SetUp();
    Describe(c.extra);
    c.setup(*this);
    std::string want = c.box;
    size_t at = want.find("GAME");
    if (at != std::string::npos) want.replace(at, 4, game);
    EXPECT_EQ(Run(), 1) << c.what;
    EXPECT_EQ(LastBox(), want) << c.what;
    // No refusal leaves a journal.
    EXPECT_FALSE(Platform::FileExists((game + "Updrift.journal").c_str())) << c.what;
    TearDown();
    payload = MemoryPayload();
    ui.boxes.clear();
  }
}

TEST_F(RunPatchTest, SilentSkipsTheQuestionAndNotInstalled) {
  Describe("");
  machine.registry.clear();
  // With -SILENT there is no question and no box, even for a game that is not installed, and the
  // exit code is still 1.
  EXPECT_EQ(Run("-SILENT"), 1);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(RunPatchTest, DeclinedIs10) {
  Describe("");
  ui.yes = false;
  // Answering no to the question gives exit code 10, and the window stays hidden.
  EXPECT_EQ(Run(), 10);
  EXPECT_FALSE(ui.visible_);
  EXPECT_NE(LastBox().find("This application will update Ridge Runner to version 1.02."), std::string::npos);
}

TEST_F(RunPatchTest, UpdatesThroughStepsAndWholeFiles) {
  Describe("");
  WriteFile(game + "data.pak", "1.00");
  payload.Add("1.00-1.01\\DATA.PAK.UPD", "1.01");
  payload.Add("1.01-1.02\\DATA.PAK.UPD", "1.02");
  payload.Add("ALL\\README.TXT", "read me");
  payload.Add("XDELTA3.EXE", "tool");
  // Exit code 0 means the run finished and succeeded.
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadFile(game + "data.pak"), "1.02");
  EXPECT_EQ(ReadFile(game + "readme.txt"), "read me");
  EXPECT_TRUE(window.IsFinished());
  EXPECT_TRUE(ui.visible_);
  EXPECT_EQ(ui.title, "Ridge Runner: Updating version 1.00 to version 1.02...");
  EXPECT_NE(window.LogText().find("Ridge Runner patch 1.02 has been applied successfully."), std::string::npos);
  // Associations come first. The tool is made twice, once per delta phase, since the payload
  // carries XDELTA3.EXE. Then come the commands, the registry with an empty selection, and the
  // shortcuts.
  EXPECT_EQ(machine.calls, "assoc;xdelta3;xdelta3;commands;registry ;shortcuts;");
  std::string log = ReadFile(game + "UnInstall.log");
  // Uninstall log lines end in CRLF and include both whole files and machine-made entries.
  EXPECT_NE(log.find("F:" + game + "readme.txt\r\n"), std::string::npos);
  EXPECT_NE(log.find("F:link.lnk\r\n"), std::string::npos);
}

// The system's temporary folder pointed at a fresh one for the test.
class ScopedTemp {
 public:
  // Each variable's value, or its absence, is saved in kNames order. TMPDIR, TMP and TEMP are
  // pointed at the folder, and GK_MACHINE_ROOT is unset.
  explicit ScopedTemp(const std::string& folder) {
    for (const char* name : kNames) {
      const char* value = Platform::GetEnv(name);
      _saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      Platform::SetEnv(name, std::string(name) == "GK_MACHINE_ROOT" ? nullptr : folder.c_str());
    }
  }
  ~ScopedTemp() {
    // Restores each variable by index, unsetting those that were absent before.
    for (size_t i = 0; i < std::size(kNames); ++i) Platform::SetEnv(kNames[i], _saved[i] ? _saved[i]->c_str() : nullptr);
  }

 private:
  // The order here fixes the index each saved value is restored from.
  static constexpr const char* kNames[] = {"GK_MACHINE_ROOT", "TMPDIR", "TMP", "TEMP"};
  std::vector<std::optional<std::string>> _saved;
};

// Takes everything before the last separator of either kind. A path with no separator is returned
// whole.
std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of("\\/")); }

TEST_F(RunPatchTest, TemporaryFoldersAreEachPhasesOwn) {
  const std::string temp = _dir + Platform::Separator() + "temp";
  ASSERT_TRUE(Platform::CreateFolders(temp.c_str()));
  ScopedTemp scoped(temp);
  ASSERT_EQ(Platform::TempFolder(), temp + Platform::Separator());
  // Someone made the folder of the fixed name first and planted a tool in it.
  const std::string fixed = temp + Platform::Separator() + "Updrift";
  // A folder of the fixed name already exists with a tool in it, and the run must not use it.
  ASSERT_TRUE(Platform::CreateFolders(fixed.c_str()));
  WriteFile(fixed + Platform::Separator() + "xdelta3.exe", "planted");

  Describe("");
  WriteFile(game + "data.pak", "1.00");
  payload.Add("1.00-1.01\\DATA.PAK.UPD", "1.01");
  payload.Add("1.01-1.02\\DATA.PAK.UPD", "1.02");
  // TMP entries are extracted into the folder the commands run in.
  payload.Add("TMP\\NOTE.TXT", "note");
  payload.Add("XDELTA3.EXE", "tool");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadFile(game + "data.pak"), "1.02");

  // The CRC-addressed phase, the version steps and the commands each had a
  // new folder, never the planted one, and none is left.
  ASSERT_EQ(machine.tools.size(), 2u);
  ASSERT_EQ(machine.commandFolders.size(), 1u);
  const std::vector<std::string> folders = {FolderOf(machine.tools[0]), FolderOf(machine.tools[1]),
                                            FolderOf(machine.commandFolders[0])};
  for (size_t i = 0; i < folders.size(); ++i) {
    // Each folder begins with "Updrift-" in the temporary folder, differs from the others, and is
    // gone after the run.
    EXPECT_EQ(folders[i].rfind(temp + Platform::Separator() + "Updrift-", 0), 0u) << folders[i];
    for (size_t j = 0; j < i; ++j) EXPECT_NE(folders[i], folders[j]);
    EXPECT_FALSE(Platform::FolderExists(folders[i].c_str())) << folders[i];
  }
  // The command saw the extracted file under its lower-case name.
  EXPECT_EQ(machine.commandFolderNames[0], std::vector<std::string>{"note.txt"});
  // The pre-made folder and its tool are left untouched.
  EXPECT_EQ(ReadFile(fixed + Platform::Separator() + "xdelta3.exe"), "planted");
  std::vector<std::string> left;
  Platform::ListFolder(temp.c_str(), &left);
  EXPECT_EQ(left, std::vector<std::string>{"Updrift"});
  // The temporary files are no part of the game.
  EXPECT_EQ(ReadFile(game + "UnInstall.log").find(temp), std::string::npos);

  // A failing phase takes its folder with it too.
  payload = MemoryPayload();
  Describe("");
  // A device name as an entry makes extraction fail in phase 5. The phase's own folder is still
  // removed.
  payload.Add("TMP\\CON", "device");
  payload.Add("XDELTA3.EXE", "tool");
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(window.LogText().find(", phase 5."), std::string::npos);
  Platform::ListFolder(temp.c_str(), &left);
  EXPECT_EQ(left, std::vector<std::string>{"Updrift"});
}

TEST_F(RunPatchTest, DescriptionPathsLeavingTheGameAreRefused) {
  const struct {
    const char* extra;
    const char* key;
  } cases[] = {
      {"targetDirectory=\"..\\..\\\";", "targetDirectory"},
      {"targetDirectory=\"C:\\Windows\";", "targetDirectory"},
      {"targetDirectory=\"\\\\server\\share\";", "targetDirectory"},
      {"targetDirectory=\"Addons\\..\\..\\x\";", "targetDirectory"},
      {"uninstallLog=\"..\\..\\..\\p.log\";", "uninstallLog"},
      {"uninstallLog=\"UnInstall.log:hidden\";", "uninstallLog"},
      {"appName[]={\"game.exe\",\"..\\..\\other.exe\"};", "appName"},
      {"class FileAssociations { class Save { extension=\".sav\"; exeName=\"..\\evil.exe\"; registryClass=\"R\"; "
       "iconNumber=\"0\"; productName=\"R\"; fileVersion=1; }; };",
       "FileAssociations.exeName"},
      {"class Shortcuts { class Play { source=\"..\\..\\Play\"; destination=\"game.exe\"; startMenuGroup=\"\"; }; };",
       "Shortcuts.source"},
      {"class Shortcuts { class Play { source=\"a\\..\\Play\"; destination=\"game.exe\"; startMenuGroup=\"\"; }; };",
       "Shortcuts.source"},
      {"class Shortcuts { class Play { source=\"Play\"; destination=\"game.exe\"; startMenuGroup=\"..\\Startup\"; }; };",
       "Shortcuts.startMenuGroup"},
      {"class WhatDistribution { class Gold { file=\"\\etc\\shadow\"; crc=1; distributions[]={\"Gold\"}; }; };",
       "WhatDistribution.file"},
  };
  // Each description path leads outside the game by "..", a drive, a share, or a ":" stream. The
  // run fails in phase 0 with the key named, before any machine call or file is written, whether
  // inside the game or beside it.
  for (const auto& c : cases) {
    Describe(c.extra);
    payload.Add("ALL\\README.TXT", "read me");
    const size_t before = window.LogText().size();
    EXPECT_EQ(Run(), 1) << c.extra;
    const std::string log = window.LogText().substr(before);
    EXPECT_NE(log.find("Error in file " + std::string(c.key) + ", phase 0."), std::string::npos) << c.extra << "\n" << log;
    EXPECT_TRUE(window.IsFinished());
    // Nothing was written: no association, no file, no log, inside or out.
    EXPECT_EQ(machine.calls, "") << c.extra;
    std::vector<std::string> names;
    Platform::ListFolder(game.c_str(), &names);
    EXPECT_EQ(names, std::vector<std::string>{"game.exe"}) << c.extra;
    Platform::ListFolder(_dir.c_str(), &names);
    EXPECT_EQ(names, std::vector<std::string>{"Game"}) << c.extra;
    // TearDown then SetUp rebuild the game and machine for the next case.
    TearDown();
    SetUp();
    payload = MemoryPayload();
  }
  // Paths inside are taken.
  Describe("targetDirectory=\"Addons\\\";uninstallLog=\".\\Patch.log\";"
           "class Shortcuts { class Play { source=\"Play\"; destination=\"game.exe\"; startMenuGroup=\"\"; };"
           " class Menu { source=\"Play\"; destination=\"game.exe\"; startMenuGroup=\"Ridge\\Runner\"; }; };");
  payload.Add("ALL\\README.TXT", "read me");
  EXPECT_EQ(Run(), 0) << window.LogText();
  // Whole files land under the target subdirectory.
  EXPECT_EQ(ReadFile(game + "Addons" + Platform::Separator() + "readme.txt"), "read me");
  EXPECT_NE(ReadFile(game + "Patch.log"), "<missing>");
}

TEST_F(RunPatchTest, LinksInTheGameAreNotFollowed) {
  const std::string outside = _dir + Platform::Separator() + "outside";
  ASSERT_TRUE(Platform::CreateFolders(outside.c_str()));
  // maps is a link from the game folder to a folder outside it.
  ASSERT_TRUE(MakeFolderLink(game, "maps", "../outside"));
  const struct {
    const char* extra;
    const char* entry;
    const char* named;  // in message 9
  } cases[] = {
      {"", "ALL\\MAPS\\X.PAK", "maps\\x.pak, phase 3."},
      {"", "DFF\\MAPS\\X.PAK.!00000000", "X.PAK.!00000000, phase 1."},
      {"", "1.00-1.01\\MAPS\\X.PAK.NEW", "X.PAK.NEW, phase 1."},
      {"targetDirectory=\"maps\";", "ALL\\X.PAK", "x.pak, phase 3."},
      {"uninstallLog=\"maps\\UnInstall.log\";", "ALL\\X.PAK", "maps\\UnInstall.log, phase 0."},
  };
  // Each entry or description path would write through the link. The run fails, the message names
  // the file and phase, and the outside folder stays empty.
  for (const auto& c : cases) {
    Describe(c.extra);
    payload.Add(c.entry, "x");
    const size_t before = window.LogText().size();
    EXPECT_EQ(Run(), 1) << c.entry;
    const std::string log = window.LogText().substr(before);
    EXPECT_NE(log.find(c.named), std::string::npos) << c.entry << "\n" << log;
    std::vector<std::string> names;
    Platform::ListFolder(outside.c_str(), &names);
    EXPECT_TRUE(names.empty()) << c.entry << ": " << (names.empty() ? "" : names[0]);
    payload = MemoryPayload();
  }
  EXPECT_TRUE(RemoveFolderLink(game + "maps"));
}

TEST_F(RunPatchTest, SameVersionVerifies) {
  Describe("");
  // At the target version the run only checks. game.exe's listed CRC of 1 does not match "exe", so
  // the check raises a question.
  machine.versions[game + "game.exe"] = "1.02";
  payload.Add("crc\\1.02\\crc.crc", "game.exe 1\n");
  ui.answers = {Ui::AbortRetryIgnore::Ignore};
  // Ignore gives 0 and "already applied". Only the associations and the built-in decoder were set
  // up.
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ui.title, "Ridge Runner: Updating to version 1.02...");
  EXPECT_NE(window.LogText().find("Ridge Runner patch 1.02 has been already applied."), std::string::npos);
  EXPECT_EQ(machine.calls, "assoc;decoder;");

  ui.answers = {Ui::AbortRetryIgnore::Abort};
  // Abort makes the same mismatch an error in phase 10.
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(window.LogText().find("Error in file 1.02, phase 10."), std::string::npos);
  EXPECT_TRUE(window.IsFinished());
}

std::string Lower(std::string text) {
  // ASCII lower case, with the cast keeping bytes above 127 valid for tolower.
  for (char& c : text) c = char(tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Hex(const std::string& bytes) {
  char text[16];
  snprintf(text, sizeof text, "%08X", Crc32(bytes.data(), bytes.size()));
  return text;
}

// Success only when the result was checked; a game the patch does not fit
// or cannot patch as it is is refused before anything is written.
TEST_F(RunPatchTest, SuccessIsEarned) {
  // Every case shares one base set up in the loop: lists for 1.00 and 1.02, two steps for data.pak
  // and a whole readme. A case then changes the game or the machine. newList, when set, replaces
  // data.pak's line in the 1.02 list.
  const struct Case {
    const char* what;
    void (*setup)(RunPatchTest&);
    std::string newList;  // the 1.02 list's line for data.pak
    int exit;
    std::vector<Ui::AbortRetryIgnore> answers;
    std::vector<std::string> logged;  // in the window's log
    std::string box;                  // the last message box, when one is wanted
  } cases[] = {
      {"fits", [](RunPatchTest&) {}, "", 0, {}, {"Ridge Runner patch 1.02 has been applied successfully."}, ""},
      {"a version the patch was not built for", [](RunPatchTest& t) { t.machine.versions[t.game + "game.exe"] = "1.01"; },
       "", 1, {}, {}, "Ridge Runner Patch|Your Ridge Runner version (1.01) is not supported by this patch (1.02)."},
      {"a changed file a delta needs", [](RunPatchTest& t) { t.WriteFile(t.game + "data.pak", "changed"); }, "", 1, {},
       {"Error found in file data.pak (" + Lower(Hex("1.00")) + "!=" + Lower(Hex("changed")) + ")"}, ""},
      {"a missing file", [](RunPatchTest& t) { Platform::DeleteFile((t.game + "data.pak").c_str()); }, "", 1, {},
       {"File data.pak is missing."}, ""},
      {"missing and changed: both named",
       [](RunPatchTest& t) {
         Platform::DeleteFile((t.game + "data.pak").c_str());
         t.WriteFile(t.game + "game.exe", "changed");
       },
       "", 1, {}, {"Error found in file game.exe", "File data.pak is missing."}, ""},
      {"a changed file the patch leaves, abort", [](RunPatchTest& t) { t.WriteFile(t.game + "music.ogg", "mine"); },
       "", 1, {Ui::AbortRetryIgnore::Abort}, {"Error found in file music.ogg"},
       "Ridge Runner Patch|Error found in file music.ogg (" + Lower(Hex("music")) + "!=" + Lower(Hex("mine")) + ")"},
      {"a changed file the patch leaves, ignore", [](RunPatchTest& t) { t.WriteFile(t.game + "music.ogg", "mine"); },
       "", 0, {Ui::AbortRetryIgnore::Ignore}, {"Ridge Runner patch 1.02 has been applied successfully."}, ""},
      {"the window closed during the check", [](RunPatchTest& t) { t.ui.open = false; }, "", 1, {}, {}, ""},
      {"an unreadable file",
       [](RunPatchTest&) {
         // Static so the table outlives the lambda while the run uses it. Opening any path ending
         // in data.pak, in any case, fails with access denied, and the loop puts the system
         // functions back after the run.
         static Platform::FileFunctions refusing = [] {
           Platform::FileFunctions f = Platform::SystemFileFunctions();
           f.OpenRead = [](const char* path) {
             const std::string p = path;
             if (p.size() >= 8 && Lower(p.substr(p.size() - 8)) == "data.pak") {
               Platform::SetLastError(Platform::ErrAccessDenied);
               return Platform::InvalidFile;
             }
             return Platform::SystemFileFunctions().OpenRead(path);
           };
           return f;
         }();
         Platform::SetFileFunctions(&refusing);
       },
       "", 1, {}, {"File data.pak is missing."}, ""},
      {"a file another program holds",
       [](RunPatchTest& t) { t.held = Platform::Files().OpenWrite((t.game + "data.pak").c_str(), true); }, "", 1, {},
       {"Couldn't apply patch, because GAMEdata.pak is in use by another program."}, ""},
      {"a folder that cannot be written",
       [](RunPatchTest& t) { t.machine.blocked[t.game + "readme.txt"] = Platform::ErrAccessDenied; }, "", 1, {},
       {"Couldn't apply patch, because GAMEreadme.txt cannot be written ("}, ""},
      {"a read-only file is patched all the same",
       [](RunPatchTest& t) { Platform::Files().SetReadOnly((t.game + "data.pak").c_str(), true); }, "", 0, {},
       {"Ridge Runner patch 1.02 has been applied successfully."}, ""},
      {"no room on the disk", [](RunPatchTest& t) { t.machine.freeSpace = 10485760 + 20; }, "", 1, {}, {},
       "Ridge Runner Patch|Patch cannot continue. The disk DISK is almost full."},
      {"a result that is not 1.02", [](RunPatchTest&) {}, "data.pak " + Hex("other") + "\n", 1,
       {Ui::AbortRetryIgnore::Abort}, {"Error in file 1.02, phase 10."}, ""},
  };
  // What the game folder holds, name by name.
  auto snapshot = [this] {
    // Every file name in the game folder mapped to its content. Comparing snapshots from before
    // and after shows whether anything was written.
    std::map<std::string, std::string> files;
    std::vector<std::string> names;
    Platform::ListFolder(game.c_str(), &names);
    for (const std::string& name : names) files[name] = ReadFile(game + name);
    return files;
  };
  for (const Case& c : cases) {
    SetUp();
    Describe("");
    WriteFile(game + "data.pak", "1.00");
    WriteFile(game + "music.ogg", "music");
    payload.Add("crc\\1.00\\crc.crc",
                "game.exe " + Hex("exe") + "\ndata.pak " + Hex("1.00") + "\nmusic.ogg " + Hex("music") + "\n");
    payload.Add("crc\\1.02\\crc.crc",
                "game.exe " + Hex("exe") + "\n" + (c.newList.empty() ? "data.pak " + Hex("1.02") + "\n" : c.newList));
    payload.Add("1.00-1.01\\DATA.PAK.UPD", "1.01");
    payload.Add("1.01-1.02\\DATA.PAK.UPD", "1.02");
    payload.Add("ALL\\README.TXT", "read me");
    c.setup(*this);
    ui.answers.assign(c.answers.begin(), c.answers.end());
    const auto before = snapshot();
    const size_t from = window.LogText().size();
    EXPECT_EQ(Run(), c.exit) << c.what << "\n" << window.LogText().substr(from);
    const auto after = snapshot();
    Platform::SetFileFunctions(nullptr);
    if (Platform::IsValid(held)) Platform::Files().Close(held);
    held = 0;
    const std::string log = window.LogText().substr(from);
    // Replaces the first "GAME" with the game path and the first "DISK" with DiskOfFolder of it.
    auto named = [this](std::string text) {
      for (const char* mark : {"GAME", "DISK"}) {
        const size_t at = text.find(mark);
        if (at != std::string::npos) text.replace(at, 4, mark[0] == 'G' ? game : DiskOfFolder(game));
      }
      return text;
    };
    for (const std::string& line : c.logged)
      EXPECT_NE(log.find(named(line)), std::string::npos) << c.what << ": " << named(line) << "\n" << log;
    if (!c.box.empty()) {
      EXPECT_EQ(LastBox(), named(c.box)) << c.what;
    }
    if (c.exit != 0) {
      EXPECT_EQ(log.find("applied successfully"), std::string::npos) << c.what;
      EXPECT_EQ(machine.calls.find("registry"), std::string::npos) << c.what;
    }
    // A refusal must leave every file unchanged and use none of the queued answers. The case with
    // a bad result list fails only after writing, so there data.pak has already reached 1.02.
    if (c.exit != 0 && c.newList.empty()) {
      EXPECT_TRUE(after == before) << c.what;  // refused before any write
      EXPECT_TRUE(ui.answers.empty()) << c.what;
    } else {
      EXPECT_EQ(ReadFile(game + "data.pak"), "1.02") << c.what;
    }
    // A file a delta needs is never offered for Ignore.
    if (std::string(c.what).find("delta needs") != std::string::npos) {
      EXPECT_TRUE(ui.boxes.size() == 1 && ui.boxes[0].find("Do you want to continue?") != std::string::npos) << c.what;
    }
    TearDown();
    payload = MemoryPayload();
    ui.boxes.clear();
    // Reopens the window for the next case.
    ui.open = true;
  }
}

TEST_F(RunPatchTest, ClosingTheWindowDuringTheCheckIsNoPass) {
  Describe("");
  machine.versions[game + "game.exe"] = "1.02";
  WriteFile(game + "data.pak", "damaged");
  payload.Add("crc\\1.02\\crc.crc", "game.exe " + Hex("exe") + "\ndata.pak " + Hex("1.02") + "\n");
  // A closed window while checking counts as a failed check in phase 10, not as "already applied".
  ui.open = false;  // Esc on the window while the first file is checked
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(window.LogText().find("has been already applied"), std::string::npos) << window.LogText();
  EXPECT_NE(window.LogText().find("Error in file 1.02, phase 10."), std::string::npos);
}

// A run killed after the executable was replaced: the next run finishes it
// from the version the journal names, and takes what it left behind.
TEST_F(RunPatchTest, AnInterruptedRunIsFinished) {
  Describe("");
  machine.versions[game + "game.exe"] = "1.02";  // already the new one
  WriteFile(game + "Updrift.journal", "from=1.00\nto=1.03\n");
  // A journal naming another target is refused with a box telling the user to run that patch
  // again.
  EXPECT_EQ(Run(), 1);  // another patch began it
  EXPECT_NE(LastBox().find("to version 1.03 was interrupted. Run that patch again"), std::string::npos) << LastBox();
  WriteFile(game + "Updrift.journal", "from=1.00\nto=1.02\n");
  WriteFile(game + "data.pak", "1.01");  // the first step was made
  payload.Add("crc\\1.00\\crc.crc", "data.pak " + Hex("1.00") + "\n");
  payload.Add("crc\\1.01\\crc.crc", "data.pak " + Hex("1.01") + "\n");
  payload.Add("crc\\1.02\\crc.crc", "data.pak " + Hex("1.02") + "\nreadme.txt " + Hex("read me") + "\n");
  payload.Add("1.00-1.01\\DATA.PAK.UPD", "made again");
  payload.Add("1.01-1.02\\DATA.PAK.UPD", "1.02");
  payload.Add("ALL\\README.TXT", "read me");
  const std::vector<std::string> leftovers = {"DATA.PAK.UPD", "data.pak.tmp", "data.pak.tmp.1f-0-3.tmp",
                                              "readme.txt.extract.tmp", "data.pak.4a-1-9.tmp"};
  // Names shaped like the run's own temporaries and a stray payload entry are left in the game.
  // notes.tmp has a different shape and must survive.
  for (const std::string& name : leftovers) WriteFile(game + name, "left");
  WriteFile(game + "notes.tmp", "the player's");
  EXPECT_EQ(Run(), 0) << window.LogText();
  EXPECT_NE(window.LogText().find("Finishing the update from version 1.00 that was interrupted."), std::string::npos);
  EXPECT_NE(window.LogText().find("Ridge Runner patch 1.02 has been applied successfully."), std::string::npos);
  EXPECT_EQ(ReadFile(game + "data.pak"), "1.02");
  EXPECT_EQ(ReadFile(game + "readme.txt"), "read me");
  std::vector<std::string> names;
  Platform::ListFolder(game.c_str(), &names);
  // The leftovers, journal and lock are gone, and UnInstall.log was written.
  EXPECT_EQ(names, (std::vector<std::string>{"UnInstall.log", "data.pak", "game.exe", "notes.tmp", "readme.txt"}));
}

TEST_F(RunPatchTest, ANewFileReplacesAStrayOneOfItsName) {
  Describe("");
  Platform::CreateFolders((game + "maps").c_str());
  WriteFile(game + "maps" + Platform::Separator() + "new.pak", "someone else's");
  // The file exists before the run but is not in the 1.00 list, so the zero-CRC entry replaces it.
  payload.Add("crc\\1.02\\crc.crc", "maps\\new.pak " + Hex("fresh") + "\n");
  payload.Add("DFF\\MAPS\\NEW.PAK.!00000000", "fresh");
  EXPECT_EQ(Run(), 0) << window.LogText();
  EXPECT_EQ(ReadFile(game + "maps" + Platform::Separator() + "new.pak"), "fresh");
  std::vector<std::string> names;
  Platform::ListFolder((game + "maps").c_str(), &names);
  EXPECT_EQ(names, std::vector<std::string>{"new.pak"});
}

TEST_F(RunPatchTest, ASecondRunOnTheSameGameIsRefused) {
  Describe("");
  WriteFile(game + "data.pak", "1.00");
  payload.Add("1.00-1.01\\DATA.PAK.UPD", "1.01");
  const std::string lock = game + "Updrift.lock";
  // Holding the lock file open plays the part of another run on the same game.
  Platform::FileHandle held = Platform::Files().OpenWrite(lock.c_str(), true);  // the other run
  ASSERT_TRUE(Platform::IsValid(held));
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(LastBox().find("Another run of this patch is working on " + game), std::string::npos) << LastBox();
  EXPECT_EQ(ReadFile(game + "data.pak"), "1.00");
  // Refused before anything, the associations included.
  EXPECT_EQ(machine.calls, "");  // not even the associations
  Platform::Files().Close(held);
  // Once it has ended, the patch runs, and its lock goes with it.
  EXPECT_EQ(Run(), 0) << window.LogText();
  EXPECT_FALSE(Platform::FileExists(lock.c_str()));
  EXPECT_FALSE(Platform::FileExists((game + "Updrift.journal").c_str()));
}

// The bar moves by bytes through every phase, from the first delta on.
TEST_F(RunPatchTest, ProgressMovesByBytesThroughEveryPhase) {
  Describe("");
  for (int i = 0; i < 4; ++i) {
    const std::string name = "f" + std::to_string(i) + ".pak";
    WriteFile(game + name, std::string(1000, char('a' + i)));
    std::string upper = "F" + std::to_string(i) + ".PAK";
    // Each of the four files gets a 200-byte delta, so the CRC-addressed phase alone can move the
    // bar.
    payload.Add("DFF\\" + upper + ".!" + Hex(std::string(1000, char('a' + i))), std::string(200, 'n'));
  }
  payload.Add("1.00-1.01\\F0.PAK.UPD", std::string(100, 's'));
  payload.Add("ALL\\BIG.PAK", std::string(3000, 'w'));
  ui.percents.clear();
  EXPECT_EQ(Run(), 0) << window.LogText();
  std::vector<int> moving;
  for (int p : ui.percents)
    if (p > 3 && p < 100) moving.push_back(p);
  // Values strictly between 3 and 100 show movement before the end, and the bar never goes back.
  EXPECT_GE(moving.size(), 4u);  // each delta moved it, before the whole file
  for (size_t i = 1; i < ui.percents.size(); ++i) EXPECT_LE(ui.percents[i - 1], ui.percents[i]);
}

TEST_F(RunPatchTest, LeftoversAreNotLookedForThroughALink) {
  const std::string outside = _dir + Platform::Separator() + "outside" + Platform::Separator();
  ASSERT_TRUE(Platform::CreateFolders(outside.c_str()));
  ASSERT_TRUE(MakeFolderLink(game, "maps", "../outside"));
  for (const char* name : {"X.PAK.!00000000", "x.pak.tmp", "x.pak.1-2-3.tmp"}) WriteFile(outside + name, "theirs");
  Describe("");
  // A journal makes the run look for leftovers, which must not be looked for through the maps
  // link.
  WriteFile(game + "Updrift.journal", "from=1.00\nto=1.02\n");
  payload.Add("DFF\\MAPS\\X.PAK.!00000000", "x");
  EXPECT_EQ(Run(), 1);
  std::vector<std::string> names;
  Platform::ListFolder(outside.c_str(), &names);
  // All three files outside are still there after the run.
  EXPECT_EQ(names.size(), 3u);
  EXPECT_TRUE(RemoveFolderLink(game + "maps"));
}

}  // namespace
