// Uninstall logs read back into records, and written.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "El/Install/UninstallLog.h"
#include "TempFolder.h"

namespace {

// The same input as the reader test. Records hold an enum kind here, so kinds are compared through
// KindLetter. The lowercase "k" line still comes back as 'K', and the lines "x", "" and "KX" are
// dropped.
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
    EXPECT_EQ(expected[i].first, KindLetter(log.records[i].kind));
    EXPECT_EQ(expected[i].second, log.records[i].argument);
  }
}

// The byte order mark is stripped before the name is taken. An empty text yields an empty name and
// an empty record list.
TEST(UninstallLogParse, AByteOrderMarkAndAnEmptyLog) {
  EXPECT_EQ("Demo", ParseUninstallLog("\xEF\xBB\xBF" "Demo\r\n").displayName);
  UninstallLog empty = ParseUninstallLog("");
  EXPECT_EQ("", empty.displayName);
  EXPECT_TRUE(empty.records.empty());
}

class UninstallLogFileTest : public TempFolderTest {};

// ReadUninstallLog returns false for a file that does not exist.
TEST_F(UninstallLogFileTest, ReadsAFileAndTellsAMissingOne) {
  WriteFile(Path("u.log"), "Demo\r\nF:C:\\a\r\n");
  UninstallLog log;
  ASSERT_TRUE(ReadUninstallLog(Path("u.log"), &log));
  ASSERT_EQ(1u, log.records.size());
  EXPECT_EQ("C:\\a", log.records[0].argument);
  EXPECT_FALSE(ReadUninstallLog(Path("none.log"), &log));
}

// The letters are the file format: the installer, the patch program and
// the uninstaller of other versions read and write the same ones.
constexpr std::pair<UninstallRecordKind, char> kKinds[] = {
    {UninstallRecordKind::File, 'F'},         {UninstallRecordKind::Folder, 'D'},
    {UninstallRecordKind::MachineKey, 'K'},   {UninstallRecordKind::MachineValue, 'H'},
    {UninstallRecordKind::UserValue, 'U'},    {UninstallRecordKind::ClassesKey, 'C'},
    {UninstallRecordKind::DefaultValue, 'V'}, {UninstallRecordKind::SharedFileType, 'A'},
    {UninstallRecordKind::GameExplorer, 'G'}, {UninstallRecordKind::Firewall, 'W'},
    {UninstallRecordKind::Text, 'P'},         {UninstallRecordKind::Protect, 'Q'},
};

// Arguments a record must carry through unchanged: colons, spaces at
// either end, UTF-8, both separators, "..", percent signs, a lone ":".
const char* const kOddArguments[] = {
    "C:\\Games\\D\xC3\xA9mo \xE2\x84\xA2\\a b.txt",
    " C:/Games/Demo/with space at both ends ",
    "Software\\Demo:Value:with:colons",
    ".sav:REG_EXPAND_SZ:%SystemRoot%\\x.dll,-2",
    "{12345678-9ABC-DEF0-1234-56789ABCDEF0}:C:\\g\\GameuxInstallHelper.dll",
    "C:\\Games\\Demo\\..\\..\\x",
    ":",
    "\xE6\xB8\xB8\xE6\x88\x8F\t\"quoted\"",
};

// Each kind maps to its letter. A formatted record is that letter, a colon and the argument
// unchanged, with no line end added.
TEST(UninstallLogFormat, EachKindHasItsLetter) {
  for (const auto& [kind, letter] : kKinds) {
    EXPECT_EQ(letter, KindLetter(kind));
    EXPECT_EQ(std::string(1, letter) + ":x", FormatUninstallRecord(kind, "x"));
  }
}

