// The run sequence over a game folder, a payload in memory and a stand-in
// machine: every refusal with its message and exit code, and whole runs.
#include <gtest/gtest.h>

#include <map>

#include "CaptureReports.h"
#include "El/QStream/QStream.h"
#include "Platform/Crypto.h"
#include "Platform/File.h"
#include "TempFolder.h"
#include "Updrift/Messages.h"
#include "Updrift/RunPatch.h"
#include "El/Patch/Signature.h"
#include "Updrift/tests/FakeFrontEnd.h"

namespace {

// Output = the delta's bytes.
class CopyDecoder : public IDeltaDecoder {
 public:
  bool Decode(const char*, const char* delta, const char* output, std::string* error) override {
    Platform::FileHandle h = Platform::Files().OpenRead(delta);
    char buf[256];
    int64_t n = Platform::Files().Read(h, buf, sizeof buf);
    Platform::Files().Close(h);
    return n >= 0 && Platform::WriteFileAtomic(output, buf, size_t(n));
  }
};

class FakeMachine : public IPatchMachine {
 public:
  bool ReadMachineString(const std::string& key, const std::string& value, std::string* text) override {
    auto it = registry.find(key + "|" + value);
    if (it == registry.end()) return false;
    *text = it->second;
    return true;
  }
  std::string ProgramFolder() override { return programFolder; }
  std::string ReadExeFileVersion(const std::string& path) override { return versions[path]; }
  int FindRunningExecutable(const std::vector<std::string>&) override { return running; }
  void ApplyFileAssociations(ParamFile&, const std::string&, InstallRecords&) override { calls += "assoc;"; }
  void ApplyRegistryUpdates(ParamFile&, const std::string& selected) override { calls += "registry " + selected + ";"; }
  void CreateShortcuts(ParamFile&, const std::string&, InstallRecords& records, const std::string&) override {
    calls += "shortcuts;";
    records.Add("F:link.lnk");
  }
  void RunCommands(ParamFile&, const std::string&) override { calls += "commands;"; }
  std::unique_ptr<IDeltaDecoder> MakeDeltaDecoder(const std::string& toolPath) override {
    calls += toolPath.empty() ? "decoder;" : "xdelta3;";
    return std::make_unique<CopyDecoder>();
  }

  std::map<std::string, std::string> registry, versions;
  std::string programFolder, calls;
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

std::string Binarize(const std::string& text) {
  ParamFile source;
  QIStrStream in(text.data(), QFileSize(text.size()));
  EXPECT_EQ(source.Parse(in, "version.cpp"), LSError(0));
  QOStrStream out;
  EXPECT_TRUE(source.SaveBin(out));
  return std::string(out.Str(), size_t(out.PCount()));
}

class RunPatchTest : public TempFolderTest {
 public:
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
  void TearDown() override {
    Platform::SetCryptoFunctions(nullptr);  // the system's again
    Platform::SetCurrentFolder(previous.c_str());
    SetMessageAppName("Vanterra Interactive");
    SetMessageVersion("9.99");
    TempFolderTest::TearDown();
  }
  void Describe(const std::string& extra, bool sign = true) {
    payload.Add("VERSION.CFG", Binarize("configApp=\"Software\\Vanterra\\Ridge\";displayName=\"Ridge Runner\";"
                                        "version=\"1.02\";isPatch=1;appName=\"game.exe\";" + extra));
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
  std::string LastBox() { return ui.boxes.empty() ? "" : ui.boxes.back(); }

  std::string previous, game;
  FakeFrontEnd ui;
  ConsoleWindowProgress window{ui, ui};
  MemoryPayload payload;
  FakeMachine machine;
  CaptureReports reports;
};

TEST_F(RunPatchTest, DamagedPatchFile) {
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(LastBox(), "Vanterra Interactive Patch|Patch file is corrupted, error 1.");
  Describe("", false);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(LastBox(), "Vanterra Interactive Patch|Patch file is corrupted, error 2.");
  Platform::SetCryptoFunctions(nullptr);  // the real check, against a signature that is not one
  payload.Add("VERSION.CFG.SIGN", std::string(128, 's'));
  EXPECT_EQ(Run(), 1);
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
  for (Case& c : cases) {
    SetUp();
    Describe(c.extra);
    c.setup(*this);
    std::string want = c.box;
    size_t at = want.find("GAME");
    if (at != std::string::npos) want.replace(at, 4, game);
    EXPECT_EQ(Run(), 1) << c.what;
    EXPECT_EQ(LastBox(), want) << c.what;
    TearDown();
    payload = MemoryPayload();
    ui.boxes.clear();
  }
}

TEST_F(RunPatchTest, SilentSkipsTheQuestionAndNotInstalled) {
  Describe("");
  machine.registry.clear();
  EXPECT_EQ(Run("-SILENT"), 1);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(RunPatchTest, DeclinedIs10) {
  Describe("");
  ui.yes = false;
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
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadFile(game + "data.pak"), "1.02");
  EXPECT_EQ(ReadFile(game + "readme.txt"), "read me");
  EXPECT_TRUE(window.IsFinished());
  EXPECT_TRUE(ui.visible_);
  EXPECT_EQ(ui.title, "Ridge Runner: Updating version 1.00 to version 1.02...");
  EXPECT_NE(window.LogText().find("Ridge Runner patch 1.02 has been applied successfully."), std::string::npos);
  EXPECT_EQ(machine.calls, "assoc;xdelta3;xdelta3;commands;registry ;shortcuts;");
  std::string log = ReadFile(game + "UnInstall.log");
  EXPECT_NE(log.find("F:" + game + "readme.txt\r\n"), std::string::npos);
  EXPECT_NE(log.find("F:link.lnk\r\n"), std::string::npos);
}

TEST_F(RunPatchTest, SameVersionVerifies) {
  Describe("");
  machine.versions[game + "game.exe"] = "1.02";
  payload.Add("crc\\1.02\\crc.crc", "game.exe 1\n");
  ui.answers = {Ui::AbortRetryIgnore::Ignore};
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ui.title, "Ridge Runner: Updating to version 1.02...");
  EXPECT_NE(window.LogText().find("Ridge Runner patch 1.02 has been already applied."), std::string::npos);
  EXPECT_EQ(machine.calls, "assoc;decoder;");

  ui.answers = {Ui::AbortRetryIgnore::Abort};
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(window.LogText().find("Error in file 1.02, phase 10."), std::string::npos);
  EXPECT_TRUE(window.IsFinished());
}

}  // namespace
