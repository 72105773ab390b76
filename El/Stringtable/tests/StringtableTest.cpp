// String tables: CSV rules, languages, priorities, lookups and messages.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CaptureReports.h"
#include "El/PreprocC/CPreprocessorFunctions.h"
#include "El/QStream/QFBank.h"
#include "El/QStream/QStream.h"
#include "MemoryBank.h"
#include "El/Stringtable/Stringtable.h"
#include "TempFolder.h"

namespace {

// Fixture that gives each test a temp folder and a known process-wide state: no tables, no
// registered strings, English as the language. TearDown also resets both hooks, so a preprocessor
// or parser installed by one test never reaches the next.
class StringtableTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ClearStringtables();
    SetLanguage("English");
  }
  void TearDown() override {
    ClearStringtables();
    SetPreprocessorFunctions(nullptr);
    SetStringtableExtParserFunctions(nullptr);
    TempFolderTest::TearDown();
  }
  // Writes `csv` to a file and loads it.
  bool Load(const char* table, const std::string& csv, float priority = 0, bool clear = false,
            const char* file = "t.csv") {
    // Loading goes through a real file, so reports name Path(file). Several tests build their
    // expected message from the default t.csv.
    WriteFile(Path(file), csv);
    return LoadStringtable(table, Path(file).c_str(), priority, clear);
  }
};

// Parses straight from memory into a local table, bypassing the preprocessor, the global table
// list and the "no rows loaded" report. It flattens the rows into a std::map so a whole case
// compares in one EXPECT_EQ.
std::map<std::string, std::string> Parse(const std::string& csv, const char* language) {
  Stringtable table("t", 0);
  QIStrStream in(csv.data(), QFileSize(csv.size()));
  ParseStringtable(in, table, language);
  std::map<std::string, std::string> rows;
  table.ForEach([&](const LocalizedString& s) { rows[s._name.Data()] = s._text.Data(); });
  return rows;
}

using Rows = std::map<std::string, std::string>;

struct ParseCase {
  const char* what;
  std::string csv;
  const char* language;
  Rows rows;
  const char* report;  // a report expected, or null for none
};

