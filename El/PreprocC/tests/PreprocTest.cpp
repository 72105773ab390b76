// The preprocessor over in-memory inputs and disk files.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CaptureReports.h"
#include "El/PreprocC/CPreprocessorFunctions.h"
#include "El/PreprocC/FilePreprocessor.h"
#include "El/PreprocC/Preproc.h"
#include "El/QStream/QStream.h"
#include "TempFolder.h"

namespace {

// Inputs from a table of names; records every name asked for.
class MemoryPreprocessor : public Preproc {
 public:
  // The initializer pairs fill a std::map from name to content, so lookups are exact and
  // case-sensitive.
  explicit MemoryPreprocessor(std::initializer_list<std::pair<const std::string, std::string>> files,
                              const PreprocessorContext* context = nullptr)
      : Preproc(context), _files(files) {}
  std::vector<std::string> requested;

 protected:
  // The name is recorded before the lookup, so failed reads show up in `requested` too. Tests use
  // this to see which resolved name an #include produced.
  bool ReadInput(const char* name, std::string& data) override {
    requested.emplace_back(name);
    std::string key = name;
    while (key.rfind("./", 0) == 0) key.erase(0, 2);  // "./x" is x
    auto it = _files.find(key);
    if (it == _files.end()) return false;
    data = it->second;
    return true;
  }

