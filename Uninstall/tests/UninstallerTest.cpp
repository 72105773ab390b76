// The uninstaller on a private machine: everything a log lists goes, in an
// order that lets folders and the installed-programs entry go last, and
// nothing it does not list is touched; records that climb out with ".."
// are refused; the program asks first unless told to be silent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "El/Install/FileTypes.h"
#include "El/Install/SafePath.h"
#include "Platform/Shell.h"
#include "Platform/File.h"
#include "Platform/Machine.h"
#include "Platform/Registry.h"
#include "Platform/tests/MachineFixture.h"
#include "Uninstall/Uninstaller.h"
#include "Uninstall/UninstallProgram.h"

using Platform::RegKey;
using Platform::RegRoot;
using Kind = UninstallRecordKind;

namespace {

// Answers questions as told and remembers what was shown.
class ScriptedDialogs : public Ui::IDialogs {
 public:
  // Every yes-or-no question gets the same answer, given here; the question's text is kept so a
  // test can check what was asked and how often.
  explicit ScriptedDialogs(bool yes) : _yes(yes) {}
  // Only the text is kept: title and icon are dropped, so the tests check messages by their words
  // alone.
  void ShowMessage(const char*, const char* text, Ui::MessageIcon) override { messages.push_back(text); }
  bool AskYesNo(const char*, const char* text) override {
    questions.push_back(text);
    return _yes;
  }
  // Any abort, retry or ignore question ends as Abort and leaves no trace in `messages` or
  // `questions`.
  Ui::AbortRetryIgnore AskAbortRetryIgnore(const char*, const char*, bool) override {
    return Ui::AbortRetryIgnore::Abort;
  }
  // No list choice is ever made: every call answers -1.
  int ChooseFromList(const char*, const char*, const std::vector<std::string>&) override { return -1; }
  std::vector<std::string> messages, questions;

 private:
  bool _yes;
};

// The installation folder; the log that Install writes lies in it, so it is also the folder the
// uninstaller's scope is taken from.
const char kGame[] = "C:\\GameKitTest\\Demo";
// The product key; Install gives it a "MAIN" value that points at kGame.
const char kProductKey[] = "Software\\GameKitTest\\Demo";
// The installed-programs entry, named like the display name on the log's first line.
const char kEntryKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GameKitTest Demo";

class UninstallerTest : public MachineTest {
 protected:
  // Whole trees go, so whatever a test left behind, even one that stopped part way, is gone before
  // the next test.
  void TearDown() override {
    Platform::DeleteRegTree(RegRoot::LocalMachine, "Software\\GameKitTest");
    Platform::DeleteRegTree(RegRoot::LocalMachine, kEntryKey);
    // The class keys the simple and shared file types make under the classes root.
    for (const char* key : {".gkuntest", "GameKitTest.Save", "GameKitTest.Simple", ".gkunsimple"})
      Platform::DeleteRegTree(RegRoot::ClassesRoot, key);
    Platform::RemoveTree("C:\\GameKitTest");
    MachineTest::TearDown();
  }

  // `rest` must start with a backslash; At("") is the installation folder itself.
  static std::string At(const std::string& rest) { return std::string(kGame) + rest; }
  // An ASSERT in a helper only returns from the helper, so a failed Put marks the test failed but
  // lets it run on. The file holds the single byte "x".
  static void Put(const std::string& path) {
    ASSERT_TRUE(Platform::CreateFolders(path.substr(0, path.rfind('\\')).c_str()));
    ASSERT_TRUE(Platform::WriteFileAtomic(path.c_str(), "x", 1));
  }
  // Existence is judged by whether the key opens; nothing is created.
  static bool KeyExists(RegRoot root, const std::string& path) {
    RegKey key;
    return key.Open(root, path);
  }
  static bool ValueExists(RegRoot root, const std::string& path, const char* name) {
    RegKey key;
    Platform::RegValue value;
    return key.Open(root, path) && key.GetValue(name, &value);
  }

