// Distributions: table, detection, the choice and variant selection.
#include <gtest/gtest.h>

#include "CaptureReports.h"
#include "El/QStream/QStream.h"
#include "Es/Crc32.h"
#include "TempFolder.h"
#include "Updrift/ConsoleWindow.h"
#include "Updrift/Distributions.h"
#include "Updrift/Messages.h"
#include "Updrift/tests/FakeFrontEnd.h"

namespace {

// The parse must succeed or the test fails here. "version.cpp" is only the name handed to Parse.
void Load(ParamFile* file, const std::string& text) {
  QIStrStream in(text.data(), QFileSize(text.size()));
  ASSERT_EQ(file->Parse(in, "version.cpp"), LSError(0));
}

// Base has scope 0 and so is no candidate. Demo names a parent that is not defined earlier. The
// plain value notAClass is not a distribution.
const char* kDistributions =
    "class Distributions {"
    " class Base { scope=0; name=\"\"; parent=\"\"; };"
    " class Retail { scope=1; name=\"Retail edition\"; parent=\"Base\"; };"
    " class Gold { scope=1; name=\"Gold edition\"; parent=\"Retail\"; };"
    " class Demo { scope=1; name=\"Demo\"; parent=\"Later\"; };"
    " notAClass=1;"
    "};";

TEST(Distributions, TableAndCandidates) {
  ParamFile file;
  Load(&file, kDistributions);
  DistributionTable table;
  std::vector<std::string> candidates;
  LoadDistributions(file, &table, &candidates);
  ASSERT_EQ(table.size(), 4u);
  // Only the scope=1 classes become candidates, in file order. A parent is an index of an earlier
  // entry, or -1.
  EXPECT_EQ(candidates, (std::vector<std::string>{"Retail", "Gold", "Demo"}));
  EXPECT_EQ(table[0].displayName, RString());
  EXPECT_EQ(table[2].displayName, RString("Gold edition"));
  EXPECT_EQ(table[1].parent, 0);
  EXPECT_EQ(table[2].parent, 1);
  EXPECT_EQ(table[3].parent, -1);  // parents must come first
  ParamFile none;
  // Loading a file with no Distributions class empties both the table and the candidates.
  LoadDistributions(none, &table, &candidates);
  EXPECT_TRUE(table.empty());
  EXPECT_TRUE(candidates.empty());
}

class Choice : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    SetMessageAppName("Vanterra Interactive");
  }
  FakeFrontEnd ui;
  ConsoleWindowProgress window{ui, ui};
};

TEST_F(Choice, DetectionByFileCrc) {
  WriteFile(Path("gold.dat"), "gold");
  int crc = int(Crc32("gold", 4));
  ParamFile file;
  // none.dat does not exist and gold.dat does not have CRC 1, so only the Gold rule applies. Its
  // list, matched case-insensitively, leaves the candidates Gold and Demo in their own spelling
  // and order.
  Load(&file, std::string(kDistributions) + "class WhatDistribution {"
                                            " class Missing { file=\"none.dat\"; crc=0; distributions[]={\"Demo\"}; };"
                                            " class Wrong { file=\"gold.dat\"; crc=1; distributions[]={\"Demo\"}; };"
                                            " class Gold { file=\"gold.dat\"; crc=" +
                  std::to_string(crc) + "; distributions[]={\"GOLD\",\"Demo\"}; };};");
  std::vector<std::string> candidates{"Retail", "Gold", "Demo"};
  DetectDistribution(file, _dir + Platform::Separator(), &candidates);
  EXPECT_EQ(candidates, (std::vector<std::string>{"Gold", "Demo"}));
}