 private:
  std::map<std::string, std::string> _files;
};

struct Result {
  bool ok;
  int error;
  std::string text;
};

// Runs `pp` on `top` and returns the success flag, the error code and the exact bytes written,
// including any output produced before a failure.
Result Preprocess(MemoryPreprocessor& pp, const char* top = "main.txt") {
  QOStrStream out;
  bool ok = pp.Process(out, top);
  return {ok, pp.GetError(), std::string(out.Str(), size_t(out.PCount()))};
}

// Single-input form: `input` becomes main.txt, and `context` is passed on for the
// predefined-symbol and line-marker tests.
Result Preprocess(const std::string& input, const PreprocessorContext* context = nullptr) {
  MemoryPreprocessor pp({{"main.txt", input}}, context);
  CaptureReports quiet;
  return Preprocess(pp);
}

struct TextCase {
  const char* what;
  const char* input;
  const char* output;
};

// Expected outputs keep one line end per input line, including directive lines and skipped lines,
// so output line numbers match input line numbers. For example, "#define A 1\nA\n" gives "\n1\n".
// A joined line writes its line end after the joined text: "a\\\nb\n" gives "ab\n\n". Arguments
// that span lines work the same way: "F(1,\n2)" gives "1+ 2" with the extra line end on the next
// line. "a ## b" removes only the ##, so "x  y" keeps both blanks.
const TextCase kTextCases[] = {
    {"CR LF becomes LF", "a\r\nb\r\n", "a\nb\n"},
    {"a lone CR ends a line", "a\rb\r\rc\r\n", "a\nb\n\nc\n"},
    {"joined line with a lone CR", "a\\\rb\r", "ab\n\n"},
    {"a lone CR ends a line comment", "a // c\rb\r", "a \nb\n"},
    {"joined line keeps the line count", "a\\\nb\n", "ab\n\n"},
    {"joined line with CR LF", "a\\\r\nb\r\n", "ab\n\n"},
    {"backslash before other text stays", "a\\b\\\n", "a\\b"
                                                     "\n"},
    {"indentation is dropped", "  a\n\tb\n   \n", "a\nb\n\n"},
    {"inner blanks stay", "a  b\n", "a  b\n"},
    {"line comment", "a // c\nb\n", "a \nb\n"},
    {"block comment keeps its line ends", "a /* x\ny */ c\n", "a \n c\n"},
    {"unterminated block comment", "a /* x\ny", "a \n"},
    {"comment starts inside strings are text", "\"a//b /*\" c\n", "\"a//b /*\" c\n"},
    {"string across lines keeps its indentation", "x,\"one\n  two\"\n", "x,\"one\n  two\"\n"},
    {"no directive inside a string", "\"a\n#foo\"\n", "\"a\n#foo\"\n"},
    {"keywords are plain words outside directives", "include define ifdef\n", "include define ifdef\n"},
    {"hash not at a line start", "a # b ## c\n", "a # b ## c\n"},
    {"double hash at a line start is no directive", "##x\n", "##x\n"},
    {"directive after indentation", "  #define A 1\nA\n", "\n1\n"},
    {"blank between hash and keyword", "# define A 1\nA\n", "\n1\n"},
    {"__LINE__ counts from 0", "__LINE__\n__LINE__\n", "0\n1\n"},
    {"__LINE__ counts joined lines", "a \\\n__LINE__\n", "a 1\n\n"},
    {"a joined line continues an identifier", "ab\\\ncd\n", "abcd\n\n"},
    {"__FILE__ is the name passed", "__FILE__\n", "\"main.txt\"\n"},
    {"macro without parameters", "#define A 1\nA A\n", "\n1 1\n"},
    {"macro is expanded outside strings only", "#define A 1\nA \"A\"\n", "\n1 \"A\"\n"},
    {"macro with a parameter", "#define SQ(x) x*x\nSQ(3)\n", "\n3*3\n"},
    {"blank before ( makes a body", "#define P (x) x\nP\n", "\n(x) x\n"},
    {"blanks in the parameter list", "#define F( a , b ) b a\nF(1,2)\n", "\n2 1\n"},
    {"stringizing", "#define STR(a) #a\nSTR(hello)\n", "\n\"hello\"\n"},
    {"stringizing a plain word", "#define Q(a) #b\nQ(1)\n", "\n\"b\"\n"},
    {"pasting", "#define CAT(a,b) a##b\nCAT(x,y)\n", "\nxy\n"},
    {"pasting keeps blanks", "#define CAT(a,b) a ## b\nCAT(x,y)\n", "\nx  y\n"},
    {"self reference is written", "#define A A+1\nA\n", "\nA+1\n"},
    {"mutual reference stops", "#define A B\n#define B A\nA B\n", "\n\nA B\n"},
    {"nested macros", "#define A B\n#define B 2\nA\n", "\n\n2\n"},
    {"macro in an argument", "#define SQ(x) x*x\nSQ(SQ(2))\n", "\n2*2*2*2\n"},
    {"parentheses and strings in arguments", "#define F(a) [a]\nF((1,2))\nF(\"x,y\")\n",
     "\n[(1,2)]\n[\"x,y\"]\n"},
    {"parameter in a string of the body", "#define S(x) \"x\" x\nS(1)\n", "\n\"x\" 1\n"},
    {"arguments over several lines", "#define F(a,b) a+b\nF(1,\n2)\nz\n", "\n1+ 2\n\nz\n"},
    {"macro without parameters called with ()", "#define E() e\nE()\n", "\ne\n"},
    {"redefinition replaces", "#define A 1\n#define A 2\nA\n", "\n\n2\n"},
    {"undef", "#define X 1\n#undef X\nX\n", "\n\nX\n"},
    {"body comment dropped", "#define A 1 // one\nA\n", "\n1 \n"},
    {"body block comment dropped", "#define A 1 /* x */2\nA\n", "\n1 2\n"},
    {"comment start in a body string", "#define U \"http://x\"\nU\n", "\n\"http://x\"\n"},
    {"joined body", "#define A 1 \\\n 2\nA\n", "\n\n1  2\n"},
    {"ifdef keeps", "#define D\n#ifdef D\nyes\n#endif\n", "\n\nyes\n\n"},
    // Skipped lines keep their line ends, so later lines keep their numbers.
    {"ifdef else on an undefined name", "#ifdef U\nyes\n#else\nno\n#endif\n", "\n\n\nno\n\n"},
    {"ifndef", "#ifndef U\nyes\n#else\nno\n#endif\n", "\nyes\n\n\n\n"},
    {"nested blocks in a kept block", "#ifndef U\n#ifdef U\nx\n#endif\ny\n#endif\n", "\n\n\n\ny\n\n"},
    {"skipped block interprets nothing", "#ifdef U\n#define X 1\n#include <none>\n#endif\nX\n", "\n\n\n\nX\n"},
    {"skipped identifiers are not expanded", "#define F(a) a\n#ifdef U\nF\n#endif\n", "\n\n\n\n"},
    {"skipped comments, strings and joined lines keep their line ends",
     "#ifdef U\n/* a\nb */ \"c\nd\" e\\\nf\n#endif\ng\n", "\n\n\n\n\n\ng\n"},
};

// Each case runs on a fresh preprocessor, so no macros carry over between cases; a mismatch names
// the case in `what`.
TEST(Preproc, TextCases) {
  for (const TextCase& c : kTextCases) {
    Result r = Preprocess(c.input);
    EXPECT_TRUE(r.ok) << c.what << ": error " << r.error;
    EXPECT_EQ(r.text, c.output) << c.what;
  }
}

struct ErrorCase {
  const char* what;
  const char* input;
  int error;
};

// Error 0 with a failed run means the data ended inside a block. "SQ (3)" gives 10, not a call:
// the blank before "(" means SQ is used with no arguments, which is too few for one parameter. A
// nested #ifdef inside a skipped block gives 6, because the matching #endif closes the outer block
// and the last #endif then has none.
const ErrorCase kErrorCases[] = {
    {"end of data in a block", "#ifdef U\nx\n", 0},
    {"end of data in an else part", "#ifdef U\n#else\nx\n", 0},
    {"missing include", "#include \"none.h\"\n", 1},
    {"include without a name", "#include none\n", 2},
    {"include name without its end", "#include \"none\n", 2},
    {"parameter list without )", "#define F(a\nF(1)\n", 4},
    {"else without a block", "#else\n", 6},
    {"endif without a block", "#endif\n", 6},
    {"nested ifdef in a skipped block", "#ifdef U\n#ifdef V\n#endif\n#endif\n", 6},
    {"#line", "#line 5\n", 7},
    {"unknown directive in a skipped block", "#ifdef U\n#pragma x\n#endif\n", 7},
    {"hash alone", "#\n", 7},
    {"end of data in arguments", "#define F(a) a\nF(1", 8},
    {"end of data in a string argument", "#define F(a) a\nF(\")\n", 8},
    {"too many arguments", "#define F(a) a\nF(1,2)\n", 9},
    {"blank before the arguments", "#define SQ(x) x*x\nSQ (3)\n", 10},
    {"no arguments", "#define F(a) a\nF\n", 10},
    {"too few arguments", "#define F(a,b) a\nF(1)\n", 10},
    {"() for one parameter", "#define F(a) a\nF()\n", 10},
    {"ifdef without a name", "#ifdef 1\n#endif\n", 11},
    {"ifndef without a name", "#ifndef\n#endif\n", 11},
    {"undef without a name", "#undef \"x\"\n", 11},
    {"define without a name", "#define\n", 11},
    {"else after else", "#ifdef U\n#else\n#else\n#endif\n", 12},
};

TEST(Preproc, ErrorCases) {
  for (const ErrorCase& c : kErrorCases) {
    Result r = Preprocess(c.input);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
  }
}

// A failure inside an include is reported against the top-level name, and the source and line come
// from the include.
TEST(Preproc, FailureIsReportedWithItsSource) {
  MemoryPreprocessor pp({{"main.txt", "a\n#include \"sub.h\"\n"}, {"sub.h", "x\n\n#line 3\n"}});
  CaptureReports reports;
  Result r = Preprocess(pp);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(reports.Contains("Preprocessor failed on file main.txt - error 7 (source sub.h, line 3)."));
}

TEST(Preproc, MissingFilesAreReported) {
  {
    MemoryPreprocessor pp({{"data\\main.csv", "\n#include \"sub.csv\"\n"}});
    CaptureReports reports;
    Result r = Preprocess(pp, "data\\main.csv");
    EXPECT_EQ(r.error, 1);
    EXPECT_TRUE(reports.Contains("Include file data\\sub.csv not found."));
    EXPECT_TRUE(reports.Contains("Cannot include file sub.csv"));
    EXPECT_TRUE(reports.Contains("Preprocessor failed on file data\\main.csv - error 1 (source data\\main.csv, line 2)."));
  }
  {
    // An empty table makes the top-level read itself fail, and the run still ends with error 1.
    MemoryPreprocessor pp({});
    CaptureReports reports;
    Result r = Preprocess(pp, "none.csv");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, 1);
    EXPECT_TRUE(reports.Contains("Preprocessor failed on file none.csv - error 1."));
  }
}

