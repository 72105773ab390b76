// The description's root keys from a binarized config.
#include <gtest/gtest.h>

#include "BinarizedConfig.h"
#include "CaptureReports.h"
#include "El/QStream/QStream.h"
#include "El/Patch/PatchDescription.h"
#include "Platform/Locale.h"

namespace {

std::string Binarize(const std::string& text) { return BinarizedConfig(text, "version.cpp"); }

// requiredForPatch "1.01" becomes 101, the absent requiredForAddons stays 0, and
// forceInstallAllFolder=0 reads false although it is present.
TEST(PatchDescription, AllKeys) {
  std::string bin = Binarize(
      "configApp=\"Software\\Vanterra\\Ridge\";displayName=\"Ridge Runner\";version=\"1.02\";isPatch=1;"
      "targetDirectory=\"Addons\";appName[]={\"ridge.exe\",\"ridge_be.exe\"};name=\"\";requiredForPatch=\"1.01\";"
      "uninstallLog=\"Log.txt\";doNotInstallIntoSteam=1;forceDistribution=\"GOLD\";forceInstallAllFolder=0;");
  ParamFile file;
  ASSERT_TRUE(ParsePatchDescription(bin.data(), bin.size(), &file));
  PatchDescription d = ReadPatchDescription(file);
  EXPECT_EQ(d.configApp, "Software\\Vanterra\\Ridge");
  EXPECT_EQ(d.displayName, "Ridge Runner");
  EXPECT_EQ(d.version, "1.02");
  EXPECT_TRUE(d.isPatch);
  EXPECT_EQ(d.targetDirectory, "Addons");
  EXPECT_EQ(d.appName, (std::vector<std::string>{"ridge.exe", "ridge_be.exe"}));
  EXPECT_EQ(d.requiredForPatch, 101);
  EXPECT_EQ(d.requiredForAddons, 0);
  EXPECT_EQ(d.uninstallLog, "Log.txt");
  EXPECT_TRUE(d.doNotInstallIntoSteam);
  EXPECT_TRUE(d.hasForcedDistribution);
  EXPECT_EQ(d.forceDistribution, "GOLD");
  EXPECT_FALSE(d.forceInstallAllFolder);
}

// The names shown to the player show right in UTF-8 and in the ANSI code page.
TEST(PatchDescription, ShownTextsInEitherForm) {
  // The same name in its two-byte UTF-8 form and in its single-byte code page 1252 form; both must
  // come out as UTF-8.
  for (const char* cafe : {"Caf\xC3\xA9", "Caf\xE9"}) {
    std::string bin = Binarize("configApp=\"R\";displayName=\"" + std::string(cafe) + " Racer\";version=\"1.02\";isPatch=0;"
                               "name=\"" + std::string(cafe) + " Pack\";");
    ParamFile file;
    ASSERT_TRUE(ParsePatchDescription(bin.data(), bin.size(), &file));
    PatchDescription d = ReadPatchDescription(file);
    // The single-byte form is four bytes long and converts as expected only under code page 1252;
    // elsewhere it is parsed and read but not compared.
    if (Platform::AnsiCodePage() != 1252 && std::string(cafe).size() == 4) continue;  // another code page
    EXPECT_EQ(d.displayName, "Caf\xC3\xA9 Racer") << cafe;
    EXPECT_EQ(d.name, "Caf\xC3\xA9 Pack") << cafe;
  }
}

// Only version and appName are given: configApp and isPatch are reported and read empty and false,
// one appName text becomes a list of one, and the optional keys keep their defaults.
TEST(PatchDescription, DefaultsAndAbsentRequiredKeys) {
  std::string bin = Binarize("version=\"1.02\";appName=\"game.exe\";");
  ParamFile file;
  ASSERT_TRUE(ParsePatchDescription(bin.data(), bin.size(), &file));
  // Reports are captured from here on, so only the ones ReadPatchDescription raises are checked.
  CaptureReports reports;
  PatchDescription d = ReadPatchDescription(file);
  EXPECT_EQ(d.configApp, "");
  EXPECT_FALSE(d.isPatch);
  EXPECT_EQ(d.appName, std::vector<std::string>{"game.exe"});
  EXPECT_EQ(d.uninstallLog, "UnInstall.log");
  EXPECT_FALSE(d.hasForcedDistribution);
  EXPECT_TRUE(reports.Contains("configApp"));
  EXPECT_TRUE(reports.Contains("isPatch"));
}

// A config cut after three bytes and text that is not binarized both fail to parse; their reports
// are captured and not checked.
TEST(PatchDescription, DamagedBytesAreRefused) {
  std::string bin = Binarize("version=\"1.02\";");
  ParamFile file;
  CaptureReports reports;
  EXPECT_FALSE(ParsePatchDescription(bin.data(), 3, &file));
  std::string junk = "not a config";
  EXPECT_FALSE(ParsePatchDescription(junk.data(), junk.size(), &file));
}

}  // namespace
