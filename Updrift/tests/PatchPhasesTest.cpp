// The payload phases over a game folder, with a stand-in delta decoder whose
// output is the delta's own bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "El/Delta/VcdiffEncoder.h"
#include "Es/Crc32.h"
#include "Platform/File.h"
#include "TempFolder.h"
#include "Updrift/Messages.h"
#include "Updrift/PatchPhases.h"
#include "Updrift/tests/FakeFrontEnd.h"

namespace {

// The output is the delta's bytes whatever the source, so after a chain the file holds the last
// delta. failures makes that many upcoming calls fail with an error text, so a test can fail once
// and then succeed on Retry.
class ReplacingDecoder : public IDeltaDecoder {
 public:
  bool Decode(const char* source, const char* delta, const char* output, std::string* error) override {
    ++calls;
    lastSource = source;
    // sources keeps every source path in call order, so a test can see which file each step of a
    // chain read.
    sources.push_back(source);
    if (failures > 0) {
      --failures;
      *error = "xdelta3 returned error code: 2";
      return false;
    }
    // Only the first 256 bytes of the delta are copied. A read that fails (n below zero) reports
    // failure.
    Platform::FileHandle h = Platform::Files().OpenRead(delta);
    char buf[256];
    int64_t n = Platform::Files().Read(h, buf, sizeof buf);
    Platform::Files().Close(h);
    return n >= 0 && Platform::WriteFileAtomic(output, buf, size_t(n));
  }
  // fromMemory decides which of the two entry points the phase uses. DecodeBytes counts itself in
  // fromBytes and shares the failures budget with Decode.
  bool DecodesFromMemory() const override { return fromMemory; }
  bool DecodeBytes(const char* source, const uint8_t* delta, size_t size, const char* output,
                   std::string* error) override {
    ++calls;
    ++fromBytes;
    lastSource = source;
    if (failures > 0) {
      --failures;
      *error = "xdelta3 returned error code: 2";
      return false;
    }
    return Platform::WriteFileAtomic(output, delta, size);
  }
  bool fromMemory = false;
  int fromBytes = 0;
  int failures = 0;
  int calls = 0;
  std::string lastSource;
  std::vector<std::string> sources;
};

// The CRC-32 as eight upper-case hex digits. This is the form that follows ".!" in a DFF entry to
// name the content the delta applies to.
std::string Hex(const std::string& bytes) {
  char text[16];
  snprintf(text, sizeof text, "%08X", Crc32(bytes.data(), bytes.size()));
  return text;
}

class Phases : public TempFolderTest {
 protected:
  // game is a "G" subfolder ending in a separator. context and services point at the fixture's
  // members, so each test changes a phase's inputs by editing those members before the call.
  void SetUp() override {
    TempFolderTest::SetUp();
    previous = Platform::CurrentFolder();
    SetMessageAppName("Vanterra Interactive");
    game = _dir + Platform::Separator() + "G" + Platform::Separator();
    ASSERT_TRUE(Platform::CreateFolders(game.c_str()));
    context.window = &window;
    context.payload = &payload;
    context.destination = game;
    context.currentMajor = 1;
    context.patchMajor = 1;
    context.patchMinor = 2;
    services.decoder = &decoder;
    services.records = &records;
  }
  void TearDown() override {
    Platform::SetCurrentFolder(previous.c_str());
    TempFolderTest::TearDown();
  }
  std::string Game(const char* name) { return game + name; }
  // The names directly in the game folder. Tests use it to show that no patch, output or temporary
  // file is left.
  std::vector<std::string> Listing() {
    std::vector<std::string> names;
    Platform::ListFolder(game.c_str(), &names);
    return names;
  }

