// The setup script checked against a package: each mistake the installer
// would ignore or fail on is reported at its line, and a sound script
// passes with the total size of what it copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempFolder.h"
#include "Tools/PackageKit/DescriptionCheck.h"
#include "Tools/PackageKit/ScriptCheck.h"
#include "El/ParamFile/ParamFile.h"

using PackageKit::CheckProblem;
using PackageKit::ScriptCheckInput;

namespace {

class ScriptCheckTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The texts hold languages English and German. ONLY_EN lacks German, NO_TEXT has no text at
    // all, NESTED refers to an undefined key, and TITLE refers to $GAME.
    WriteFile(Path("Setup.csv"),
              "LANGUAGE,English,German\r\n"
              "GAME,Ridge Runner,Ridge Runner\r\n"
              "TITLE,$GAME Setup,$GAME Installation\r\n"
              "ONLY_EN,Only English,\r\n"
              "NO_TEXT,,\r\n"
              "NESTED,$MISSING_INSIDE,$MISSING_INSIDE\r\n");
  }

  // The game files total 1547 bytes. With gzip set, every name gets ".gz", as a compressed package
  // names them.
  ScriptCheckInput Input(const std::string& script, bool gzip = false) {
    ScriptCheckInput in;
    in.script = script;
    in.gzip = gzip;
    const char* gz = gzip ? ".gz" : "";
    for (auto [name, size] : {std::pair<std::string, uint64_t>{"bin\\ridge.exe", 1000},
                              {"maps\\one.bsp", 200},
                              {"maps\\two.bsp", 300},
                              {"mapsettings.cfg", 40},
                              {"UnInstall.exe", 7}})
      in.gameFiles.push_back({name + gz, size});
    in.dataFiles = {"welcome.bmp", "data\\license", "data\\info#English"};
    in.textsPath = Path("Setup.csv");
    return in;
  }

  // Every line gets the ending, the last one included.
  static std::string Lines(const std::vector<std::string>& lines, const char* end = "\r\n") {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
  }

  // Each problem is formatted as it would be reported for setup.dat, so an empty result means no
  // problems and failures print readably.
  static std::string Show(const std::vector<CheckProblem>& problems) {
    std::string out;
    for (const CheckProblem& p : problems) out += PackageKit::FormatProblem("setup.dat", p) + "\n";
    return out;
  }
};

// A sound script: uninstall log first, then the product, folders with
// their separators, the sources as the package names them.
const std::vector<std::string> kSound = {
    "; Ridge Runner",
    "U:D:UnInstall.exe:Ridge Runner:Ridge Runner",
    "A:$GAME",
    "R:Software\\Demo\\Ridge Runner",
    "I:N:C:\\Games\\Ridge Runner",
    "Q:license:yes",
    "Q:directx:no",
    "D:maps\\:maps\\",
    "F:bin\\ridge.exe:bin\\ridge.exe",
    "F:UnInstall.exe:UnInstall.exe",
    "P:welcome.bmp:1",
    "O:+:D:readme.txt|$TITLE",
};

TEST_F(ScriptCheckTest, ASoundScriptPassesWithTheTotalItCopies) {
  // The script must pass with both CR LF and LF line endings.
  for (const char* end : {"\r\n", "\n"}) {
    PackageKit::ScriptCheckResult r = PackageKit::CheckSetupScript(Input(Lines(kSound, end)));
    EXPECT_EQ("", Show(r.problems)) << "line end " << (end[0] == '\r' ? "CR LF" : "LF");
    // The script has no L line, so it has no total size.
    EXPECT_FALSE(r.hasTotalSize);
    EXPECT_EQ(200u + 300 + 1000 + 7, r.copiedBytes);
    EXPECT_EQ(4u, r.copiedFiles);
  }
  std::vector<std::string> withSize = kSound;
  // An L line equal to the copied total passes without a problem.
  withSize.push_back("L:1507");
  PackageKit::ScriptCheckResult r = PackageKit::CheckSetupScript(Input(Lines(withSize)));
  EXPECT_EQ("", Show(r.problems));
  EXPECT_TRUE(r.hasTotalSize);
  // WithTotalSize appends "L:<n>\r\n", adding a CR LF first only when the text does not already
  // end in a line break; an existing "\n" is kept.
  EXPECT_EQ("A:x\r\nL:12\r\n", PackageKit::WithTotalSize("A:x", 12));
  EXPECT_EQ("A:x\nL:12\r\n", PackageKit::WithTotalSize("A:x\n", 12));
}