TEST_F(Choice, DialogForcedValueAndAncestors) {
  ParamFile file;
  Load(&file, kDistributions);
  DistributionTable table;
  std::vector<std::string> candidates;
  LoadDistributions(file, &table, &candidates);

  // The index counts rows of the sorted display names. Choosing Gold brings its chain of parents
  // after it, and its display name is logged.
  ui.choice = 1;  // lines sorted: Demo, Gold edition, Retail edition
  ASSERT_TRUE(ChooseDistribution(file, table, window, &candidates));
  EXPECT_EQ(ui.listShown, (std::vector<std::string>{"Demo", "Gold edition", "Retail edition"}));
  EXPECT_EQ(candidates, (std::vector<std::string>{"Gold", "Retail", "Base"}));
  EXPECT_NE(window.LogText().find("Gold edition\r\n"), std::string::npos);

  LoadDistributions(file, &table, &candidates);
  ui.choice = -1;
  EXPECT_FALSE(ChooseDistribution(file, table, window, &candidates));

  ParamFile forced;
  Load(&forced, std::string(kDistributions) + "forceDistribution=\"Other\";");
  LoadDistributions(forced, &table, &candidates);
  ui.listShown.clear();
  // With several candidates, forceDistribution is taken as it stands, even if it is not in the
  // table: no dialog is shown and no parents are added.
  ASSERT_TRUE(ChooseDistribution(forced, table, window, &candidates));
  EXPECT_EQ(candidates, std::vector<std::string>{"Other"});
  EXPECT_TRUE(ui.listShown.empty());

  candidates = {"Retail"};  // one candidate: no dialog, the forced value unused
  ASSERT_TRUE(ChooseDistribution(forced, table, window, &candidates));
  EXPECT_EQ(candidates, (std::vector<std::string>{"Retail", "Base"}));
}

TEST(SelectVariants, ByName) {
  struct Case {
    std::vector<std::string> entries, selected, want;
  } cases[] = {
      {{"ALL\\X.PAK", "ALL\\X.PAK.#A"}, {"B", "A"}, {"ALL\\X.PAK.#A"}},
      {{"ALL\\X.PAK.#B", "ALL\\X.PAK", "ALL\\X.PAK.#A"}, {"b", "A"}, {"ALL\\X.PAK.#B"}},
      {{"ALL\\X.PAK", "ALL\\X.PAK.#OTHER"}, {"B", "A"}, {"ALL\\X.PAK"}},
      {{"ALL\\X.PAK.#OTHER", "ALL\\Y.PAK"}, {"B"}, {"ALL\\Y.PAK"}},
      {{"ALL\\X.PAK.#gold"}, {"Gold"}, {"ALL\\X.PAK.#GOLD"}},
      {{"ALL\\X.PAK", "ALL\\X.PAK.#A"}, {}, {"ALL\\X.PAK"}},
      {{"ALL\\A.#B\\X.PAK"}, {"B"}, {"ALL\\A.#B\\X.PAK"}},  // a folder is no suffix
  };
  for (const Case& c : cases) {
    std::vector<std::string> entries = c.entries;
    SelectVariants(&entries, c.selected, VariantMode::ByName);
    EXPECT_EQ(entries, c.want) << c.entries[0];
  }
}

TEST(SelectVariants, ByFileKeepsOneNamePerFile) {
  // Names with different ".!" suffixes count as one file, and the first is kept.
  std::vector<std::string> deltas{"DFF\\X.PAK.!00000001", "DFF\\Y.PAK.!00000002", "DFF\\X.PAK.!00000003"};
  SelectVariants(&deltas, {}, VariantMode::ByFile);
  EXPECT_EQ(deltas, (std::vector<std::string>{"DFF\\X.PAK.!00000001", "DFF\\Y.PAK.!00000002"}));
  std::vector<std::string> steps{"1.01-1.02\\BIN\\GAME.EXE.UPD", "1.01-1.02\\BIN\\GAME.EXE.UPD.#GOLD",
                                 "1.01-1.02\\BIN\\OLD.DLL.DEL"};
  // ".UPD" and ".UPD.#GOLD" are one file, and the selected variant replaces the plain step. ".DEL"
  // is a different file and stays.
  SelectVariants(&steps, {"GOLD"}, VariantMode::ByFile);
  EXPECT_EQ(steps, (std::vector<std::string>{"1.01-1.02\\BIN\\GAME.EXE.UPD.#GOLD", "1.01-1.02\\BIN\\OLD.DLL.DEL"}));
}

}  // namespace
