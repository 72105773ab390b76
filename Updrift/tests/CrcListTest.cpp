// Versions, CRC lists and the check of installed files.
#include <gtest/gtest.h>

#include "CaptureReports.h"
#include "TempFolder.h"
#include "Es/Crc32.h"
#include "Updrift/CrcList.h"
#include "Updrift/Messages.h"
#include "El/Patch/Version.h"
#include "Updrift/tests/FakeFrontEnd.h"

namespace {

TEST(Version, Numbers) {
  struct Case {
    const char* text;
    int number;
  } cases[] = {{"1.02", 102}, {"1.2", 102}, {"1.20", 120}, {"2", 200}, {"", 0},
               {"1.10", 110}, {"3.5b", 305}, {"x", 0},   {"12.", 1200}};
  // A one-digit minor part counts as tens of hundredths ("1.2" is 102). Trailing letters are
  // ignored ("3.5b" is 305). Text that is not a number gives 0.
  for (const Case& c : cases) EXPECT_EQ(ParseVersionNumber(c.text), c.number) << c.text;
  EXPECT_EQ(VersionText(1, 2), "1.02");
}

// Renders entries as "name=crc,crc;", with "+" before optional ones, so a whole parse can be
// compared as one string.
std::string Names(const std::vector<CrcListEntry>& entries) {
  std::string out;
  for (const CrcListEntry& e : entries) {
    out += std::string(e.optional ? "+" : "") + e.name.Data() + "=";
    for (int i = 0; i < e.crcs.Size(); ++i) out += (i ? "," : "") + std::to_string(e.crcs[i]);
    out += ";";
  }
  return out;
}

TEST(CrcList, LinesAndMergeRules) {
  const char* list =
      "Data\\a.pak A\r\n"
      "Data\\a.pak.#GOLD B\n"
      "Data\\a.pak.#RETAIL C\n"
      "+Addons\\extra.pak 1f zz 2\n"
      "Bin\\game.exe 10 20 junk 30\n"
      "noblank\n"
      "Data\\novalue.pak \n"
      "data\\A.PAK D\n"
      "..\\outside.dll 1\n"
      "C:\\Windows\\x.dll 1\n"
      "\\abs.dll 1\n"
      "last 5";
  CaptureReports reports;
  // The values are hex: "A" is 10, and "1f zz 2" keeps only 31. "10 20 junk 30" keeps 16,32, so
  // values after the first bad token are dropped. Variant lines are skipped with no distributions.
  // The later "data\A.PAK" loses to the first entry, case ignored. A line without a blank is
  // dropped, while an empty value list is kept. The paths with "..", a drive or a leading
  // backslash are dropped and reported. The last line needs no line end.
  EXPECT_EQ(Names(ParseCrcList(list, "G\\", nullptr, nullptr)),
            "Data\\a.pak=10;+Addons\\extra.pak=31;Bin\\game.exe=16,32;Data\\novalue.pak=;last=5;");
  std::vector<std::string> gold{"GOLD", "RETAIL"};
  // The first selected distribution with a variant wins, and "retail" matches ".#RETAIL" despite
  // the case. DEMO has no variant, so the plain value stays.
  EXPECT_EQ(Names(ParseCrcList(list, "G\\", nullptr, &gold)).substr(0, 14), "Data\\a.pak=11;");
  std::vector<std::string> retail{"retail"};
  EXPECT_EQ(Names(ParseCrcList(list, "G\\", nullptr, &retail)).substr(0, 14), "Data\\a.pak=12;");
  std::vector<std::string> other{"DEMO"};
  EXPECT_EQ(Names(ParseCrcList(list, "G\\", nullptr, &other)).substr(0, 14), "Data\\a.pak=10;");
  // The single-file filter matches "BIN\GAME.EXE" without regard to case and keeps only that
  // entry.
  EXPECT_EQ(Names(ParseCrcList(list, "G\\", "BIN\\GAME.EXE", nullptr)), "Bin\\game.exe=16,32;");
  EXPECT_EQ(ParseCrcList(list, "G\\", nullptr, nullptr)[0].fullPath, RString("G\\Data\\a.pak"));
  EXPECT_TRUE(reports.Contains("outside.dll"));
}

class VerifyCrc : public TempFolderTest {
 protected:
  // The patch is version 1.02, so the list is read from "crc\1.02\crc.crc" in the payload. The
  // destination ends in a separator, to which each listed name is appended.
  void SetUp() override {
    TempFolderTest::SetUp();
    SetMessageAppName("Vanterra Interactive");
    context.window = &window;
    context.payload = &payload;
    context.destination = _dir + Platform::Separator();
    context.patchMajor = 1;
    context.patchMinor = 2;
    context.currentMajor = 1;
    context.currentMinor = 0;
  }
  void List(const std::string& text) { payload.Add("crc\\1.02\\crc.crc", text); }
  static std::string Lower(std::string s) {
    for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
    return s;
  }
  // Hex gives eight uppercase digits. The message boxes show the found CRC in lowercase, so the
  // test compares through Lower.
  std::string Hex(const std::string& bytes) {
    char text[16];
    snprintf(text, sizeof text, "%08X", Crc32(bytes.data(), bytes.size()));
    return text;
  }
  int Verify(const char* single = nullptr, const std::vector<std::string>* dists = nullptr, bool retry = true) {
    return VerifyCrcList(context, false, single, dists, retry);
  }