// A D line whose source holds only the game's empty folders makes them:
// no mistake; one that only shares the start of a folder's name still is.
TEST_F(ScriptCheckTest, AFolderOfEmptyFoldersIsNoMistake) {
  struct Case {
    const char* line;
    bool error;
  } cases[] = {{"D:saves\\:saves\\", false}, {"D:saves:saves", false}, {"D:save:save", true}, {"D:levels\\:x\\", true}};
  for (const Case& c : cases) {
    std::vector<std::string> lines = kSound;
    lines.push_back(c.line);
    ScriptCheckInput in = Input(Lines(lines));
    // The game has no files under saves, only these two empty folders.
    in.emptyFolders = {"saves\\slot1", "saves\\slot2"};
    PackageKit::ScriptCheckResult r = PackageKit::CheckSetupScript(in);
    // "saves" with or without a trailing separator is accepted. "save" matches only the start of
    // the folder's name, and "levels\" matches nothing.
    EXPECT_EQ(c.error, PackageKit::HasErrors(r.problems)) << c.line << "\n" << Show(r.problems);
    // Empty folders add no bytes, so the copied total stays at 1507 in every case.
    EXPECT_EQ(1507u, r.copiedBytes) << c.line;
  }
}

TEST_F(ScriptCheckTest, EachMistakeIsReportedAtItsLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // appended to the sound script
    bool gzip;
    bool error;  // false: a warning
    const char* message;
  } cases[] = {
      {"unknown directive", {"Z:whatever"}, false, true, "unknown directive 'Z'"},
      {"misspelt option", {"Q:licence:yes"}, false, true, "unknown option 'licence' (did you mean 'license'?)"},
      {"blank before an option", {"Q: welcome:no"}, false, true, "unknown option ' welcome' (did you mean 'welcome'?)"},
      {"option value", {"Q:harddest:ja"}, false, true, "Q:harddest takes yes or no, not 'ja'"},
      {"info in upper case", {"Q:info:Yes"}, false, true, "Q:info needs 'yes' in lower case"},
      {"too few fields F", {"F:bin\\ridge.exe"}, false, true, "too few fields for a F line"},
      {"too few fields Q", {"Q:license"}, false, true, "too few fields for a Q line"},
      {"too few fields C", {"C:DISC1:test.txt"}, false, true, "installer rejects the script"},
      {"too few fields U", {"U:D:Other.exe:Other"}, false, true, "too few fields for a U line that opens"},
      {"registry entry", {"Q:registry:Path:dword:hklm:Software\\Demo:x"}, false, true, "drops the entry"},
      {"source missing", {"F:bin\\ridge.dll:bin\\ridge.dll"}, false, true,
       "the source file 'bin\\ridge.dll' is not among the game files"},
      {"slashes", {"F:bin/ridge.exe:bin\\ridge.exe"}, false, true, "package names use '\\' between folders"},
      {"plain name in a gzip package", {"F:bin\\ridge.exe:bin\\ridge.exe"}, true, true,
       "the package is compressed: the file is named 'bin\\ridge.exe.gz'"},
      {"runapp program missing", {"Q:runapp:tools\\vcredist.exe:/q"}, false, true,
       "the program 'tools\\vcredist.exe' is not among the game files"},
      {"folder matches nothing", {"D:levels\\:levels\\"}, false, true, "the folder 'levels\\' matches no game file"},
      {"folder as a bare prefix", {"D:maps:maps"}, false, true, "the folder 'maps' also takes 'mapsettings.cfg'"},
      {"wrong L", {"L:16000"}, false, true, "L:16000 but the script copies 1507 bytes"},
      {"L not a number", {"L:big"}, false, true, "'big' is not a number"},
      {"L of 0", {"L:0"}, false, true, "the total size is 0"},
      {"second log for one uninstaller", {"U:D:UnInstall.exe:Again:Again"}, false, true,
       "was opened on line 2 already"},
      {"licence without text", {"Q:info:yes"}, false, true, "holds no data\\info nor data\\info#German"},
      {"key missing from the texts", {"G:$GROUP"}, false, true, "'$GROUP' is not in the texts"},
      {"key without a text in one language", {"J:$ONLY_EN"}, false, false,
       "'$ONLY_EN' has no text in German: the installer shows its English text there"},
      {"key without a text in any language", {"J:$NO_TEXT"}, false, true, "'$NO_TEXT' has no text in English, German"},
      {"key missing inside a text", {"J:$NESTED"}, false, true, "'$MISSING_INSIDE' is not in the texts"},
      {"picture missing", {"P:second.bmp:2"}, false, true, "the picture 'second.bmp' is not in the installer data"},
      {"finishing action malformed", {"O:readme.txt"}, false, true, "a finishing action reads KIND:+:BASE:TARGET"},
      {"unknown folder type", {"I:ProgramFilez:Ridge"}, false, false, "is taken literally"},
      {"double-slash comment", {"// a comment"}, false, false, "use ';' for comments"},
      {"closing no log", {"U:N", "U:N"}, false, false, "U:N closes no uninstall log"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = kSound;
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    const int line = int(lines.size());
    PackageKit::ScriptCheckResult r = PackageKit::CheckSetupScript(Input(Lines(lines), c.gzip));
    bool found = false;
    for (const CheckProblem& p : r.problems)
      found = found || (p.line == line && p.error == c.error && p.message.find(c.message) != std::string::npos);
    EXPECT_TRUE(found) << c.name << ": expected at line " << line << (c.error ? " error " : " warning ")
                       << c.message << "\ngot:\n" << Show(r.problems);
    // HasErrors must equal the case's flag, so a warning case may produce no error at all, not
    // even elsewhere in the script.
    EXPECT_EQ(c.error, PackageKit::HasErrors(r.problems)) << c.name << "\n" << Show(r.problems);
  }
}