  std::string previous, game;
  FakeFrontEnd ui;
  ConsoleWindowProgress window{ui, ui};
  MemoryPayload payload;
  PatchContext context;
  ReplacingDecoder decoder;
  InstallRecords records;
  PhaseServices services;
};

// "a" runs both deltas (a to b, then b to c), "b" runs only the second, and "z" matches no entry,
// so nothing is decoded and the content stays.
TEST_F(Phases, CrcChainsFromThePresentContent) {
  payload.Add("DFF\\X.PAK.!" + Hex("a"), "b");
  payload.Add("DFF\\X.PAK.!" + Hex("b"), "c");
  struct Case {
    const char* start;
    const char* end;
    int decodes;
  } cases[] = {{"a", "c", 2}, {"b", "c", 1}, {"z", "z", 0}};
  for (const Case& c : cases) {
    WriteFile(Game("X.PAK"), c.start);
    decoder.calls = 0;
    // Reset on each case so that an error set by one case cannot pass for the next.
    context.error = false;
    ASSERT_TRUE(RunCrcAddressedPhase(context, services));
    EXPECT_FALSE(context.error) << c.start;
    EXPECT_EQ(ReadFile(Game("X.PAK")), c.end) << c.start;
    EXPECT_EQ(decoder.calls, c.decodes) << c.start;
    EXPECT_EQ(Listing(), std::vector<std::string>{"X.PAK"}) << c.start;  // no patch or output files left
  }
}

TEST_F(Phases, DeltaForCrcZeroCreatesAFile) {
  payload.Add("DFF\\NEW.PAK.!00000000", "fresh");
  ASSERT_TRUE(RunCrcAddressedPhase(context, services));
  EXPECT_FALSE(context.error);
  EXPECT_EQ(ReadFile(Game("new.pak")), "fresh");
  // With CRC zero there is no source, so the decoder is given an empty source path.
  EXPECT_EQ(decoder.lastSource, "");  // no source file to open: it does not exist
}

TEST_F(Phases, DeltaFromNothingReplacesAStrayFile) {
  payload.Add("DFF\\NEW.PAK.!00000000", "b");
  payload.Add("DFF\\NEW.PAK.!" + Hex("b"), "c");  // and on along its chain
  MemoryPayload old;
  old.Add("DFF\\OLD.PAK.!" + Hex("a"), "b");  // no delta from nothing: a stranger is left alone
  services.patchNumber = 102;
  struct Case {
    const char* file;
    const char* start;
    bool listed;  // the patch's list gives the file its present CRC
    const char* end;
    int decodes;
  } cases[] = {{"NEW.PAK", "stray", false, "c", 2},
               {"NEW.PAK", "c", true, "c", 0},  // an earlier run made it
               {"NEW.PAK", "", false, "c", 2},
               {"OLD.PAK", "stray", false, "stray", 0}};
  for (const Case& c : cases) {
    Platform::DeleteFile(Game("NEW.PAK").c_str());
    Platform::DeleteFile(Game("OLD.PAK").c_str());
    WriteFile(Game(c.file), c.start);
    // OLD.PAK's payload has no zero-CRC entry, so a stray OLD.PAK matches nothing and is left as
    // it is.
    context.payload = std::string(c.file) == "OLD.PAK" ? &old : &payload;
    // When listed, the entry gives the present content's CRC, so an existing NEW.PAK counts as
    // made by an earlier run and is kept. Otherwise 0x1234 matches nothing, and an existing
    // NEW.PAK, even an empty one, is replaced from nothing and then along the chain.
    services.versionCrcs[102]["new.pak"] = {c.listed ? Crc32(c.start, strlen(c.start)) : 0x1234u};
    decoder.calls = 0;
    decoder.sources.clear();
    context.error = false;
    ASSERT_TRUE(RunCrcAddressedPhase(context, services));
    EXPECT_FALSE(context.error) << c.start;
    EXPECT_EQ(ReadFile(Game(c.file)), c.end) << c.start;
    EXPECT_EQ(decoder.calls, c.decodes) << c.start;
    EXPECT_EQ(Listing(), std::vector<std::string>{c.file}) << c.start;
    if (c.decodes) {
      // The chain's first decode starts from an empty source path.
      EXPECT_EQ(decoder.sources.front(), "") << c.start;  // the stray file is not read
    }
  }
}

// A decoder that reads deltas from memory gets them so: no patch file is
// written into the game, a new file's folders are still made, and a file
// is found under the installed version's spelling of its name.
TEST_F(Phases, DeltasReadFromMemoryLeaveNothingBehind) {
  // With fromMemory set, the phase calls DecodeBytes three times: twice for Tex's chain and once
  // for Fresh.
  decoder.fromMemory = true;
  auto at = [&](std::string rel) {
    std::replace(rel.begin(), rel.end(), '/', Platform::Separator());
    return Game(rel.c_str());
  };
  ASSERT_TRUE(Platform::CreateFolders(at("Data").c_str()));
  WriteFile(at("Data/Tex.pak"), "a");
  // installedNames maps the payload's lower-case path to the spelling on disk, so the existing
  // file is found. givenNames gives the spelling for a file and folders that do not exist yet.
  services.installedNames["data\\tex.pak"] = "Data\\Tex.pak";
  services.givenNames["data\\new\\fresh.pak"] = "Data\\New\\Fresh.pak";
  payload.Add("DFF\\DATA\\TEX.PAK.!" + Hex("a"), "b");
  payload.Add("DFF\\DATA\\TEX.PAK.!" + Hex("b"), "c");
  payload.Add("DFF\\DATA\\NEW\\FRESH.PAK.!00000000", "fresh");
  ASSERT_TRUE(RunCrcAddressedPhase(context, services));
  EXPECT_FALSE(context.error);
  EXPECT_EQ(decoder.fromBytes, 3);
  EXPECT_EQ(ReadFile(at("Data/Tex.pak")), "c");
  EXPECT_EQ(ReadFile(at("Data/New/Fresh.pak")), "fresh");
  // Only Data is at the top level, so no delta was written into the game.
  EXPECT_EQ(Listing(), std::vector<std::string>{"Data"});
  std::vector<std::string> data, fresh;
  Platform::ListFolder(at("Data").c_str(), &data);
  Platform::ListFolder(at("Data/New").c_str(), &fresh);
  EXPECT_EQ(data, (std::vector<std::string>{"New", "Tex.pak"}));
  EXPECT_EQ(fresh, std::vector<std::string>{"Fresh.pak"});

  // A failure keeps the file as it was and leaves no output.
  WriteFile(at("Data/Tex.pak"), "a");
  // One failing decode answered with Abort sets the error, keeps "a", and leaves no output beside
  // it.
  decoder.failures = 1;
  ui.answers = {Ui::AbortRetryIgnore::Abort};
  RunCrcAddressedPhase(context, services);
  EXPECT_TRUE(context.error);
  EXPECT_EQ(ReadFile(at("Data/Tex.pak")), "a");
  data.clear();
  Platform::ListFolder(at("Data").c_str(), &data);
  EXPECT_EQ(data, (std::vector<std::string>{"New", "Tex.pak"}));
}

TEST_F(Phases, FailedDeltaAbortsOrRetries) {
  WriteFile(Game("X.PAK"), "a");
  payload.Add("DFF\\X.PAK.!" + Hex("a"), "b");
  decoder.failures = 1;
  ui.answers = {Ui::AbortRetryIgnore::Abort};
  RunCrcAddressedPhase(context, services);
  EXPECT_TRUE(context.error);
  // failedFile holds the entry's file name without its DFF prefix or delta suffix. The log line
  // names the whole entry and the decoder's text.
  EXPECT_EQ(context.failedFile, "X.PAK");
  EXPECT_EQ(ReadFile(Game("X.PAK")), "a");
  EXPECT_EQ(Listing(), std::vector<std::string>{"X.PAK"});
  EXPECT_NE(window.LogText().find("Update DFF\\X.PAK.!" + Hex("a") + " cannot be applied, error xdelta3 returned error code: 2"),
            std::string::npos);

  context.error = false;
  decoder.failures = 1;
  // With Retry, the second attempt succeeds and writes "b".
  ui.answers = {Ui::AbortRetryIgnore::Retry};
  RunCrcAddressedPhase(context, services);
  EXPECT_FALSE(context.error);
  EXPECT_EQ(ReadFile(Game("X.PAK")), "b");
}

TEST_F(Phases, NamesLeavingTheGameAreRefused) {
  // Each name climbs out with "..", carries a drive, or uses a device name such as CON or NUL,
  // including inside a folder and with an extension. Every one sets the error.
  for (const char* name : {"DFF\\..\\EVIL.PAK.!00000000", "DFF\\C:\\EVIL.PAK.!00000000", "DFF\\CON.!00000000",
                           "DFF\\DATA\\NUL.PAK.!00000000"}) {
    MemoryPayload evil;
    evil.Add(name, "evil");
    context.payload = &evil;
    context.error = false;
    RunCrcAddressedPhase(context, services);
    EXPECT_TRUE(context.error) << name;
  }
  MemoryPayload evil;
  evil.Add("ALL\\..\\EVIL.PAK", "evil");
  context.payload = &evil;
  context.error = false;
  InstallWholeFiles(context, "All\\", services);
  EXPECT_TRUE(context.error);
  std::vector<std::string> outside;
  Platform::ListFolder(_dir.c_str(), &outside);
  // The temporary folder still holds only G, so nothing was created outside the game.
  EXPECT_EQ(outside, std::vector<std::string>{"G"});
}

TEST_F(Phases, AStreamInAnActionSuffixIsRefusedBeforeAnythingIsWritten) {
  WriteFile(Game("X.PAK"), "a");
  payload.Add("1.00-1.01\\X.PAK.:HIDDEN", "b");
  context.prefix = "1.00-";
  context.entries = {"1.00-1.01\\X.PAK.:HIDDEN"};
  // A ":" in the action suffix is refused while the entries are checked. No action runs, so no
  // "cannot be applied" line is logged and X.PAK keeps "a".
  EXPECT_FALSE(ApplyDeltaEntries(context, false, services));
  EXPECT_TRUE(context.error);
  EXPECT_EQ(window.LogText().find("cannot be applied"), std::string::npos);  // no action was tried
  EXPECT_EQ(Listing(), std::vector<std::string>{"X.PAK"});
  EXPECT_EQ(ReadFile(Game("X.PAK")), "a");
}

TEST_F(Phases, VersionStepsInOrder) {
  WriteFile(Game("GAME.EXE"), "v100");
  WriteFile(Game("OLD.DLL"), "old");
  payload.Add("1.00-1.01\\GAME.EXE.UPD", "v101");
  payload.Add("1.00-1.01\\OLD.DLL.DEL", "");
  payload.Add("1.01-1.02\\GAME.EXE.UPD", "v102");
  payload.Add("1.01-1.02\\GAME.EXE.UPD.#GOLD", "gold");
  payload.Add("1.01-1.02\\SETTINGS.INI", "");
  // Steps run in order, 1.00-1.01 then 1.01-1.02. The .DEL removes OLD.DLL, and the .INI entry
  // leaves no file.
  ASSERT_TRUE(RunVersionStepPhases(context, services));
  EXPECT_FALSE(context.error);
  EXPECT_EQ(ReadFile(Game("GAME.EXE")), "v102");
  EXPECT_EQ(Listing(), std::vector<std::string>{"GAME.EXE"});

  WriteFile(Game("GAME.EXE"), "v100");
  WriteFile(Game("OLD.DLL"), "old");
  // Selecting GOLD makes the #GOLD variant be used instead of the plain .UPD in the step that has
  // both.
  services.selected = {"GOLD"};
  ASSERT_TRUE(RunVersionStepPhases(context, services));
  EXPECT_FALSE(context.error);
  EXPECT_EQ(ReadFile(Game("GAME.EXE")), "gold");
}

TEST_F(Phases, SizeEstimate) {
  WriteFile(Game("GAME.EXE"), std::string(1000, 'x'));
  payload.Add("1.00-1.01\\GAME.EXE.UPD", std::string(100, 'd'));
  payload.Add("1.00-1.01\\NEW.DAT.NEW", std::string(50, 'n'));
  payload.Add("1.00-1.01\\TINY.DAT.INI", "1");
  WriteFile(Game("TINY.DAT"), std::string(500, 't'));
  context.prefix = "1.00-";
  context.entries = payload.Names();
  uint64_t total = 0;
  // For the "1.00-" entries: the .UPD counts its 1000-byte target plus its 100-byte delta, the
  // .NEW counts its 50 bytes, and the .INI counts its own 1 byte, not TINY.DAT's 500. That gives
  // 1151.
  ASSERT_TRUE(EstimatePhaseSize(context, &total));
  EXPECT_EQ(total, 1100u + 50u + 1u);
  context.prefix = "DFF";
  context.entries = {"DFF\\GAME.EXE.!00000000"};
  total = 0;
  // A zero-CRC DFF entry adds nothing to the estimate.
  ASSERT_TRUE(EstimatePhaseSize(context, &total));
  EXPECT_EQ(total, 0u);
}

// The room a whole run needs, worked out before its first write: what the
// files grow by, plus the most one replacement holds beside its target.
TEST_F(Phases, RoomForTheWholeRun) {
  // The delta is real VCDIFF from 1000 bytes of 'a' to 5000 of 'b', so the planner can read the
  // 5000-byte output size from it.
  const std::string oldA(1000, 'a'), newA(5000, 'b');
  Delta::MemorySource source(oldA.data(), oldA.size()), target(newA.data(), newA.size());
  Delta::MemorySink sink;
  Delta::VcdiffEncoder encoder(&source, target, sink);
  ASSERT_TRUE(encoder.EncodeAll()) << encoder.ErrorText();
  const std::string delta(sink.Bytes().begin(), sink.Bytes().end());
  WriteFile(Game("a.pak"), oldA);
  WriteFile(Game("c.txt"), std::string(200, 'c'));
  WriteFile(Game("left.pak"), "as the player has it");
  payload.Add("DFF\\A.PAK.!" + Hex(oldA), delta);               // its output size is in the delta
  payload.Add("DFF\\LEFT.PAK.!" + Hex("other"), "no source here");  // not written
  payload.Add("1.00-1.01\\B.PAK.NEW", std::string(300, 'n'));
  payload.Add("1.01-1.02\\B.PAK.UPD", "zz");                     // no VCDIFF: source and delta at most
  payload.Add("1.01-1.02\\C.TXT.DEL", "");
  payload.Add("ALL\\C.TXT", std::string(700, 'w'));
  services.givenNames["b.pak"] = "B.pak";
  // The first flag plans the CRC-addressed entries and the second the version steps, with "All\\"
  // as the whole-file folder. LEFT.PAK's delta does not match its content, so it gets no planned
  // write.
  const RunPlan plan = PlanRunWrites(context, services, true, true, {"All\\"});
  ASSERT_EQ(plan.game.size(), 3u);
  EXPECT_EQ(plan.game[0].target, Game("a.pak"));
  EXPECT_EQ(plan.game[0].oldSize, 1000u);
  EXPECT_EQ(plan.game[0].largestNew, 5000u);
  // Held at once beside a.pak: the delta and the 5000-byte output.
  EXPECT_EQ(plan.game[0].beside, delta.size() + 5000u);
  EXPECT_EQ(plan.game[1].target, Game("B.pak"));  // a new file in the game maker's case
  EXPECT_EQ(plan.game[1].largestNew, 300u);
  EXPECT_EQ(plan.game[1].beside, 600u);
  EXPECT_EQ(plan.game[2].target, Game("c.txt"));
  EXPECT_EQ(plan.game[2].largestNew, 700u);
  // Growth is a.pak 1000 to 5000 (+4000), the new B.pak (+300), and c.txt 200 to 700 (+500). On
  // top of that come the largest beside value and kRoomMargin.
  EXPECT_EQ(RoomNeeded(plan.game), (4000u + 300u + 500u) + (delta.size() + 5000u) + kRoomMargin);

  // A version step's own check (patch, output and old file at once) is
  // asked for before the run starts, so it never stops a run half way.
  WriteFile(Game("big.pak"), std::string(100000, 'g'));
  payload.Add("1.00-1.01\\BIG.PAK.UPD", "d");
  const RunPlan steps = PlanRunWrites(context, services, false, true, {});
  uint64_t most = 0;
  for (const PlannedWrite& w : steps.game) most = std::max(most, w.phaseRoom);
  // The biggest step room is the 1-byte patch plus the old 100000-byte file plus an output counted
  // at the same size.
  EXPECT_EQ(most, 1u + 2 * 100000u);
  EXPECT_GE(RoomNeeded(steps.game), 200001u + kRoomMargin);
  // Nothing was written on the way.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"a.pak", "big.pak", "c.txt", "left.pak"}));
  // With a target subdirectory a delta's output lands there, made from the
  // base game's file.
  context.targetSubdirectory = "Addons";
  // With a target subdirectory, the planned target of a.pak's delta is under Addons.
  const RunPlan sub = PlanRunWrites(context, services, true, false, {});
  ASSERT_EQ(sub.game.size(), 1u);
  EXPECT_EQ(sub.game[0].target, game + "Addons" + Platform::Separator() + "a.pak");
}

TEST_F(Phases, WholeFilesReplaceReadOnlyFilesAndAreChecked) {
  WriteFile(Game("readme.txt"), "old");
  Platform::Files().SetReadOnly(Game("readme.txt").c_str(), true);
  payload.Add("ALL\\README.TXT", "new text");
  payload.Add("ALL\\DOCS\\MANUAL.TXT", "manual");
  // The list names the files as they are on disk.
  payload.Add("crc\\1.02\\crc.crc", "readme.txt " + Hex("new text") + "\ndocs\\manual.txt 1\n");
  ui.answers = {Ui::AbortRetryIgnore::Abort};
  Platform::CreateFolders(Game("docs").c_str());
  InstallWholeFiles(context, "All\\", services);
  EXPECT_EQ(ReadFile(Game("readme.txt")), "new text");
  EXPECT_EQ(ReadFile(Game("docs/manual.txt")), "manual");
  // Both files were written first, the read-only readme included. Abort then leaves the error set,
  // with failedFile naming the manual as the list spells it.
  EXPECT_TRUE(context.error);  // the manual's CRC does not match
  EXPECT_EQ(context.failedFile, "docs\\manual.txt");
  EXPECT_TRUE(context.found);
}

TEST_F(Phases, CreatePathLoggedRecordsEveryFolder) {
  std::string file = game + "Addons" + Platform::Separator() + "New" + Platform::Separator() + "x.pak";
  // Every folder made is recorded as "D:" and its path, parents before children, so Addons comes
  // just before Addons/New.
  ASSERT_TRUE(CreatePathLogged(file.c_str(), true, records));
  EXPECT_TRUE(Platform::FolderExists((game + "Addons/New").c_str()));
  AutoArray<RString> lines = records.Lines();
  ASSERT_GE(lines.Size(), 3);
  EXPECT_EQ(std::string(lines[lines.Size() - 1].Data()), "D:" + game + "Addons" + Platform::Separator() + "New");
  EXPECT_EQ(std::string(lines[lines.Size() - 2].Data()), "D:" + game + "Addons");
}

TEST_F(Phases, DeleteTreeKeepsOrRemovesTheFolder) {
  std::string tmp = _dir + "/tmp";
  Platform::CreateFolders((tmp + "/sub").c_str());
  WriteFile(tmp + "/a", "a");
  WriteFile(tmp + "/sub/b", "b");
  Platform::Files().SetReadOnly((tmp + "/a").c_str(), true);
  // With false the contents, read-only files included, are removed and the folder stays. With true
  // the folder goes too.
  DeleteTree(tmp.c_str(), false);
  EXPECT_TRUE(Platform::FolderExists(tmp.c_str()));
  std::vector<std::string> names;
  Platform::ListFolder(tmp.c_str(), &names);
  EXPECT_TRUE(names.empty());
  DeleteTree(tmp.c_str(), true);
  EXPECT_FALSE(Platform::FolderExists(tmp.c_str()));
}

}  // namespace