// Each case compares the second requested name, the resolved include, with `opened`. Angle
// brackets resolve like quotes, the including folder is prefixed as written with mixed separators
// kept, a leading single separator is dropped, and "\\\\server..." stays unchanged.
TEST(Preproc, IncludeNamesResolveAgainstTheIncludingFile) {
  struct Case {
    const char* including;
    const char* directive;
    const char* opened;
  } cases[] = {
      {"data\\main.csv", "#include \"sub.csv\"", "data\\sub.csv"},
      {"data\\main.csv", "#include <sub.csv>", "data\\sub.csv"},
      {"a/b/main.csv", "#include \"c\\sub.csv\"", "a/b/c\\sub.csv"},
      {"a/b\\main.csv", "#include \"sub.csv\"", "a/b\\sub.csv"},
      {"main.csv", "#include \"sub.csv\"", "sub.csv"},
      {"data\\main.csv", "#include \"\\top.csv\"", "top.csv"},
      {"data\\main.csv", "#include \"/top.csv\"", "top.csv"},
      {"data\\main.csv", "#include \"\\\\server\\share\\x.csv\"", "\\\\server\\share\\x.csv"},
  };
  for (const Case& c : cases) {
    MemoryPreprocessor pp({{c.including, std::string(c.directive) + "\n"}});
    CaptureReports quiet;
    Preprocess(pp, c.including);
    // Exactly two reads are expected, the top-level input and then the include. The include is
    // missing from the table, so the run fails, and only the requested name is checked.
    ASSERT_EQ(pp.requested.size(), 2u);
    EXPECT_EQ(pp.requested[1], c.opened) << c.including << " " << c.directive;
  }
}