TEST_F(ScriptCheckTest, TheProductLineBeforeTheUninstallLogsIsAWarning) {
  const std::string script = Lines({"A:Ridge Runner", "U:D:UnInstall.exe:Ridge Runner:Ridge Runner",
                                    "D:maps\\:maps\\"});
  PackageKit::ScriptCheckResult r = PackageKit::CheckSetupScript(Input(script));
  ASSERT_EQ(1u, r.problems.size()) << Show(r.problems);
  EXPECT_EQ(1, r.problems[0].line);
  EXPECT_FALSE(r.problems[0].error);
  EXPECT_NE(std::string::npos, r.problems[0].message.find("will not be uninstalled"));
  // After the logs, or with no log at all, nothing to say.
  EXPECT_EQ("", Show(PackageKit::CheckSetupScript(Input(Lines({"A:Ridge Runner", "D:maps\\:maps\\"}))).problems));
}

TEST_F(ScriptCheckTest, ScriptsThatCopyNothingOrReadDiscsNeedTheirSize) {
  struct Case {
    std::vector<std::string> lines;
    const char* message;
  } cases[] = {
      {{"A:Demo"}, "the script copies no file"},
      {{"A:Demo", "C:DISC1:disc1.txt:", "F:data\\x.pak:data\\x.pak"}, "give the total size"},
  };
  for (const Case& c : cases) {
    PackageKit::ScriptCheckResult r = PackageKit::CheckSetupScript(Input(Lines(c.lines)));
    // Each script must give exactly one error: an empty copy, or disc lines without L.
    ASSERT_EQ(1u, r.problems.size()) << Show(r.problems);
    EXPECT_TRUE(r.problems[0].error);
    EXPECT_NE(std::string::npos, r.problems[0].message.find(c.message)) << Show(r.problems);
  }
  // With its size a disc script passes: its files are on the discs.
  EXPECT_EQ("", Show(PackageKit::CheckSetupScript(
                         Input(Lines({"A:Demo", "C:DISC1:disc1.txt:", "F:data\\x.pak:data\\x.pak", "L:99"})))
                         .problems));
}

TEST_F(ScriptCheckTest, DescriptionMistakesAreReportedAtTheirLine) {
  struct Case {
    const char* name;
    std::string text;
    int line;
    const char* message;
  } cases[] = {
      {"unknown key",
       "configAp=\"Software\\Demo\";\ndisplayName=\"Demo\";\nversion=\"1.02\";\nisPatch=1;\n", 1,
       "unknown key 'configAp' (did you mean 'configApp'?)"},
      {"missing configApp", "displayName=\"Demo\";\nversion=\"1.02\";\nisPatch=1;\n", 0,
       "the required key 'configApp' is missing"},
      {"missing version", "configApp=\"S\";\ndisplayName=\"Demo\";\nisPatch=1;\n", 0,
       "the required key 'version' is missing"},
      {"missing displayName", "configApp=\"S\";\nversion=\"1.02\";\nisPatch=1;\n", 0,
       "the required key 'displayName' is missing"},
      {"syntax error", "configApp=\"S\";\ndisplayName=\"Demo\";\nversion \"1.02\";\nisPatch=1;\n", 3,
       "encountered instead of '='"},
      {"unknown key in a class",
       "configApp=\"S\";\ndisplayName=\"D\";\nversion=\"1.02\";\nisPatch=1;\nclass UpdateRegistry {\n"
       "  class Version {\n    registryPth=\"Software\\Demo\";\n  };\n};\n",
       7, "unknown key 'registryPth' in UpdateRegistry.Version (did you mean 'registryPath'?)"},
  };
  for (const Case& c : cases) {
    WriteFile(Path("desc.cpp"), c.text);
    ParamFile file;
    std::vector<CheckProblem> problems;
    // CheckPatchDescription returns true when it could read the file; the mistakes come back in
    // problems.
    ASSERT_TRUE(PackageKit::CheckPatchDescription(Path("desc.cpp"), &file, &problems)) << c.name;
    bool found = false;
    for (const CheckProblem& p : problems)
      found = found || (p.error && p.line == c.line && p.message.find(c.message) != std::string::npos);
    EXPECT_TRUE(found) << c.name << ": expected at line " << c.line << " " << c.message << "\ngot:\n"
                       << Show(problems);
  }
  // A sound description with an appName array and a nested Commands class must report nothing.
  WriteFile(Path("desc.cpp"), "configApp=\"S\";\ndisplayName=\"D\";\nversion=\"1.02\";\nisPatch=1;\n"
                              "appName[]={\"bin\\game.exe\"};\nclass Commands { class Fix { commandLine=\"x\"; }; };\n");
  ParamFile file;
  std::vector<CheckProblem> problems;
  ASSERT_TRUE(PackageKit::CheckPatchDescription(Path("desc.cpp"), &file, &problems));
  EXPECT_EQ("", Show(problems));
}

}  // namespace
