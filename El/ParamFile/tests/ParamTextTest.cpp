// Text form: parsing, messages, writing and the text/binary round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "El/ParamFile/ParamFile.h"
#include "El/QStream/QFBank.h"
#include "El/QStream/QStream.h"
#include "tests/support/CaptureReports.h"
#include "tests/support/TempFolder.h"

namespace {

// Parses text held in memory; the name given is the one reported messages carry, so the default
// shows up as "File test.cfg, line N" in the expected texts below.
LSError ParseText(ParamFile& f, const std::string& text, const char* name = "test.cfg") {
  QIStrStream in(text.data(), QFileSize(text.size()));
  return f.Parse(in, name);
}

// Writes with "\n" as the line end, so expected layouts use plain newlines; the result of SaveText
// is not checked here.
std::string SaveText(const ParamFile& f) {
  QOStrStream out;
  f.SaveText(out, "\n");
  return std::string(out.Str(), size_t(out.PCount()));
}

// Fails the test if the binary save fails, but still returns whatever reached the stream.
std::string SaveBin(ParamFile& f) {
  QOStrStream out;
  EXPECT_TRUE(f.SaveBin(out));
  return std::string(out.Str(), size_t(out.PCount()));
}

enum Kind { kInt, kFloat, kText, kExpr };

// Tests in a fixed order: expression first, then int, then float; anything else, including an
// empty value, counts as text.
Kind KindOf(const ParamEntry& e) {
  if (e.IsExpression()) return kExpr;
  if (e.IsIntValue()) return kInt;
  if (e.IsFloatValue()) return kFloat;
  return kText;
}

}  // namespace