// The cases show the parsing rules. A lowercase letter is read as its uppercase kind. An unknown
// letter ('X') is still a record, and KindLetter gives it back. Only the first colon splits, so
// "P::" has the argument ":". An empty argument, a missing colon, two letters before the colon, or
// a leading colon is not a record.
TEST(UninstallLogFormat, RecordLinesAndWhatIsNotOne) {
  const struct {
    const char* line;
    bool record;
    char kind;
    const char* argument;
  } cases[] = {
      {"F:C:\\a", true, 'F', "C:\\a"}, {"d:C:\\a", true, 'D', "C:\\a"}, {"X:later kind", true, 'X', "later kind"},
      {"P::", true, 'P', ":"},         {"F:", false, 0, ""},             {"F", false, 0, ""},
      {"", false, 0, ""},              {"FF:x", false, 0, ""},           {":F:x", false, 0, ""},
  };
  for (const auto& c : cases) {
    UninstallRecord record;
    ASSERT_EQ(c.record, ParseUninstallRecord(c.line, &record)) << c.line;
    // A failed parse leaves `record` unchecked.
    if (!c.record) continue;
    EXPECT_EQ(c.kind, KindLetter(record.kind)) << c.line;
    EXPECT_EQ(c.argument, record.argument) << c.line;
  }
}

// Every kind is written with every odd argument through Save, then one File and one Folder record
// are appended. The file must match byte for byte: the display name line, then one
// "letter:argument" line per record in the order written, each ended with CRLF. Reading it back
// must give the same records and store the path.
TEST_F(UninstallLogFileTest, WhatTheWriterSavesAndAppendsReadsBackTheSame) {
  UninstallLogWriter whole("Demo \xC3\x9C" "ber: the \"Game\"");
  std::vector<UninstallRecord> written;
  for (const auto& [kind, letter] : kKinds)
    for (const char* argument : kOddArguments) {
      whole.Add(kind, argument);
      written.push_back({kind, argument});
    }
  ASSERT_TRUE(whole.Save(Path("u.log")));
  UninstallLogWriter more;
  // A default-built writer holds no records.
  EXPECT_TRUE(more.Empty());
  more.Add(UninstallRecordKind::File, "C:\\Games\\Demo\\patched.pak");
  // AddLine takes a finished record line, so it is expected back as a Folder record with the text
  // after "D:".
  more.AddLine("D:C:\\Games\\Demo\\Addons");
  ASSERT_TRUE(more.AppendTo(Path("u.log")));
  written.push_back({UninstallRecordKind::File, "C:\\Games\\Demo\\patched.pak"});
  written.push_back({UninstallRecordKind::Folder, "C:\\Games\\Demo\\Addons"});

  // The expected bytes are built from `written` by hand, so the format is checked apart from the
  // reader.
  std::string bytes = "Demo \xC3\x9C" "ber: the \"Game\"\r\n";
  for (const UninstallRecord& r : written) bytes += std::string(1, KindLetter(r.kind)) + ":" + r.argument + "\r\n";
  EXPECT_EQ(bytes, ReadFile(Path("u.log")));
  UninstallLog log;
  ASSERT_TRUE(ReadUninstallLog(Path("u.log"), &log));
  EXPECT_EQ(Path("u.log"), log.path);
  EXPECT_EQ("Demo \xC3\x9C" "ber: the \"Game\"", log.displayName);
  ASSERT_EQ(written.size(), log.records.size());
  for (size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(KindLetter(written[i].kind), KindLetter(log.records[i].kind)) << i;
    EXPECT_EQ(written[i].argument, log.records[i].argument) << i;
  }
}

// AppendTo creates a missing file and writes only record lines, with no display name line. Save
// and AppendTo both return false when the target folder does not exist.
TEST_F(UninstallLogFileTest, AppendingMakesAMissingLogAndSavingTellsAFailure) {
  UninstallLogWriter records;
  records.Add(UninstallRecordKind::SharedFileType, ".sav:Ridge Runner");
  ASSERT_TRUE(records.AppendTo(Path("new.log")));
  EXPECT_EQ("A:.sav:Ridge Runner\r\n", ReadFile(Path("new.log")));
  EXPECT_FALSE(UninstallLogWriter("Demo").Save(Path("no folder") + Platform::Separator() + "u.log"));
  EXPECT_FALSE(records.AppendTo(Path("no folder") + Platform::Separator() + "u.log"));
}

}  // namespace