  // An installation as the installer leaves it, with the log that lists it,
  // and things beside it the log does not list.
  std::string Install() {
    // The log lists a.pak, b.pak and game.exe; mine.sav and outside.txt stay unlisted, so they
    // must survive every run.
    Put(At("\\Data\\a.pak"));
    Put(At("\\Data\\Sub\\b.pak"));
    Put(At("\\game.exe"));
    Put(At("\\Saves\\mine.sav"));  // made by the game: not in the log
    Put("C:\\GameKitTest\\outside.txt");
    RegKey key;
    EXPECT_TRUE(key.Create(RegRoot::LocalMachine, kProductKey));
    key.SetText("MAIN", kGame);
    EXPECT_TRUE(key.Create(RegRoot::LocalMachine, kEntryKey));
    // The entry's value points into the installation, so it counts among the installation's own
    // values and the entry key may go.
    key.SetText("UninstallString", At("\\Uninstall.exe"));
    // Settings is listed in the log but gets a subkey here; a key with subkeys is never deleted,
    // so Child must remain.
    EXPECT_TRUE(key.Create(RegRoot::LocalMachine, "Software\\GameKitTest\\Settings\\Child"));  // has a subkey
    // A user key from the fixture: "Path" is listed as a U record, "Other" is not and must stay.
    EXPECT_TRUE(key.Create(RegRoot::CurrentUser, _key));
    key.SetText("Path", kGame);
    key.SetText("Other", "stays");
    key.Close();
    // Each of the three returned strings becomes a C record below, so the log names exactly what
    // the registration made.
    std::vector<std::string> simple =
        FileTypes::RegisterSimpleFileType({".gkunsimple", "GameKitTest.Simple", At("\\game.exe"), "0"});
    EXPECT_EQ(3u, simple.size());
    FileTypes::RegisterSharedFileType({".gkuntest", "GameKitTest.Save", At("\\game.exe"), "1", "Demo", 2}, 2048);
    std::string log = "GameKitTest Demo\r\n";
    // C:\GameKitTest and kGame are listed too, yet outside.txt and mine.sav keep them; Saves is
    // listed but never empties.
    for (const char* line : {"D:C:\\GameKitTest", "D:C:\\GameKitTest\\Demo", "D:C:\\GameKitTest\\Demo\\Data",
                             "F:C:\\GameKitTest\\Demo\\Data\\a.pak", "D:C:\\GameKitTest\\Demo\\Data\\Sub",
                             "F:C:\\GameKitTest\\Demo\\Data\\Sub\\b.pak", "F:C:\\GameKitTest\\Demo\\game.exe",
                             "D:C:\\GameKitTest\\Demo\\Saves"})
      log += std::string(line) + "\r\n";
    // The Settings record is included even though its key has a subkey.
    log += std::string("K:") + kEntryKey + "\r\nK:" + kProductKey + "\r\nK:Software\\GameKitTest\\Settings\r\n";
    for (const std::string& c : simple) log += "C:" + c + "\r\n";
    log += "A:.gkuntest:Demo\r\nU:" + _key + ":Path\r\nW:" + At("\\game.exe") + "\r\nP:Product\r\nQ:protect\r\n";
    // The log lists its own file, so the log is deleted by the run that reads it.
    log += "F:" + At("\\Demo.log") + "\r\n";
    // Written inside kGame, which makes kGame the log's folder and so the installation folder.
    EXPECT_TRUE(Platform::WriteFileAtomic(At("\\Demo.log").c_str(), log.data(), log.size()));
    return At("\\Demo.log");
  }

  void ExpectRemoved() {
    for (const char* f : {"\\Data\\a.pak", "\\Data\\Sub\\b.pak", "\\game.exe", "\\Demo.log"})
      EXPECT_FALSE(Platform::FileExists(At(f).c_str())) << f;
    // Sub must go before Data, since Data empties only once Sub is gone: the deepest-first order
    // is what lets both go.
    for (const char* d : {"\\Data\\Sub", "\\Data"}) EXPECT_FALSE(Platform::FolderExists(At(d).c_str())) << d;
    EXPECT_FALSE(KeyExists(RegRoot::LocalMachine, kProductKey));
    EXPECT_FALSE(KeyExists(RegRoot::LocalMachine, kEntryKey));
    EXPECT_FALSE(ValueExists(RegRoot::CurrentUser, _key, "Path"));
    for (const char* key : {".gkunsimple", "GameKitTest.Simple", ".gkuntest", "GameKitTest.Save"})
      EXPECT_FALSE(KeyExists(RegRoot::ClassesRoot, key)) << key;
  }