const std::vector<ParseCase>& ParseCases() {
  // Worked example, the empty-cell case read as German: A's empty German cell takes English "a",
  // B's quoted "" does the same, C is empty in both and stays "", and D keeps "dg". The NUL case
  // passes its length, 17 + 5 + 4 = 26, so the byte survives into the string. In the duplicate
  // case "k" matches "K" because keys ignore case.
  static const std::vector<ParseCase> cases = {
      {"two languages, any case",
       "LANGUAGE,English,German\nSETUP_DIALOG_OK,OK,OK\nCOMMENT,ignored,ignored\n"
       "SETUP_WIZARD_DIR_MESSAGE,%0 directory:,Verzeichnis %0:\n",
       "german", {{"SETUP_DIALOG_OK", "OK"}, {"SETUP_WIZARD_DIR_MESSAGE", "Verzeichnis %0:"}}, nullptr},
      {"first column", "LANGUAGE,English,German\nK,%0 directory:,Verzeichnis %0:\n", "English",
       {{"K", "%0 directory:"}}, nullptr},
      {"rows before the header are ignored", "x,y\n\nlanguage,English\nK,v\n", "English", {{"K", "v"}}, nullptr},
      {"no header leaves the table empty", "K,v\nL,w\n", "English", {}, nullptr},
      {"unknown language uses the first column", "LANGUAGE,English\nA,a\nB,b\n", "Czech",
       {{"A", "a"}, {"B", "b"}}, "Unsupported language Czech in stringtable"},
      {"empty header field ends the search", "LANGUAGE,English,,German\nK,e,x,g\n", "German", {{"K", "e"}},
       "Unsupported language German in stringtable"},
      {"quoted key keeps its comma; text after the quote is dropped",
       "LANGUAGE,English\n\"A,B\"junk,\"t\"more\n", "English", {{"A,B", "t"}}, nullptr},
      {"row without a comma", "LANGUAGE,English\nKEY\n", "English", {{"KEY", ""}}, nullptr},
      {"a short row falls back to the first language", "LANGUAGE,English,German\nKEY,e\n", "German",
       {{"KEY", "e"}}, nullptr},
      {"an empty cell falls back to the first language",
       "LANGUAGE,English,German,French\nA,a,,fa\nB,b,\"\",fb\nC,,,fc\nD,d,dg,\n", "German",
       {{"A", "a"}, {"B", "b"}, {"C", ""}, {"D", "dg"}}, nullptr},
      {"the third column falls back past the second", "LANGUAGE,English,German,French\nA,a,ag\nB,b,bg,\n",
       "French", {{"A", "a"}, {"B", "b"}}, nullptr},
      {"duplicate keeps the first", "LANGUAGE,English\nK,first\nk,second\n", "English", {{"K", "first"}},
       "Item k listed twice"},
      {"empty and COMMENT keys are skipped", "LANGUAGE,English\n,x\ncomment,y\n  ,z\nK,v\n", "English",
       {{"K", "v"}}, nullptr},
      {"blanks before a field are skipped, after it kept", "LANGUAGE, English\n  K ,  v  \n", "English",
       {{"K ", "v  "}}, nullptr},
      {"CR, LF and CR LF line ends", "LANGUAGE,English\rA,a\r\nB,b\nC,c", "English",
       {{"A", "a"}, {"B", "b"}, {"C", "c"}}, nullptr},
      {"doubled quotes and line breaks in quotes", "LANGUAGE,English\nK,\"say \"\"hi\"\",\nnow\"\n", "English",
       {{"K", "say \"hi\",\nnow"}}, nullptr},
      {"unterminated quote ends at the end of the data", "LANGUAGE,English\nK,\"open", "English",
       {{"K", "open"}}, nullptr},
      {"no escapes", "LANGUAGE,English\nK,a\\nb\n", "English", {{"K", "a\\nb"}}, nullptr},
      {"a second LANGUAGE row is data", "LANGUAGE,English\nLANGUAGE,x\n", "English", {{"LANGUAGE", "x"}},
       nullptr},
      {"a key cut empty by a NUL byte is skipped", std::string("LANGUAGE,English\n\0X,v\nK,w\n", 26), "English",
       {{"K", "w"}}, nullptr},
      {"quoted header field", "\"LANGUAGE\",\"English\"\nK,v\n", "English", {{"K", "v"}}, nullptr},
      {"UTF-8 byte-order mark before the header", "\xEF\xBB\xBFLANGUAGE,English\nK,v\n", "English", {{"K", "v"}},
       nullptr},
  };
  return cases;
}

// Each case gets its own CaptureReports, so reports never carry over between cases. An expected
// report must also be the only one.
TEST(StringtableParse, Cases) {
  for (const ParseCase& c : ParseCases()) {
    CaptureReports reports;
    EXPECT_EQ(Parse(c.csv, c.language), c.rows) << c.what;
    if (c.report) {
      EXPECT_EQ(reports.lines.size(), 1u) << c.what;
      EXPECT_TRUE(reports.Contains(c.report)) << c.what;
    } else {
      // The ternary avoids reading lines[0] when there is none, while still showing the first
      // unexpected report on failure.
      EXPECT_TRUE(reports.lines.empty()) << c.what << ": " << (reports.lines.empty() ? "" : reports.lines[0]);
    }
  }
}

// 5000 characters read back as 4095, whether unquoted (followed by another cell) or quoted.
TEST(StringtableParse, FieldsAreCutAt4095Characters) {
  std::string longText(5000, 'x');
  Rows rows = Parse("LANGUAGE,English\nK," + longText + ",after\nQ,\"" + longText + "\"\n", "English");
  EXPECT_EQ(rows["K"], std::string(4095, 'x'));
  EXPECT_EQ(rows["Q"], std::string(4095, 'x'));
}