  FakeFrontEnd ui;
  ConsoleWindowProgress window{ui, ui};
  MemoryPayload payload;
  PatchContext context;
};

TEST_F(VerifyCrc, PassesOnAnyListedValue) {
  WriteFile(Path("game.exe"), "exe bytes");
  // 12345678 does not match, but any one listed value is enough. The optional extra.pak is absent
  // and raises nothing.
  List("game.exe 12345678 " + Hex("exe bytes") + "\n+extra.pak 1\n");
  EXPECT_EQ(Verify(), 1);
  EXPECT_EQ(ui.boxes.size(), 0u);
  EXPECT_EQ(ui.statuses.back(), "");
  EXPECT_NE(std::find(ui.statuses.begin(), ui.statuses.end(), "Checking file game.exe"), ui.statuses.end());
}

TEST_F(VerifyCrc, MissingAndEmptyFiles) {
  WriteFile(Path("empty.pak"), "");
  List("empty.pak 0\n");
  // A file of zero bytes is reported as missing even though 0 is listed as its CRC.
  EXPECT_EQ(Verify(), 0);
  EXPECT_NE(window.LogText().find("File empty.pak is missing."), std::string::npos);
}

TEST_F(VerifyCrc, MismatchAsksAbortRetryIgnore) {
  WriteFile(Path("a.pak"), "changed");
  WriteFile(Path("b.pak"), "also changed");
  List("a.pak 1\n+b.pak 2\nc.pak 3\n");
  const std::string crcA = Hex("changed");
  struct Case {
    Ui::AbortRetryIgnore answer;
    int result;
  } cases[] = {{Ui::AbortRetryIgnore::Abort, 0}, {Ui::AbortRetryIgnore::Retry, 2}, {Ui::AbortRetryIgnore::Ignore, 0}};
  for (const Case& c : cases) {
    ui.answers = {c.answer};
    ui.boxes.clear();
    EXPECT_EQ(Verify(), c.result);  // after Ignore, c.pak is missing
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0], "Vanterra Interactive Patch|Error found in file a.pak (00000001!=" + Lower(crcA) + ")");
  }
  std::string log = window.LogText();
  EXPECT_NE(log.find("Error found in file a.pak (00000001!="), std::string::npos);
  EXPECT_NE(log.find("Warning: Error found in file b.pak (00000002!="), std::string::npos);
  EXPECT_NE(log.find("File c.pak is missing."), std::string::npos);
}

TEST_F(VerifyCrc, DistributionVariantDecides) {
  WriteFile(Path("a.pak"), "gold");
  List("a.pak " + Hex("plain") + "\na.pak.#GOLD " + Hex("gold") + "\n");
  std::vector<std::string> gold{"GOLD"};
  EXPECT_EQ(Verify(nullptr, &gold), 1);
  std::vector<std::string> retail{"RETAIL"};
  // For RETAIL there is no variant, so the plain CRC of "plain" mismatches and the empty script
  // answers Abort.
  EXPECT_EQ(Verify(nullptr, &retail), 0);  // Abort: the plain value applies
}

TEST_F(VerifyCrc, NoListIsANoteAndPasses) {
  // A missing list passes with a warning for a whole check and with a note for a single file.
  EXPECT_EQ(Verify(), 1);
  EXPECT_EQ(Verify("Data\\x.pak"), 1);
  std::string log = window.LogText();
  EXPECT_NE(log.find("Warning: No CRC information about version 1.02."), std::string::npos);
  EXPECT_NE(log.find("Note: No CRC information about file Data\\x.pak, version 1.02."), std::string::npos);
}

TEST_F(VerifyCrc, StopsWhenTheWindowIsClosed) {
  List("a.pak 1\nb.pak 2\n");
  WriteFile(Path("a.pak"), "x");
  ui.open = false;
  ui.answers = {Ui::AbortRetryIgnore::Ignore};
  // b.pak, missing, is never reached: an unfinished check is no pass.
  EXPECT_EQ(Verify(), 0);
}

}  // namespace