TEST(Preproc, IncludedFilesShareMacrosAndKnowTheirNames) {
  MemoryPreprocessor pp({{"d\\main.txt", "#define A 1\n#include \"inc\\s.h\"\nB __FILE__\n"},
                         {"d\\inc\\s.h", "A __FILE__ __LINE__\n#define B 2\n"}});
  Result r = Preprocess(pp, "d\\main.txt");
  EXPECT_TRUE(r.ok);
  // Trace: the #define line gives "\n". The include contributes "1 \"inc\\s.h\" 0\n" and its own
  // #define line "\n", followed by the #include line's own "\n". The last line then uses B from
  // the include. __FILE__ is the written name "inc\s.h", and __LINE__ restarts at 0 in each file.
  EXPECT_EQ(r.text, "\n1 \"inc\\s.h\" 0\n\n\n2 \"d\\main.txt\"\n");
}

TEST(Preproc, BlocksDoNotCrossIncludes) {
  MemoryPreprocessor a({{"main.txt", "#ifndef U\n#include \"s.h\"\n"}, {"s.h", "#endif\n"}});
  CaptureReports quiet;
  // Blocks are tracked per file, so the #endif in s.h finds no open block there and gives error 6.
  EXPECT_EQ(Preprocess(a).error, 6);
  MemoryPreprocessor b({{"main.txt", "#include \"s.h\"\n#endif\n"}, {"s.h", "#ifndef U\n"}});
  Result r = Preprocess(b);
  EXPECT_FALSE(r.ok);
  // The #ifndef opened in s.h is still open when s.h ends, so the run fails with error 0 (end of
  // data in a block) before main.txt's #endif is read.
  EXPECT_EQ(r.error, 0);
}