TEST_F(StringtableTest, SpreadsheetExportReadsBackExactly) {
  // As a spreadsheet program writes it: CR LF, quotes only where needed.
  const std::string csv =
      "LANGUAGE,English,French\r\n"
      "SETUP_A,\"One, two\",\"Un, deux\"\r\n"
      "SETUP_B,\"He said \"\"go\"\"\",\"Il a dit \"\"va\"\"\"\r\n"
      "SETUP_C,\"Line one\r\n  line two\",\"Ligne\r\ndeux\"\r\n"
      "SETUP_D,50% off,50 % moins\r\n"
      "SETUP_E,,vide\r\n";
  // SETUP_D's "%" passes through unchanged. SETUP_E reads as empty without falling back, because
  // English is itself the first column.
  const Rows english = {{"SETUP_A", "One, two"}, {"SETUP_B", "He said \"go\""},
                        {"SETUP_C", "Line one\n  line two"}, {"SETUP_D", "50% off"}, {"SETUP_E", ""}};
  // Loads the same bytes once through the default preprocessor hook (null restores it) and once
  // through the C preprocessor. Both must give the same texts, apart from line breaks inside
  // quotes.
  for (bool preprocess : {false, true}) {
    CPreprocessorFunctions real;
    SetPreprocessorFunctions(preprocess ? &real : nullptr);
    ClearStringtables();
    ASSERT_TRUE(Load("global", csv));
    for (const auto& [key, text] : english) {
      // For example, SETUP_C is expected as "Line one\r\n  line two" without preprocessing and as
      // "Line one\n  line two" with it.
      std::string want;
      for (char c : text) {
        // The copying default leaves the CR of a quoted line break.
        if (c == '\n' && !preprocess) want.push_back('\r');
        want.push_back(c);
      }
      EXPECT_EQ(std::string(LocalizeString(key.c_str()).Data()), want) << key << (preprocess ? " preprocessed" : "");
    }
  }
}

// Lone CR line ends and a byte-order mark must not turn the header or a trailing empty line into
// rows, and must cause no reports, in either mode.
TEST_F(StringtableTest, SpreadsheetLineEndsAndMarksLoadThroughEitherPreprocessor) {
  struct Case {
    const char* what;
    std::string csv;
  } cases[] = {
      {"byte-order mark, CR LF", "\xEF\xBB\xBFLANGUAGE,English\r\nA,a\r\nB,b\r\n"},
      {"CR only", "LANGUAGE,English\rA,a\rB,b\r"},
      {"byte-order mark, CR only", "\xEF\xBB\xBFLANGUAGE,English\rA,a\rB,b"},
  };
  for (const Case& c : cases) {
    for (bool preprocess : {false, true}) {
      CPreprocessorFunctions real;
      SetPreprocessorFunctions(preprocess ? &real : nullptr);
      ClearStringtables();
      CaptureReports reports;
      ASSERT_TRUE(Load("global", c.csv)) << c.what;
      EXPECT_EQ(FindStringtable("global")->Size(), 2) << c.what << (preprocess ? " preprocessed" : "");
      EXPECT_EQ(LocalizeStringIfFound("B"), "b") << c.what << (preprocess ? " preprocessed" : "");
      EXPECT_TRUE(reports.lines.empty()) << c.what << ": " << (reports.lines.empty() ? "" : reports.lines[0]);
    }
  }
}