  void ExpectOthersKept() {
    EXPECT_TRUE(Platform::FileExists(At("\\Saves\\mine.sav").c_str()));
    // kGame is listed but still holds Saves\mine.sav, so it stays.
    EXPECT_TRUE(Platform::FolderExists(kGame));  // the saves keep it
    EXPECT_TRUE(Platform::FileExists("C:\\GameKitTest\\outside.txt"));
    EXPECT_TRUE(KeyExists(RegRoot::LocalMachine, "Software\\GameKitTest\\Settings\\Child"));
    EXPECT_TRUE(ValueExists(RegRoot::CurrentUser, _key, "Other"));
  }
};

TEST_F(UninstallerTest, EverythingListedGoesAndNothingElse) {
  const std::string logPath = Install();
  UninstallLog log;
  ASSERT_TRUE(ReadUninstallLog(logPath, &log));
  Uninstaller uninstaller;
  EXPECT_TRUE(uninstaller.Run(log));
  EXPECT_TRUE(uninstaller.Problems().empty());
  ExpectRemoved();
  ExpectOthersKept();
  // Running it again finds everything gone and fails nowhere.
  Uninstaller again;
  EXPECT_TRUE(again.Run(log));
}

TEST_F(UninstallerTest, RecordsThatClimbOutAreRefused) {
  Put("C:\\GameKitTest\\victim.txt");
  ASSERT_TRUE(Platform::CreateFolders(At("\\Data").c_str()));
  ASSERT_TRUE(Platform::CreateFolders("C:\\GameKitTest\\Empty"));
  UninstallLog log;
  // The third path mixes a forward slash with "..", so the check must treat both separators alike.
  log.records = {{Kind::File, At("\\..\\victim.txt")},
                 {Kind::Folder, At("\\Data\\..\\..\\Empty")},
                 {Kind::File, At("\\Data/../x")}};
  Uninstaller uninstaller;
  EXPECT_FALSE(uninstaller.Run(log));
  ASSERT_EQ(3u, uninstaller.Problems().size());
  // Only the first reason is checked for "..", but all three records must be refused.
  EXPECT_NE(std::string::npos, uninstaller.Problems()[0].reason.find(".."));
  EXPECT_TRUE(Platform::FileExists("C:\\GameKitTest\\victim.txt"));
  EXPECT_TRUE(Platform::FolderExists("C:\\GameKitTest\\Empty"));
  // Only a whole ".." component climbs: "a..b" and "..c" merely contain dots.
  EXPECT_FALSE(ClimbsOut("C:\\Games\\a..b\\..c"));
  EXPECT_TRUE(ClimbsOut(".."));
}

TEST_F(UninstallerTest, AFailureIsToldAndTheRestStillGoes) {
  Install();
  UninstallLog log;
  log.path = At("\\Demo.log");
  log.displayName = "GameKitTest Demo";
  // A file that cannot be deleted: a folder stands where the log names a file.
  ASSERT_TRUE(Platform::CreateFolders(At("\\Blocked").c_str()));
  // log.path makes kGame the scope. The entry key comes first and the blocked file fails, yet
  // game.exe and the entry still go: one failure does not stop the rest.
  log.records = {{Kind::MachineKey, kEntryKey}, {Kind::File, At("\\Blocked")}, {Kind::File, At("\\game.exe")}};
  Uninstaller uninstaller;
  EXPECT_FALSE(uninstaller.Run(log));
  ASSERT_EQ(1u, uninstaller.Problems().size());
  EXPECT_FALSE(Platform::FileExists(At("\\game.exe").c_str()));
  EXPECT_FALSE(KeyExists(RegRoot::LocalMachine, kEntryKey));
}

TEST_F(UninstallerTest, TheProgramAsksFirstUnlessSilent) {
  const std::string logPath = Install();
  {
    ScriptedDialogs no(false);
    // The fields in order: arguments, the program's path (empty here), the dialogs and a language
    // name (empty here).
    EXPECT_EQ(kUninstallCancelled, RunUninstallProgram({{logPath}, "", &no, ""}));
    ASSERT_EQ(1u, no.questions.size());
    EXPECT_NE(std::string::npos, no.questions[0].find("GameKitTest Demo"));
    EXPECT_TRUE(Platform::FileExists(At("\\game.exe").c_str()));
    EXPECT_TRUE(KeyExists(RegRoot::LocalMachine, kProductKey));
  }
  {
    ScriptedDialogs silent(false);
    // "-SILENT" in upper case still counts, so the flag is matched without regard to case; no
    // question is asked and no closing message is shown.
    EXPECT_EQ(kUninstallDone, RunUninstallProgram({{"-SILENT", logPath}, "", &silent, ""}));
    EXPECT_TRUE(silent.questions.empty());
    EXPECT_TRUE(silent.messages.empty());
    ExpectRemoved();
    ExpectOthersKept();
  }
}

TEST_F(UninstallerTest, TheProgramSpeaksTheLanguageAsked) {
  const std::string logPath = Install();
  {
    ScriptedDialogs no(false);
    UninstallProgramInput input{{logPath}, "", &no, "German"};
    EXPECT_EQ(kUninstallCancelled, RunUninstallProgram(input));
    ASSERT_EQ(1u, no.questions.size());
    // The question fills the display name from the log's first line into the German text.
    EXPECT_EQ("Möchten Sie GameKitTest Demo und alle zugehörigen Komponenten von diesem Computer entfernen?",
              no.questions[0]);
  }
  {
    ScriptedDialogs yes(true);
    UninstallProgramInput input{{logPath}, "", &yes, "German"};
    EXPECT_EQ(kUninstallDone, RunUninstallProgram(input));
    ASSERT_EQ(1u, yes.messages.size());
    EXPECT_EQ("GameKitTest Demo wurde von diesem Computer entfernt.", yes.messages[0]);
    ExpectRemoved();
  }
  // A language without a column of its own, and markers in what is filled in.
  struct Case {
    const char* key;
    const char* language;
    const char* first;
    const char* second;
    const char* text;
  } cases[] = {
      {"UNINSTALL_STR_DONE", "French", "Demo", "", "Demo was removed from this computer."},
      {"UNINSTALL_STR_DONE", "English", "Demo %1", "x", "Demo %1 was removed from this computer."},
      {"UNINSTALL_STR_NO_LOG", "German", "", "C:\\%0.log", "Das Deinstallationsprotokoll C:\\%0.log kann nicht gelesen werden."},
      {"UNINSTALL_STR_TITLE", "German", "", "", "Deinstallation"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, UninstallText(c.key, c.language, c.first, c.second)) << c.key;
}

TEST_F(UninstallerTest, TheLogBesideTheProgramAndErrors) {
  // ".exe" is replaced by ".log".
  EXPECT_EQ(At("\\Uninstall.log"), LogBesideProgram(At("\\Uninstall.exe")));
  // A name without an extension gets ".log" added.
  EXPECT_EQ("/opt/demo/Uninstall.log", LogBesideProgram("/opt/demo/Uninstall"));
  // A dot in a folder name is no extension: "remove" gets ".log" added, not "C:\a.log".
  EXPECT_EQ("C:\\a.b\\remove.log", LogBesideProgram("C:\\a.b\\remove"));
  // A name that only starts with a dot keeps it and gets ".log" added.
  EXPECT_EQ("C:\\G\\.hidden.log", LogBesideProgram("C:\\G\\.hidden"));

  Install();
  // With no log named on the command line, the program looks for Uninstall.log beside the given
  // Uninstall.exe.
  ASSERT_TRUE(Platform::Files().Rename(At("\\Demo.log").c_str(), At("\\Uninstall.log").c_str()));
  ScriptedDialogs yes(true);
  EXPECT_EQ(kUninstallDone, RunUninstallProgram({{}, At("\\Uninstall.exe"), &yes, ""}));
  EXPECT_EQ(1u, yes.questions.size());
  ASSERT_EQ(1u, yes.messages.size());
  EXPECT_NE(std::string::npos, yes.messages[0].find("was removed"));
  EXPECT_FALSE(Platform::FileExists(At("\\game.exe").c_str()));

  ScriptedDialogs any(true);
  // A log that cannot be read ends as an error, and the message names the file.
  EXPECT_EQ(kUninstallError, RunUninstallProgram({{At("\\none.log")}, "", &any, ""}));
  ASSERT_EQ(1u, any.messages.size());
  EXPECT_NE(std::string::npos, any.messages[0].find("none.log"));
  // Two log paths are an error too.
  EXPECT_EQ(kUninstallError, RunUninstallProgram({{"a.log", "b.log"}, "", &any, ""}));
}

TEST_F(UninstallerTest, AKeyThatWasThereBeforeGetsItsDefaultValueBack) {
  RegKey key;
  ASSERT_TRUE(key.Create(RegRoot::ClassesRoot, ".gkunsimple"));
  ASSERT_TRUE(key.SetText("", "GameKitTest.Simple"));
  ASSERT_TRUE(key.SetText("Content Type", "text/plain"));
  ASSERT_TRUE(key.Create(RegRoot::ClassesRoot, "GameKitTest.Save\\DefaultIcon"));
  ASSERT_TRUE(key.SetText("", "ours.exe,0"));
  key.Close();
  UninstallLog log;
  // A path with ".." in the earlier text is no reason to refuse it; in the
  // key it is.
  log.records = {{Kind::DefaultValue, ".gkunsimple:REG_SZ:txtfile"},
                 {Kind::DefaultValue, "GameKitTest.Save\\DefaultIcon:REG_EXPAND_SZ:%SystemRoot%\\..\\x.dll,-2"},
                 {Kind::DefaultValue, "GameKitTest.Save\\..\\DefaultIcon:REG_SZ:y"},
                 {Kind::DefaultValue, ".gkunsimple:REG_BINARY:00"}};
  Uninstaller uninstaller;
  EXPECT_FALSE(uninstaller.Run(log));
  // The REG_BINARY record, last in the log, comes first among the problems, so problems do not
  // follow record order.
  ASSERT_EQ(2u, uninstaller.Problems().size());
  EXPECT_EQ(".gkunsimple:REG_BINARY:00", uninstaller.Problems()[0].record.argument);
  EXPECT_NE(std::string::npos, uninstaller.Problems()[1].reason.find(".."));
  std::string text;
  ASSERT_TRUE(key.Open(RegRoot::ClassesRoot, ".gkunsimple"));
  ASSERT_TRUE(key.GetText("", &text));
  EXPECT_EQ("txtfile", text);
  // Only the default value is touched: other values of the key stay.
  EXPECT_TRUE(key.GetText("Content Type", &text));
  Platform::RegValue icon;
  ASSERT_TRUE(key.Open(RegRoot::ClassesRoot, "GameKitTest.Save\\DefaultIcon"));
  ASSERT_TRUE(key.GetValue("", &icon));
  EXPECT_EQ(Platform::RegValue::Text("%SystemRoot%\\..\\x.dll,-2", Platform::RegExpandSz), icon);

  // The value was added by the installation: it goes, the key stays.
  log.records = {{Kind::DefaultValue, ".gkunsimple"}};
  EXPECT_TRUE(Uninstaller().Run(log));
  ASSERT_TRUE(key.Open(RegRoot::ClassesRoot, ".gkunsimple"));
  EXPECT_FALSE(key.GetText("", &text));
  EXPECT_TRUE(key.GetText("Content Type", &text));
}

TEST_F(UninstallerTest, RecordsOutsideTheInstallationAreRefusedAndTheRestGoes) {
  const std::string logPath = Install();
  ASSERT_TRUE(Platform::CreateFolders("C:\\GameKitTest\\Other"));
  std::string text = Read(logPath);
  // Four records outside scope: a file and a folder outside kGame and two records naming files
  // outside it.
  for (const char* line : {"F:C:\\GameKitTest\\outside.txt", "D:C:\\GameKitTest\\Other", "W:C:\\GameKitTest\\tool.exe",
                           "G:{12345678-9ABC-DEF0-1234-56789ABCDEF0}:C:\\GameKitTest\\GameuxInstallHelper.dll"})
    text += std::string(line) + "\r\n";
  ASSERT_TRUE(Platform::WriteFileAtomic(logPath.c_str(), text.data(), text.size()));
  UninstallLog log;
  ASSERT_TRUE(ReadUninstallLog(logPath, &log));
  Uninstaller uninstaller;
  EXPECT_FALSE(uninstaller.Run(log));
  EXPECT_EQ(NormalPath(kGame), NormalPath(uninstaller.InstallationFolder()));
  // Refused records count as problems, so Run returns false while everything inside scope still
  // goes.
  ASSERT_EQ(4u, uninstaller.Problems().size());
  for (const Uninstaller::Problem& problem : uninstaller.Problems())
    EXPECT_EQ(0u, problem.reason.find("refused")) << problem.record.argument;
  ExpectRemoved();
  ExpectOthersKept();
  EXPECT_TRUE(Platform::FolderExists("C:\\GameKitTest\\Other"));

  // The program says the removal is incomplete.
  Install();
  ASSERT_TRUE(Platform::WriteFileAtomic(logPath.c_str(), text.data(), text.size()));
  ScriptedDialogs silent(false);
  EXPECT_EQ(kUninstallIncomplete, RunUninstallProgram({{"-silent", logPath}, "", &silent, ""}));
  EXPECT_TRUE(Platform::FileExists("C:\\GameKitTest\\outside.txt"));
  ExpectRemoved();

  // What stayed is named as the player knows it: on Linux the real folder.
  Install();
  ASSERT_TRUE(Platform::WriteFileAtomic(logPath.c_str(), text.data(), text.size()));
  ScriptedDialogs asked(true);
  EXPECT_EQ(kUninstallIncomplete, RunUninstallProgram({{logPath}, "", &asked, ""}));
  ASSERT_FALSE(asked.messages.empty());
  // The closing message lists each record that stayed on a line of its own, its kind letter, its
  // path as shown to the player, then the reason in brackets.
  EXPECT_NE(std::string::npos,
            asked.messages.back().find("\nF:" + Platform::DisplayPath("C:\\GameKitTest\\outside.txt") + " ("))
      << asked.messages.back();
}

TEST_F(UninstallerTest, AKeyGoesOnlyWhenItHoldsNothingButWhatTheLogNames) {
  const std::string shared = "Software\\GameKitTest\\Run", own = "Software\\GameKitTest\\Own",
                    other = "Software\\GameKitTest\\OtherProduct";
  const std::string otherEntry = std::string(kEntryKey) + " Other";
  RegKey key;
  // Shared holds a value the log does not name, so only "Ours" may go and the key must stay.
  ASSERT_TRUE(key.Create(RegRoot::LocalMachine, shared));
  ASSERT_TRUE(key.SetText("Other", "someone else's"));
  ASSERT_TRUE(key.SetText("Ours", "x"));
  // Own holds only values the log names, with their names in another case; names are compared in
  // lower case, so the key goes whole.
  ASSERT_TRUE(key.Create(RegRoot::LocalMachine, own));
  ASSERT_TRUE(key.SetText("A", "1"));
  ASSERT_TRUE(key.SetText("b", "2"));
  // MAIN points outside the installation, so it is not the installation's own value and the key
  // stays.
  ASSERT_TRUE(key.Create(RegRoot::LocalMachine, other));
  ASSERT_TRUE(key.SetText("MAIN", "C:\\Elsewhere"));
  // The same for an entry whose UninstallString points elsewhere.
  ASSERT_TRUE(key.Create(RegRoot::LocalMachine, otherEntry));
  ASSERT_TRUE(key.SetText("UninstallString", "C:\\Elsewhere\\Uninstall.exe"));
  key.Close();
  UninstallLog log;
  log.path = At("\\Demo.log");
  log.records = {{Kind::MachineKey, shared},       {Kind::MachineValue, shared + ":Ours"},
                 {Kind::MachineValue, own + ":a"}, {Kind::MachineValue, own + ":B"},
                 {Kind::MachineKey, own},          {Kind::MachineKey, other},
                 {Kind::MachineKey, otherEntry}};
  Uninstaller uninstaller;
  // Keys that must stay are not failures: Run still returns true.
  EXPECT_TRUE(uninstaller.Run(log));
  EXPECT_TRUE(ValueExists(RegRoot::LocalMachine, shared, "Other"));
  EXPECT_FALSE(ValueExists(RegRoot::LocalMachine, shared, "Ours"));
  EXPECT_FALSE(KeyExists(RegRoot::LocalMachine, own));
  EXPECT_TRUE(ValueExists(RegRoot::LocalMachine, other, "MAIN"));
  EXPECT_TRUE(ValueExists(RegRoot::LocalMachine, otherEntry, "UninstallString"));
  // This key sits beside kEntryKey, not under it, so TearDown would leave it.
  Platform::DeleteRegTree(RegRoot::LocalMachine, otherEntry);
}

TEST_F(UninstallerTest, NothingIsDeletedThroughALinkAndALinkGoesAlone) {
  Put("C:\\GameKitTest\\Outside\\keep.txt");
  ASSERT_TRUE(Platform::CreateFolders("C:\\GameKitTest\\Outside\\Sub"));
  ASSERT_TRUE(Platform::CreateFolders(kGame));
  // A system without folder links cannot run this test.
  if (!Platform::MakeFolderLink(At("\\Linked").c_str(), "C:\\GameKitTest\\Outside"))
    GTEST_SKIP() << "this system makes no folder links";
  Platform::FileInfo info;
  ASSERT_TRUE(Platform::GetFileInfo(At("\\Linked").c_str(), &info));
  ASSERT_TRUE(info.isLink);
  UninstallLog log;
  log.path = At("\\Demo.log");
  log.records = {
      {Kind::Folder, At("\\Linked")}, {Kind::Folder, At("\\Linked\\Sub")}, {Kind::File, At("\\Linked\\keep.txt")}};
  Uninstaller uninstaller;
  EXPECT_FALSE(uninstaller.Run(log));
  // Two problems, both naming the link; the record for the link itself is no problem.
  ASSERT_EQ(2u, uninstaller.Problems().size());
  for (const Uninstaller::Problem& problem : uninstaller.Problems())
    EXPECT_NE(std::string::npos, problem.reason.find("link")) << problem.record.argument;
  EXPECT_TRUE(Platform::FileExists("C:\\GameKitTest\\Outside\\keep.txt"));
  EXPECT_TRUE(Platform::FolderExists("C:\\GameKitTest\\Outside\\Sub"));
  EXPECT_FALSE(Platform::GetFileInfo(At("\\Linked").c_str(), &info)) << "the link itself goes";

  // A link a file record names goes alone too.
  ASSERT_TRUE(Platform::MakeFolderLink(At("\\Linked").c_str(), "C:\\GameKitTest\\Outside"));
  // A file record naming the folder link removes the link alone, and that counts as success.
  log.records = {{Kind::File, At("\\Linked")}};
  EXPECT_TRUE(Uninstaller().Run(log));
  EXPECT_FALSE(Platform::GetFileInfo(At("\\Linked").c_str(), &info));
  EXPECT_TRUE(Platform::FileExists("C:\\GameKitTest\\Outside\\keep.txt"));
}

TEST_F(UninstallerTest, ALogInAFolderOfTheInstallationFindsItThroughTheProductKey) {
  Put(At("\\game.exe"));
  Put(At("\\Uninst\\remove.log"));
  RegKey key;
  ASSERT_TRUE(key.Create(RegRoot::LocalMachine, kProductKey));
  ASSERT_TRUE(key.SetText("MAIN", kGame));
  key.Close();
  UninstallLog log;
  log.path = At("\\Uninst\\remove.log");
  log.records = {{Kind::File, At("\\game.exe")}};
  // The product key is learned only from a K record, so without one the scope is just the Uninst
  // folder and game.exe lies outside it.
  Uninstaller alone;
  EXPECT_FALSE(alone.Run(log)) << "without the product key the log's folder is all there is";
  EXPECT_TRUE(Platform::FileExists(At("\\game.exe").c_str()));
  // With the K record, "MAIN" widens the scope to kGame, whose own folder record lets kGame go
  // once it is emptied.
  log.records = {{Kind::Folder, At("")},
                 {Kind::Folder, At("\\Uninst")},
                 {Kind::File, At("\\game.exe")},
                 {Kind::MachineKey, kProductKey},
                 {Kind::File, At("\\Uninst\\remove.log")}};
  Uninstaller uninstaller;
  EXPECT_TRUE(uninstaller.Run(log));
  EXPECT_EQ(NormalPath(kGame), NormalPath(uninstaller.InstallationFolder()));
  EXPECT_FALSE(Platform::FolderExists(kGame));
  EXPECT_FALSE(KeyExists(RegRoot::LocalMachine, kProductKey));
}

TEST_F(UninstallerTest, ShortcutsGoFromTheirFoldersAndTheFoldersThemselvesStay) {
  const std::string programs = Platform::GetSpecialFolder(Platform::SpecialFolder::Programs, true);
  ASSERT_FALSE(programs.empty());
  const std::string group = programs + "\\GameKitTest Group";
  const std::string link = Platform::ShortcutFile(group + "\\Game.lnk");
  Put(link);
  UninstallLog log;
  log.path = At("\\Demo.log");
  // The Programs folder is listed but, as a shortcut folder, stays; the group goes once its
  // shortcut has gone.
  log.records = {{Kind::Folder, programs}, {Kind::Folder, group}, {Kind::File, link}};
  Uninstaller uninstaller;
  EXPECT_TRUE(uninstaller.Run(log));
  EXPECT_FALSE(Platform::FileExists(link.c_str()));
  EXPECT_FALSE(Platform::FolderExists(group.c_str()));
  EXPECT_TRUE(Platform::FolderExists(programs.c_str()));
  // Only shortcuts: a player's own file in such a folder stays.
  const std::string own = group + "\\notes.txt";
  Put(own);
  // notes.txt is no shortcut, so the record is refused.
  log.records = {{Kind::File, own}};
  Uninstaller refused;
  EXPECT_FALSE(refused.Run(log));
  EXPECT_TRUE(Platform::FileExists(own.c_str()));
  // The group is outside what TearDown removes.
  Platform::RemoveTree(group.c_str());
}

}  // namespace

// A re-installation killed part way left its journal: Uninstall undoes it
// first (the player's file back from its backup, the new file gone), then
// removes the installation as its log says.
TEST_F(UninstallerTest, AnInterruptedReinstallationIsUndoneFirst) {
  const std::string logPath = Install();
  ASSERT_TRUE(Platform::Files().Rename(At("\\game.exe").c_str(), At("\\game.exe.setup-backup").c_str()));
  Put(At("\\game.exe"));
  Put(At("\\Data\\new.pak"));
  Put(At("\\Fresh\\x.txt"));
  // The journal names a backup of game.exe, a new file, a new folder with its file, and a value
  // under the product key.
  const std::string journal = "setup journal 1\nB\t" + At("\\game.exe") + "\t" + At("\\game.exe.setup-backup") +
                              "\nF\t" + At("\\Data\\new.pak") + "\nD\t" + At("\\Fresh") + "\nF\t" +
                              At("\\Fresh\\x.txt") + "\nV\tHKLM\t" + kProductKey + "\tMAIN\t1\t1\t" + kGame + "\n";
  ASSERT_TRUE(Platform::WriteFileAtomic(At("\\setup.journal").c_str(), journal.data(), journal.size()));
  ScriptedDialogs silent(false);
  // The journal is undone before the log is worked through: game.exe comes back from its backup
  // and the log then removes it like any listed file.
  EXPECT_EQ(kUninstallDone, RunUninstallProgram({{"-silent", logPath}, "", &silent, "English"}));
  ExpectRemoved();
  ExpectOthersKept();
  // The backup, the journal's new file and the journal itself must all be gone.
  for (const char* f : {"\\game.exe.setup-backup", "\\Data\\new.pak", "\\setup.journal"})
    EXPECT_FALSE(Platform::FileExists(At(f).c_str())) << f;
  EXPECT_FALSE(Platform::FolderExists(At("\\Fresh").c_str()));
}