TEST(Preproc, IncludeCyclesStop) {
  {
    MemoryPreprocessor pp({{"main.txt", "#include \"a.h\"\n"},
                           {"a.h", "a\n#include \"b.h\"\n"},
                           {"b.h", "b\n#include \"./a.h\"\n"}});
    CaptureReports reports;
    Result r = Preprocess(pp);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, 1);
    EXPECT_TRUE(reports.Contains("includes itself")) << reports.lines[0];
    // Eight reads is far below kMaxIncludeDepth (64), so the cycle through "./a.h" must be stopped
    // as a cycle, not by the depth limit.
    EXPECT_LE(pp.requested.size(), 8u);
  }
  {
    MemoryPreprocessor pp({{"main.txt", "#include \"main.txt\"\n"}});
    CaptureReports reports;
    EXPECT_EQ(Preprocess(pp).error, 1);
  }
  // Nesting that grows a new name each time ends as well.
  {
    MemoryPreprocessor pp({{"main.txt", "#include \"x/main.txt\"\n"}});
    CaptureReports reports;
    // Every name under x/... is the same text.
    class Deep : public Preproc {
     protected:
      // The name is ignored, so every input includes "x/y". Resolving against the including folder
      // grows the name each time: "y", then "x/y", then "x/x/y". No name repeats, so only the
      // nesting limit can end the run.
      bool ReadInput(const char*, std::string& data) override {
        data = "#include \"x/y\"\n";
        return true;
      }
    } deep;
    QOStrStream out;
    EXPECT_FALSE(deep.Process(out, "y"));
    EXPECT_EQ(deep.GetError(), 1);
    EXPECT_TRUE(reports.Contains("nested too deeply"));
  }
}

TEST(Preproc, GuardedFilesMayIncludeEachOther) {
  MemoryPreprocessor pp({{"main.txt", "#include \"a.h\"\nend\n"},
                         {"a.h", "#ifndef A_H\n#define A_H\n#include \"b.h\"\na\n#endif\n"},
                         {"b.h", "#ifndef B_H\n#define B_H\n#include \"a.h\"\nb\n#endif\n"}});
  Result r = Preprocess(pp);
  EXPECT_TRUE(r.ok) << r.error;
  // The guards break the loop: a.h includes b.h, b.h includes a.h again, and A_H is already
  // defined, so that copy is skipped; "b" is written before "a".
  EXPECT_NE(r.text.find("b\n"), std::string::npos);
  EXPECT_NE(r.text.find("a\n"), std::string::npos);
  EXPECT_NE(r.text.find("end\n"), std::string::npos);
}

TEST(Preproc, LineMarkers) {
  PreprocessorContext context;
  context.lineMarkers = true;
  MemoryPreprocessor pp({{"main", "a\n#include \"s.h\"\nb\n"}, {"s.h", "x"}}, &context);
  Result r = Preprocess(pp, "main");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text, "#line 1 \"main\"\na\n#line 1 \"s.h\"\nx\n#line 2 \"main\"\n\nb\n");
}

TEST(Preproc, PredefinedSymbols) {
  const PreprocessorDefine defines[] = {{"VER", "3"}, {"EMPTY", nullptr}, {nullptr, nullptr}};
  PreprocessorContext context;
  context.defines = defines;
  Result r = Preprocess("VER\n#ifdef EMPTY\n[EMPTY]\n#endif\n", &context);
  EXPECT_TRUE(r.ok);
  // A null value defines EMPTY with an empty body, so #ifdef keeps its block and "[EMPTY]" becomes
  // "[]".
  EXPECT_EQ(r.text, "3\n\n[]\n\n");
}