TEST_F(StringtableTest, ATableThatYieldsNoRowsIsReported) {
  // A load that yields no data rows still returns true but reports the file. The four inputs are:
  // no header, header only, empty input, and a header followed by only a COMMENT row.
  for (const char* csv : {"K,v\nL,w\n", "LANGUAGE,English\n", "", "LANGUAGE,English\nCOMMENT,x\n"}) {
    ClearStringtables();
    CaptureReports reports;
    EXPECT_TRUE(Load("global", csv)) << csv;
    EXPECT_TRUE(reports.Contains("Stringtable " + Path("t.csv") + ": no rows loaded")) << csv;
  }
  // The same from a bank entry.
  std::string bytes = MemoryBankBytes({{"empty.csv", "x,y\n"}});
  QFBank bank;
  ASSERT_TRUE(bank.OpenBuffer(new FileBufferFromMemory(bytes.data(), QFileSize(bytes.size()))));
  CaptureReports reports;
  EXPECT_TRUE(LoadStringtable("global", bank, "empty.csv"));
  EXPECT_TRUE(reports.Contains("Stringtable empty.csv: no rows loaded"));
}

TEST_F(StringtableTest, TablesGoThroughThePreprocessor) {
  CPreprocessorFunctions real;
  SetPreprocessorFunctions(&real);
  WriteFile(Path("common.csv"), "COMMON,Shared text\n");
  // #define, #include of a file beside the table, and #ifdef/#else are all resolved before CSV
  // parsing. PRODUCT inside a cell is replaced, giving "Full Game".
  ASSERT_TRUE(Load("global",
                   "#define PRODUCT Game\n"
                   "LANGUAGE,English\n"
                   "#include \"common.csv\"\n"
                   "#ifdef DEMO\n"
                   "MODE,Demo\n"
                   "#else\n"
                   "MODE,Full PRODUCT\n"
                   "#endif\n"));
  EXPECT_EQ(LocalizeString("COMMON"), "Shared text");
  EXPECT_EQ(LocalizeString("MODE"), "Full Game");
}

TEST_F(StringtableTest, LoadFailures) {
  CaptureReports reports;
  // A missing file fails without any report and creates no table.
  EXPECT_FALSE(LoadStringtable("global", Path("none.csv").c_str()));
  EXPECT_TRUE(reports.lines.empty());
  EXPECT_EQ(FindStringtable("global"), nullptr);

  CPreprocessorFunctions real;
  SetPreprocessorFunctions(&real);
  // A stray #endif makes the preprocessor fail. The report carries the "file(line) : " prefix of
  // GK_FAIL, hence the leading ": " in the expected text.
  EXPECT_FALSE(Load("global", "LANGUAGE,English\n#endif\n"));
  EXPECT_TRUE(reports.Contains(": Stringtable " + Path("t.csv") + ": preprocessor error"));
}

TEST_F(StringtableTest, PrioritiesAndLookups) {
  ASSERT_TRUE(Load("low", "LANGUAGE,English\nK,low\nONLY_LOW,l\n", 1, false, "low.csv"));
  ASSERT_TRUE(Load("high", "LANGUAGE,English\nk,high\n", 5, false, "high.csv"));
  ASSERT_TRUE(Load("high2", "LANGUAGE,English\nK,high2\n", 5, false, "high2.csv"));
  // Priority 5 beats 1. Of the two priority-5 tables, "high" was loaded first and wins.
  EXPECT_EQ(LocalizeString("K"), "high");  // higher priority, then the one loaded first
  EXPECT_EQ(LocalizeString("only_low"), "l");

  RString text = LocalizeString("K");
  RemoveStringtable("HIGH");
  EXPECT_EQ(LocalizeString("K"), "high2");
  // The text fetched before the table was removed still reads "high" afterwards.
  EXPECT_EQ(text, "high");  // texts outlive their table

  CaptureReports reports;
  EXPECT_EQ(LocalizeString("NOPE"), "!!! MISSING STRING");
  EXPECT_TRUE(reports.Contains("String NOPE not found"));
  // Lines are cleared so that the next checks show FindLocalizedString and LocalizeStringIfFound
  // report nothing.
  reports.lines.clear();
  RString found;
  EXPECT_FALSE(FindLocalizedString("NOPE", found));
  EXPECT_TRUE(LocalizeStringIfFound("NOPE").IsEmpty());
  EXPECT_EQ(LocalizeStringIfFound("k"), "high2");
  EXPECT_TRUE(reports.lines.empty());
}