// Each case gives the kind the value parses to and the raw text kept for it. For example, "5.0" is
// a float kept as "5"; 0xFFFFFFFF fits 32 bits and reads back as -1; 0x100000000 does not fit and
// stays text; 3000000000 is past the int range and becomes the float "3e+09"; 1e39 is past the
// float range and stays text.
TEST(ParamText, ValueClassification) {
  struct Case {
    const char* source;
    Kind kind;
    const char* raw;
  } cases[] = {
      {"x = 5;", kInt, "5"},
      {"x = -12;", kInt, "-12"},
      {"x = 5.0;", kFloat, "5"},
      {"x = 1e3;", kFloat, "1000"},
      {"x = 0x10;", kInt, "16"},
      {"x = 0XfF;", kInt, "255"},
      {"x = 5a;", kText, "5a"},
      {"x = \"5\";", kText, "5"},
      {"x = some text here;", kText, "some text here"},
      {"x = @1+2;", kExpr, "1+2"},
      {"x = @\"a;b\";", kExpr, "a;b"},
      {"x = dbname;", kText, "dbname"},
      {"x = inf;", kText, "inf"},
      {"x = 3000000000;", kFloat, "3e+09"},
      {"x = 1e39;", kText, "1e39"},
      {"x = -0x10;", kText, "-0x10"},
      {"x = 0x;", kText, "0x"},
      {"x = 0x100000000;", kText, "0x100000000"},
      {"x = 0xFFFFFFFF;", kInt, "-1"},
      {"x = ;", kText, ""},
      {"x = __EVAL7;", kInt, "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Catches what each parse reports. Nothing caught here is checked.
    CaptureReports quiet;
    ParamFile f;
    ASSERT_EQ(ParseText(f, c.source), LSOK);
    ParamEntryPtr x = f.FindEntry("x");
    ASSERT_TRUE(x);
    EXPECT_EQ(KindOf(*x), c.kind);
    EXPECT_STREQ(x->GetValueRaw(), c.raw);
  }
  // "db-6" is read as a float: 10^(-6/20) is about 0.501187.
  ParamFile f;
  ASSERT_EQ(ParseText(f, "x = db-6;"), LSOK);
  EXPECT_TRUE(f.FindEntry("x")->IsFloatValue());
  EXPECT_NEAR(f.FindEntry("x")->GetFloat(), 0.501187f, 1e-5);
}

// A ';' between elements is accepted with a warning. The trailing comma after "word" adds no
// element, so m has 4. "{}" gives an empty array.
TEST(ParamText, Arrays) {
  CaptureReports reports;
  ParamFile f;
  ASSERT_EQ(ParseText(f,
                      "a[] = {1, 2; 3};\n"
                      "n[]={{1,2},{3}};\n"
                      "m[] = {\"q\", @expr, 2.5, word, };\n"
                      "e[]={};\n"),
            LSOK);
  ParamEntryPtr a = f.FindEntry("a");
  ASSERT_EQ(a->Size(), 3);
  EXPECT_EQ(a->GetItem(2).GetInt(), 3);
  EXPECT_TRUE(reports.Contains("File test.cfg, line 1: Config: ';' used as a separator in the array"));
  ParamEntryPtr n = f.FindEntry("n");
  ASSERT_EQ(n->Size(), 2);
  EXPECT_TRUE(n->GetItem(0).IsArray());
  EXPECT_EQ(n->GetItem(0).GetItemCount(), 2);
  EXPECT_EQ(n->GetItem(1).GetItem(0).GetInt(), 3);
  ParamEntryPtr m = f.FindEntry("m");
  ASSERT_EQ(m->Size(), 4);
  EXPECT_TRUE(m->GetItem(0).IsTextValue());
  EXPECT_TRUE(m->GetItem(1).IsExpression());
  EXPECT_TRUE(m->GetItem(2).IsFloatValue());
  EXPECT_STREQ(m->GetItem(3).GetValue(), "word");
  EXPECT_EQ(f.FindEntry("e")->Size(), 0);
}

// Quoted pieces joined by \n become one value with a newline in it. A doubled quote inside quotes
// gives one quote, and spaces inside quotes are kept.
TEST(ParamText, QuotedTokens) {
  CaptureReports reports;
  ParamFile f;
  ASSERT_EQ(ParseText(f,
                      "two = \"a\" \\n \"b\";\n"
                      "quote = \"say \"\"hi\"\"\";\n"
                      "spaced = \"  keep  \";\n"),
            LSOK);
  EXPECT_STREQ(f.FindEntry("two")->GetValue(), "a\nb");
  EXPECT_STREQ(f.FindEntry("quote")->GetValue(), "say \"hi\"");
  EXPECT_STREQ(f.FindEntry("spaced")->GetValue(), "  keep  ");
}

// A missing ';' before '}' or at the end of a line is only warned about. The parse still returns
// LSOK and the next member (y, w) is read as usual.
TEST(ParamText, WarningsDoNotStopTheParse) {
  CaptureReports reports;
  ParamFile f;
  ASSERT_EQ(ParseText(f, "class A { x = 1 };\ny = 2\nz = \"q\" w = 3;\n"), LSOK);
  EXPECT_EQ(f.FindEntryPath("A/x")->GetInt(), 1);
  EXPECT_EQ(f.FindEntry("y")->GetInt(), 2);
  EXPECT_EQ(f.FindEntry("w")->GetInt(), 3);
  EXPECT_TRUE(reports.Contains("File test.cfg, line 1: 'x': Missing ';' prior '}'"));
  EXPECT_TRUE(reports.Contains("File test.cfg, line 2: 'y': Missing ';' at the end of line"));
  EXPECT_TRUE(reports.Contains("'z': Missing ';' at the end of line"));
}

// The second x and the second class C are dropped with a message. Repeated declarations and
// deletes collapse as well, so only x, C, D and E remain: 4 entries.
TEST(ParamText, DuplicatesKeepTheFirst) {
  CaptureReports reports;
  ParamFile f;
  ASSERT_EQ(ParseText(f, "x = 1;\nx = 2;\nclass C { a=1; };\nclass C { a=2; };\n"
                         "class D;\nclass D;\ndelete E;\ndelete E;\n"),
            LSOK);
  EXPECT_EQ(f.FindEntry("x")->GetInt(), 1);
  EXPECT_EQ(f.FindEntryPath("C/a")->GetInt(), 1);
  EXPECT_EQ(f.GetEntryCount(), 4);
  EXPECT_TRUE(reports.Contains("File test.cfg, line 2: test.cfg.x: Member already defined."));
}

// Enums and __EXEC add no entries; the four are Base, Fwd, Old and Derived. Enum names become
// evaluator constants. An unnumbered name follows the one before it: C = 5 + 1 = 6, and N =
// 2147483647 + 1, read back as the float 2147483648. The doubled ";;" after Derived is accepted.
TEST(ParamText, ClassesDeclarationsDeletesEnumsAndExec) {
  CaptureReports reports;
  ParamFile f;
  ASSERT_EQ(ParseText(f,
                      "class Base { v = 1; };\n"
                      "class Fwd;\n"
                      "delete Old;\n"
                      "enum { A, B = 5, C };\n"
                      "enum { M = 2147483647, N };\n"
                      "__EXEC(x = (1 + 2));\n"
                      "class Derived: Base { class Inner: Base {}; };;\n"),
            LSOK);
  EXPECT_EQ(f.GetEntryCount(), 4);
  EXPECT_FALSE(f.FindEntry("Fwd")->IsDefined());
  EXPECT_TRUE(f.FindEntry("Old")->IsDelete());
  EXPECT_EQ(f.FindEntryPath("Derived/Inner/v")->GetInt(), 1);
  float value = -1;
  ASSERT_TRUE(f.GetEvaluator()->GetConstant("A", value));
  EXPECT_EQ(value, 0);
  ASSERT_TRUE(f.GetEvaluator()->GetConstant("B", value));
  EXPECT_EQ(value, 5);
  ASSERT_TRUE(f.GetEvaluator()->GetConstant("C", value));
  EXPECT_EQ(value, 6);
  ASSERT_TRUE(f.GetEvaluator()->GetConstant("N", value));
  EXPECT_EQ(value, 2147483648.0f);
}

// Every source here must fail with LSStructure. Its message must appear among the reports;
// messages name the class path being parsed, such as "test.cfg/A/".
TEST(ParamText, SyntaxErrors) {
  struct Case {
    const char* source;
    const char* message;
  } cases[] = {
      {"class B: A {};", "File test.cfg, line 1: test.cfg/: Undefined base class 'A'"},
      {"v=1;\nclass B: v {};", "test.cfg/: 'v' is not class"},
      {"class A {\n x = 1;\n", "test.cfg/A/: Missing '}'"},
      {"class A x", "test.cfg/: 'x' encountered instead of '{'"},
      {"delete A x", "'x' encountered instead of ';'"},
      {"#pragma once", "test.cfg/: Wrong # directive"},
      {"x 5;", "'x': '5' encountered instead of '='"},
      {"x = 5\n6;", "'6': ';' encountered instead of '='"},
      {"x = \"abc", "Config: End of file encountered after abc"},
      {"x = \"a\" \\t \"b\";", "Config: Unsupported escape sequence \\t after a"},
      {"x = \"a\" \\n b;", "Config: '\"' expected after a"},
      {"a[ x", "Config: a: 'x' encountered instead of ']'"},
      {"a[] {1};", "Config: a: '{' encountered instead of '='"},
      {"a[] = 1;", "Config: '1' encountered instead of '{'"},
      {"a[] = {1, 2", "EOF encountered."},
      {"a[] = {\"1\" 2};", "Config: '2' encountered instead of ','"},
      {"a[] = {1} x", "test.cfg.a: 'x' encountered instead of ';'"},
      {"enum [", "'[' encountered instead of '{'"},
      {"enum { A B }", "'B' encountered instead of '}'"},
      {"__EXEC x", "'x' encountered instead of '('"},
      {"__EXEC(never closed", "encountered instead of ')'"},
      {"x = 1;\n};\ny = 2;", "Config test.cfg: some input after EndOfFile."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    CaptureReports reports;
    ParamFile f;
    EXPECT_EQ(ParseText(f, c.source), LSStructure);
    // Prints the last report when the expected one is missing.
    EXPECT_TRUE(reports.Contains(c.message)) << (reports.lines.empty() ? "" : reports.lines.back());
  }
}

TEST(ParamText, LineMarkersSetTheReportedPosition) {
  CaptureReports reports;
  ParamFile f;
  EXPECT_EQ(ParseText(f, "a = 1;\n#line 40 \"inc/other.h\"\nb = 2;\nc 3;\n"), LSStructure);
  EXPECT_TRUE(reports.Contains("File inc/other.h, line 41: 'c': '3' encountered instead of '='"));
  EXPECT_EQ(f.FindEntry("b")->GetInt(), 2);
}

// 3000 nested classes, or 3000 nested array braces, are rejected with LSStructure.
TEST(ParamText, NestingTooDeepIsAnError) {
  CaptureReports reports;
  std::string deep;
  for (int i = 0; i < 3000; ++i) deep += "class A {";
  ParamFile f;
  EXPECT_EQ(ParseText(f, deep), LSStructure);
  std::string arrays = "a[]=";
  for (int i = 0; i < 3000; ++i) arrays += "{";
  ParamFile g;
  EXPECT_EQ(ParseText(g, arrays), LSStructure);
}

// Classes put their braces on lines of their own and indent one tab per level. An array of plain
// values stays on one line. An array holding an array is spread one element per line, while the
// inner array stays on one line.
TEST(ParamText, SaveTextLayout) {
  ParamFile f;
  CaptureReports quiet;
  ASSERT_EQ(ParseText(f,
                      "i=1;\n"
                      "f=0.1;\n"
                      "t=\"say \"\"hi\"\"\" \\n \"next\";\n"
                      "e=@\"1+2\";\n"
                      "class Base { v=1; };\n"
                      "class Fwd;\n"
                      "delete Gone;\n"
                      "class D: Base { nums[]={1,2.5,3}; mixed[]={1,\"a\",{2,3}}; empty[]={}; };\n"),
            LSOK);
  EXPECT_EQ(SaveText(f),
            "i=1;\n"
            "f=0.1;\n"
            "t=\"say \"\"hi\"\"\" \\n \"next\";\n"
            "e=@\"1+2\";\n"
            "class Base\n"
            "{\n"
            "\tv=1;\n"
            "};\n"
            "class Fwd;\n"
            "delete Gone;\n"
            "class D: Base\n"
            "{\n"
            "\tnums[]={1,2.5,3};\n"
            "\tmixed[]=\n"
            "\t{\n"
            "\t\t1,\n"
            "\t\t\"a\",\n"
            "\t\t{2,3}\n"
            "\t};\n"
            "\tempty[]={};\n"
            "};\n");
}

// Text parsed and saved gives text1. text1, taken through binary and back to text, must give text1
// again, and so must one more text pass. The source itself differs from text1 in layout, so it is
// not compared.
TEST(ParamText, TextBinaryTextReachesAFixedPoint) {
  const char* source =
      "// generated by hand\n"
      "version = 3;\n"
      "name = \"Demo \"\"game\"\"\" \\n \"second line\";\n"
      "scale = 0.333333;\n"
      "gain = db-6;\n"
      "flags = 0xFF00;\n"
      "expr = @\"version * 2\";\n"
      "class Fwd;\n"
      "delete Removed;\n"
      "class Base { access = 1; size = 10; list[] = {1, 2, 3}; };\n"
      "class Mid: Base { size = 20; class Deep { x[] = {{1, {2, \"two\"}}, {}, @\"e\", 1.5}; }; };\n"
      "class Leaf: Mid { text = plain words; class Deep: Base {}; };\n";
  CaptureReports quiet;
  ParamFile first;
  // The comment is not part of the grammar: strip it as the preprocessor would.
  std::string text = source;
  // Drops everything up to and including the first newline, that is, the comment line.
  text.erase(0, text.find('\n') + 1);
  ASSERT_EQ(ParseText(first, text), LSOK);
  std::string text1 = SaveText(first);

  ParamFile viaBin;
  {
    ParamFile parsed;
    ASSERT_EQ(ParseText(parsed, text1), LSOK);
    std::string bin = SaveBin(parsed);
    QIStrStream in(bin.data(), QFileSize(bin.size()));
    ASSERT_TRUE(viaBin.ParseBin(in));
  }
  std::string text2 = SaveText(viaBin);
  EXPECT_EQ(text2, text1);
  ParamFile again;
  ASSERT_EQ(ParseText(again, text2), LSOK);
  EXPECT_EQ(SaveText(again), text1);
  EXPECT_EQ(viaBin.FindEntryPath("Leaf/size")->GetInt(), 20);
  EXPECT_TRUE(viaBin.FindEntry("expr")->IsExpression());
  EXPECT_STREQ(viaBin.FindEntry("name")->GetValue(), "Demo \"game\"\nsecond line");
}

class ParamTextFiles : public TempFolderTest {};

// Parse by name reads both a text file and a binary one, and GetName gives back the path it was
// given.
TEST_F(ParamTextFiles, LoadByNameTriesBinaryFirst) {
  WriteFile(Path("text.cfg"), "x = 1;\nclass A { y = \"t\"; };\n");
  ParamFile f;
  ASSERT_EQ(f.Parse(Path("text.cfg").c_str()), LSOK);
  EXPECT_EQ(f.FindEntry("x")->GetInt(), 1);
  ASSERT_TRUE(f.SaveBin(Path("bin.cfg").c_str()));
  ParamFile g;
  ASSERT_EQ(g.Parse(Path("bin.cfg").c_str()), LSOK);
  EXPECT_STREQ(g.FindEntryPath("A/y")->GetValue(), "t");
  EXPECT_STREQ(g.GetName(), Path("bin.cfg").c_str());

  CaptureReports quiet;
  ParamFile h;
  EXPECT_EQ(h.Parse(Path("missing.cfg").c_str()), LSFileNotFound);
  std::string damaged = ReadFile(Path("bin.cfg"));
  // The binary form with its last 3 bytes cut off must be rejected as LSStructure.
  WriteFile(Path("damaged.cfg"), damaged.substr(0, damaged.size() - 3));
  EXPECT_EQ(h.Parse(Path("damaged.cfg").c_str()), LSStructure);
  WriteFile(Path("bad.cfg"), "x = ;\nclass {");
  EXPECT_EQ(h.Parse(Path("bad.cfg").c_str()), LSStructure);
}

TEST_F(ParamTextFiles, TextGoesThroughThePreprocessorHook) {
  // Records the name it is asked for. When fail is set it returns false; otherwise it writes its
  // own text, so the file's own "ignored = 1;" is never parsed.
  struct Hook : PreprocessorFunctions {
    std::string seen;
    bool fail = false;
    bool Preprocess(QOStream& out, const char* name, const PreprocessorContext* context) override {
      seen = name;
      if (fail) return false;
      const char* text = "fromHook = 7;\n";
      out.Write(text, QFileSize(strlen(text)));
      return true;
    }
  } hook;
  WriteFile(Path("in.cfg"), "ignored = 1;");
  // The hook stays set until the reset at the end. Only non-fatal checks come before that reset,
  // so the reset is always reached.
  SetPreprocessorFunctions(&hook);
  ParamFile f;
  EXPECT_EQ(f.Parse(Path("in.cfg").c_str()), LSOK);
  EXPECT_EQ(hook.seen, Path("in.cfg"));
  EXPECT_EQ(f.FindEntry("fromHook")->GetInt(), 7);
  hook.fail = true;
  // A preprocessor that returns false makes the parse fail with LSStructure.
  EXPECT_EQ(f.Parse(Path("in.cfg").c_str()), LSStructure);
  SetPreprocessorFunctions(nullptr);
}

// Saving to a file writes "\r\n" line ends, unlike SaveText with "\n".
TEST_F(ParamTextFiles, SaveWritesTheWholeFile) {
  ParamFile f;
  f.Add("a", 1);
  ASSERT_TRUE(f.Save(Path("out.cfg").c_str()));
  EXPECT_EQ(ReadFile(Path("out.cfg")), "a=1;\r\n");
}

namespace {
// A bank of stored entries: the table (name, method, size unpacked, offset,
// time, size), an empty name and zeros ending it, then the data.
std::string StoredBank(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string table, data;
  // Appends v to the table as 4 bytes, lowest byte first.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) table.push_back(char(v >> (8 * i)));
  };
  for (const auto& [name, bytes] : entries) {
    table += name + std::string(1, '\0');
    // Method, unpacked size and offset are all written as zero. The size written last is the
    // length of the entry's data.
    u32(0);
    u32(0);
    u32(0);
    u32(1000000000);
    u32(uint32_t(bytes.size()));
    data += bytes;
  }
  // An empty name and five zero fields end the table. The data of every entry follows, in table
  // order.
  table += std::string(1, '\0');
  for (int i = 0; i < 5; ++i) u32(0);
  return table + data;
}
}  // namespace

// A bank entry can hold either form. Names are matched without regard to case ("CFG.CPP" finds
// cfg.cpp), and an absent name gives LSFileNotFound.
TEST_F(ParamTextFiles, LoadFromABankEntry) {
  ParamFile src;
  src.Add("fromBinary", 1);
  std::string bin = SaveBin(src);
  WriteFile(Path("configs.pbo"), StoredBank({{"cfg.bin", bin}, {"cfg.cpp", "fromText = 2;\n"}}));
  QFBank bank;
  ASSERT_TRUE(bank.OpenRange(Path("configs.pbo").c_str()));
  ASSERT_TRUE(bank.Load());
  ParamFile f;
  ASSERT_EQ(f.Parse(bank, "cfg.bin"), LSOK);
  EXPECT_EQ(f.FindEntry("fromBinary")->GetInt(), 1);
  ASSERT_EQ(f.Parse(bank, "CFG.CPP"), LSOK);
  EXPECT_EQ(f.FindEntry("fromText")->GetInt(), 2);
  CaptureReports quiet;
  EXPECT_EQ(f.Parse(bank, "missing.cpp"), LSFileNotFound);
}
