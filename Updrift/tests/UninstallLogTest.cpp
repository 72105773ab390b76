// Appending records to the uninstall log: once each, ".tmp" cut, CR LF.
#include <gtest/gtest.h>

#include "TempFolder.h"
#include "Updrift/UninstallLog.h"

namespace {

class UninstallLog : public TempFolderTest {};

TEST_F(UninstallLog, AppendsOnlyNewRecordsOnce) {
  // The log already holds two records, so the append must skip anything matching them.
  WriteFile(Path("UnInstall.log"), "F:C:\\Game\\game.exe\r\nD:C:\\Game\r\n");
  InstallRecords records;
  // Several records differ only in case or by a ".tmp" suffix; the expected log keeps the first
  // spelling of each, with ".tmp" cut, so matching ignores case.
  for (const char* r : {"D:C:\\Game", "D:C:\\Game\\Addons", "F:C:\\Game\\Addons\\x.pak.tmp", "d:c:\\game\\addons",
                        "F:C:\\Game\\Addons\\X.PAK", "A:.sav:Ridge Runner"})
    records.Add(r);
  // The folder is passed with a trailing slash here and without one below; both calls must reach
  // the same log.
  AppendUninstallLog(records, _dir + "/", "UnInstall.log");
  const std::string want =
            "F:C:\\Game\\game.exe\r\nD:C:\\Game\r\nD:C:\\Game\\Addons\r\nF:C:\\Game\\Addons\\x.pak\r\n"
            "A:.sav:Ridge Runner\r\n";
  EXPECT_EQ(ReadFile(Path("UnInstall.log")), want);
  AppendUninstallLog(records, _dir, "UnInstall.log");  // a second run adds nothing
  EXPECT_EQ(ReadFile(Path("UnInstall.log")), want);
}

TEST_F(UninstallLog, NothingWithoutRecordsOrFolder) {
  InstallRecords none;
  AppendUninstallLog(none, _dir, "UnInstall.log");
  // With no records, no log file is created at all.
  EXPECT_EQ(ReadFile(Path("UnInstall.log")), "<missing>");
  InstallRecords one;
  one.Add("F:x");
  AppendUninstallLog(one, "", "UnInstall.log");
  // One record becomes exactly one line ending in CR LF.
  AppendUninstallLog(one, _dir, "Log.txt");
  EXPECT_EQ(ReadFile(Path("Log.txt")), "F:x\r\n");
}

}  // namespace