TEST_F(StringtableTest, ReloadingATable) {
  ASSERT_TRUE(Load("global", "LANGUAGE,English\nA,1\n", 2, false, "a.csv"));
  // Loads under one name merge (A then B gives 2 rows); clear=true replaces them, leaving only C.
  ASSERT_TRUE(Load("global", "LANGUAGE,English\nB,2\n", 2, false, "b.csv"));
  EXPECT_EQ(FindStringtable("GLOBAL")->Size(), 2);
  ASSERT_TRUE(Load("global", "LANGUAGE,English\nC,3\n", 2, true, "c.csv"));
  EXPECT_EQ(FindStringtable("global")->Size(), 1);

  CaptureReports reports;
  // A different priority for an existing table trips the assertion and keeps priority 2, yet D is
  // still added.
  ASSERT_TRUE(Load("global", "LANGUAGE,English\nD,4\n", 7, false, "d.csv"));
  EXPECT_TRUE(reports.Contains("Assertion failed 'table.GetPriority() == priority'"));
  EXPECT_EQ(FindStringtable("global")->GetPriority(), 2);
  EXPECT_EQ(LocalizeString("D"), "4");
}

TEST_F(StringtableTest, RegisteredStrings) {
  CaptureReports reports;
  // Registration reads the "Global" table, so before that table exists the call answers -1 and
  // reports.
  EXPECT_EQ(RegisterString("A"), -1);
  EXPECT_TRUE(reports.Contains("Cannot register string A - global stringtable not found"));

  ASSERT_TRUE(Load("Global", "LANGUAGE,English\nA,alpha\n"));
  int a = RegisterString("a");
  int b = RegisterString("B");
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  // An unknown key still gets the next id (1) and localizes to "Missing string B". Ids outside
  // 0..1 answer "!!! UNREGISTERED STRING", and after ClearStringtables id 0 does too.
  EXPECT_TRUE(reports.Contains("Cannot register unknown string B"));
  EXPECT_EQ(LocalizeString(a), "alpha");
  EXPECT_EQ(LocalizeString(b), "Missing string B");
  EXPECT_EQ(LocalizeString(2), "!!! UNREGISTERED STRING");
  EXPECT_EQ(LocalizeString(-1), "!!! UNREGISTERED STRING");
  EXPECT_TRUE(reports.Contains("String id 2 is not registered"));

  ClearStringtables();
  EXPECT_EQ(LocalizeString(0), "!!! UNREGISTERED STRING");
}

TEST_F(StringtableTest, ReferencesAndFormats) {
  ASSERT_TRUE(Load("global", "LANGUAGE,English\nFMT,%s of %s (100%%)%d\nNAME,Game\n"));
  EXPECT_EQ(LocalizeReference("@name"), "Game");
  EXPECT_EQ(LocalizeReference("plain"), "plain");

  struct Case {
    std::vector<const char*> items;
    const char* result;
  } cases[] = {
      {{"@FMT", "1", "@NAME"}, "1 of Game (100%)d"},
      {{"@FMT", "1"}, "1 of  (100%)d"},
      {{"a%s%"}, "a"},
      {{"%x%%%s", "@NAME", "extra"}, "x%Game"},
  };
  for (const Case& c : cases) {
    AutoArray<RString> items;
    for (const char* i : c.items) items.Add(RString(i));
    EXPECT_EQ(LocalizeFormat(items), c.result) << c.items[0];
  }
  CaptureReports reports;
  EXPECT_TRUE(LocalizeFormat(AutoArray<RString>()).IsEmpty());
  EXPECT_TRUE(reports.Contains("No localization format string"));
}

