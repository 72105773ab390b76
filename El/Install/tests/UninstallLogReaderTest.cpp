// Uninstall logs read back into records.
#include <gtest/gtest.h>

#include <string>

#include "El/Install/UninstallLogReader.h"
#include "TempFolder.h"

namespace {

// The input mixes CRLF endings with one bare LF, has a last line with no line end, and has lines
// with no letter-colon start ("x", an empty line, "KX"). The expected list shows those lines
// dropped, the lowercase "k" read as 'K', and the final line kept.
TEST(UninstallLogParse, RecordsKeepTheirOrderAndOddLinesAreSkipped) {
  UninstallLog log = ParseUninstallLog(
      "Demo \xC3\x9C" "ber\r\nF:C:\\Games\\Demo\\a.txt\r\nD:C:\\Games\\Demo\r\nx\r\n\r\nKX\r\nk:Software\\Demo\r\n"
      "U:Software\\Demo:Path\nA:.dem:Demo\r\nP:M:C:\\Games\\Demo");
  EXPECT_EQ("Demo \xC3\x9C" "ber", log.displayName);
  const std::pair<char, std::string> expected[] = {
      {'F', "C:\\Games\\Demo\\a.txt"}, {'D', "C:\\Games\\Demo"}, {'K', "Software\\Demo"},
      {'U', "Software\\Demo:Path"},    {'A', ".dem:Demo"},       {'P', "M:C:\\Games\\Demo"},
  };
  ASSERT_EQ(std::size(expected), log.records.size());
  for (size_t i = 0; i < log.records.size(); ++i) {
    EXPECT_EQ(expected[i].first, log.records[i].kind);
    EXPECT_EQ(expected[i].second, log.records[i].argument);
  }
}

// The UTF-8 byte order mark does not end up in the display name. An empty text gives an empty name
// and no records.
TEST(UninstallLogParse, AByteOrderMarkAndAnEmptyLog) {
  EXPECT_EQ("Demo", ParseUninstallLog("\xEF\xBB\xBF" "Demo\r\n").displayName);
  UninstallLog empty = ParseUninstallLog("");
  EXPECT_EQ("", empty.displayName);
  EXPECT_TRUE(empty.records.empty());
}

class UninstallLogFileTest : public TempFolderTest {};

// A missing file makes ReadUninstallLog return false.
TEST_F(UninstallLogFileTest, ReadsAFileAndTellsAMissingOne) {
  WriteFile(Path("u.log"), "Demo\r\nF:C:\\a\r\n");
  UninstallLog log;
  ASSERT_TRUE(ReadUninstallLog(Path("u.log"), &log));
  ASSERT_EQ(1u, log.records.size());
  EXPECT_EQ("C:\\a", log.records[0].argument);
  EXPECT_FALSE(ReadUninstallLog(Path("none.log"), &log));
}

}  // namespace