TEST(Preproc, HostileExpansionStops) {
  // A chain of macros deeper than the nesting limit.
  std::string chain;
  // A chain of 400 links is deeper than kMaxMacroDepth (200), so expansion stops with PPErrTooMuch
  // before the end of the chain.
  for (int i = 0; i < 400; ++i) chain += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
  chain += "M0\n";
  Result deep = Preprocess(chain);
  EXPECT_FALSE(deep.ok);
  EXPECT_EQ(deep.error, PPErrTooMuch);

  // Nested calls in arguments.
  std::string nested = "#define F(a) a\n";
  for (int i = 0; i < 1000; ++i) nested += "F(";
  Result args = Preprocess(nested);
  EXPECT_FALSE(args.ok);
  // The data ends inside unclosed calls, yet the error is PPErrTooMuch rather than PPErrArgsEnd,
  // so the depth limit is reached first.
  EXPECT_EQ(args.error, PPErrTooMuch);

  // Each level doubles the output.
  std::string doubling = "#define L0 xx\n";
  // L39 would expand to 2^39 copies of "xx", about 2^40 bytes. The nesting depth is only 40, so it
  // is the work limit that has to stop this.
  for (int i = 1; i < 40; ++i)
    doubling += "#define L" + std::to_string(i) + " L" + std::to_string(i - 1) + " L" + std::to_string(i - 1) + "\n";
  doubling += "L39\n";
  MemoryPreprocessor pp({{"main.txt", doubling}});
  // A 1 MiB limit makes the failure come quickly, long before the default limit of 1 GiB would be
  // reached.
  pp.SetWorkLimit(1 << 20);
  CaptureReports reports;
  Result r = Preprocess(pp);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, PPErrTooMuch);
  EXPECT_TRUE(reports.Contains("Preprocessor output exceeds"));
}

TEST(Preproc, LongIdentifiersPassWhole) {
  std::string name(300, 'n');
  Result r = Preprocess("#define " + name + " ok\n" + name + " " + name + "x\n");
  EXPECT_TRUE(r.ok);
  // "nnn...x" is a separate 301-character identifier and is left unexpanded, which shows the name
  // is compared whole, not cut short.
  EXPECT_EQ(r.text, "\nok " + name + "x\n");
}

class PreprocFiles : public TempFolderTest {};

TEST_F(PreprocFiles, HookRunsThePreprocessorOnDiskFiles) {
  ASSERT_TRUE(Platform::CreateFolders(Path("data").c_str()));
  WriteFile(Path("data/main.csv"), "#define HELLO Hi\r\nLANGUAGE,English\r\n#include \"sub.csv\"\r\n");
  WriteFile(Path("data/sub.csv"), "KEY,HELLO\r\n");
  CPreprocessorFunctions functions;
  QOStrStream out;
  // The top-level path uses backslashes, and sub.csv is resolved beside it. The output shows CR LF
  // becoming LF, the #define line as "\n", the included line with HELLO expanded, and the #include
  // line's own "\n".
  std::string main = _dir + "\\data\\main.csv";
  ASSERT_TRUE(functions.Preprocess(out, main.c_str(), nullptr));
  EXPECT_EQ(std::string(out.Str(), size_t(out.PCount())), "\nLANGUAGE,English\nKEY,Hi\n\n");

  // A missing top-level file fails like a missing include.
  CaptureReports reports;
  QOStrStream none;
  std::string missing = Path("none.csv");
  EXPECT_FALSE(functions.Preprocess(none, missing.c_str(), nullptr));
  EXPECT_TRUE(reports.Contains("error 1."));
}

TEST_F(PreprocFiles, CopyingDefaultLeavesTheTextAlone) {
  WriteFile(Path("a.txt"), "#define A 1\r\nA\r\n");
  QOStrStream out;
  PreprocessorFunctions copying;
  ASSERT_TRUE(copying.Preprocess(out, Path("a.txt").c_str(), nullptr));
  // The copying default passes directives and CR LF bytes through untouched; a missing file just
  // makes it answer false.
  EXPECT_EQ(std::string(out.Str(), size_t(out.PCount())), "#define A 1\r\nA\r\n");
  EXPECT_FALSE(copying.Preprocess(out, Path("none.txt").c_str(), nullptr));
}

}  // namespace