TEST_F(StringtableTest, ExtensionParserHook) {
  // The default declines, so the file is read as CSV.
  ASSERT_TRUE(Load("global", "LANGUAGE,English\nK,csv\n", 0, false, "t.xyz"));
  EXPECT_EQ(LocalizeString("K"), "csv");

  struct Hook : StringtableExtParserFunctions {
    bool Accepts(const char* filename) override { return std::string(filename).find(".xyz") != std::string::npos; }
    bool Parse(QIStream& in, Stringtable& table, const RString& language) override {
      seen = std::string(size_t(in.GetDataSize()), '\0');
      in.Read(seen.data(), QFileSize(seen.size()));
      table.Add("K2", "ext");
      return language == "English";
    }
    std::string seen;
  } hook;
  SetStringtableExtParserFunctions(&hook);
  CPreprocessorFunctions real;
  SetPreprocessorFunctions(&real);
  // Installing the C preprocessor shows that an accepted file bypasses it: the hook sees the raw
  // "#define raw\n".
  ASSERT_TRUE(Load("ext", "#define raw\n", 0, false, "u.xyz"));
  EXPECT_EQ(hook.seen, "#define raw\n");  // not preprocessed
  EXPECT_EQ(LocalizeString("K2"), "ext");

  CaptureReports reports;
  SetLanguage("Polish");
  // The hook returns false for Polish, which produces the unsupported-language report while the
  // load itself still succeeds.
  ASSERT_TRUE(Load("ext", "x", 0, false, "v.xyz"));
  EXPECT_TRUE(reports.Contains("Unsupported language Polish in stringtable"));
}

TEST_F(StringtableTest, TablesFromABank) {
  std::string bytes = MemoryBankBytes({
      {"texts\\setup.csv", "LANGUAGE,English,German\r\n#include \"more.csv\"\r\nK,\"a, b\",\"c, d\"\r\n"},
      {"texts\\more.csv", "MORE,more,mehr\r\n"},
      {"texts\\broken.csv", "#else\r\n"},
  });
  QFBank bank;
  ASSERT_TRUE(bank.OpenBuffer(new FileBufferFromMemory(bytes.data(), QFileSize(bytes.size()))));
  CPreprocessorFunctions real;
  SetPreprocessorFunctions(&real);
  SetLanguage("German");
  // The entry is found even though its case differs from the stored name. The #include resolves to
  // the sibling entry more.csv, and the German column is read.
  ASSERT_TRUE(LoadStringtable("global", bank, "Texts\\Setup.csv"));
  EXPECT_EQ(LocalizeString("K"), "c, d");
  EXPECT_EQ(LocalizeString("MORE"), "mehr");

  CaptureReports reports;
  // A missing entry fails silently, while a stray #else reports a preprocessor error that names
  // the entry.
  EXPECT_FALSE(LoadStringtable("global", bank, "texts\\none.csv"));
  EXPECT_TRUE(reports.lines.empty());
  EXPECT_FALSE(LoadStringtable("global", bank, "texts\\broken.csv"));
  EXPECT_TRUE(reports.Contains("Stringtable texts\\broken.csv: preprocessor error"));
}

TEST(StringtableLanguage, NamesFromLanguageIds) {
  struct Case {
    unsigned id;
    const char* name;
  } cases[] = {{0x405, "Czech"},   {0x407, "German"},  {0x807, "German"},  {0x40A, "Spanish"},
               {0x40C, "French"},  {0xC0C, "French"},  {0x410, "Italian"}, {0x415, "Polish"},
               {0x419, "Russian"}, {0x409, "English"}, {0x416, "English"}, {0x411, "English"}};
  // Only the low 10 bits count: 0x807 & 0x3FF is 0x07, the same as 0x407 (German). 0x416 and 0x411
  // have no name of their own and give English.
  for (const Case& c : cases) EXPECT_STREQ(LanguageNameFromLangId(c.id), c.name) << std::hex << c.id;
}

}  // namespace
