// File types on the private machine's registry: simple and shared
// registration, the rules by which the highest version owns a shared
// extension, and its removal handing the association on or clearing it.
#include <gtest/gtest.h>

#include <string>

#include "El/Install/FileTypes.h"
#include "Platform/Registry.h"
#include "Platform/tests/MachineFixture.h"

using Platform::RegKey;
using Platform::RegRoot;

namespace {

// TearDown deletes every class key these tests may create, so that registrations made by one test
// are never seen by the next.
class FileTypesTest : public MachineTest {
 protected:
  void TearDown() override {
    for (const char* key : {".gkfttest", "GameKitTest.Save", "GameKitTest.Other", "GameKitTest.Simple"})
      Platform::DeleteRegTree(RegRoot::ClassesRoot, key);
    MachineTest::TearDown();
  }
  // An empty name reads the key's default value. The two markers let an expectation tell a missing
  // key apart from a missing value.
  static std::string Default(const std::string& path, const char* name = "") {
    RegKey key;
    std::string text;
    if (!key.Open(RegRoot::ClassesRoot, path)) return "<no key>";
    return key.GetText(name, &text) ? text : "<no value>";
  }
  // 0xFFFFFFFF stands for a missing key or a missing fileVersion, and it differs from every
  // version these tests register (1 to 7).
  static uint32_t Version(const std::string& path) {
    RegKey key;
    uint32_t v = 0;
    return key.Open(RegRoot::ClassesRoot, path) && key.GetDword("fileVersion", &v) ? v : 0xFFFFFFFF;
  }
  // Only opens the key, so checking for a key never creates it.
  static bool Exists(const std::string& path) {
    RegKey key;
    return key.Open(RegRoot::ClassesRoot, path);
  }
  // Aggregate order is extension, class, program, icon index, application, version. The icon index
  // is always "1", which is why the expected icons end in ",1".
  static FileTypes::SharedFileType Shared(const char* app, const char* cls, const char* program, uint32_t version) {
    return {".gkfttest", cls, program, "1", app, version};
  }
};

// The parts are split at ':' in order, and the last part keeps all the text that remains: the
// simple entry has four parts, so its icon index is "0:extra". A shared entry that stops after its
// class leaves the program empty and the version 0.
TEST(FileTypeEntries, TheLastPartRunsToTheEnd) {
  FileTypes::SimpleFileType s = FileTypes::ParseSimpleFileType(".dem:Demo.File:bin\\demo.exe:0:extra");
  EXPECT_EQ(".dem", s.extension);
  EXPECT_EQ("Demo.File", s.className);
  EXPECT_EQ("bin\\demo.exe", s.programPath);
  EXPECT_EQ("0:extra", s.iconIndex);
  FileTypes::SharedFileType t = FileTypes::ParseSharedFileType(".dem:Demo.File:demo.exe:2:Demo:12");
  EXPECT_EQ("Demo", t.applicationName);
  EXPECT_EQ(12u, t.version);
  EXPECT_EQ("2", t.iconIndex);
  FileTypes::SharedFileType shortOne = FileTypes::ParseSharedFileType(".dem:Demo.File");
  EXPECT_EQ("", shortOne.programPath);
  EXPECT_EQ(0u, shortOne.version);
}

// The returned list names the three keys written: the extension pointing at the class, the open
// command quoting both the program and "%1", and the icon given as program,index.
TEST_F(FileTypesTest, ASimpleTypeSetsItsThreeKeys) {
  std::vector<std::string> keys =
      FileTypes::RegisterSimpleFileType({".gkfttest", "GameKitTest.Simple", "C:\\Games\\Demo\\demo.exe", "3"});
  EXPECT_EQ((std::vector<std::string>{".gkfttest", "GameKitTest.Simple\\shell\\open\\command",
                                      "GameKitTest.Simple\\DefaultIcon"}),
            keys);
  EXPECT_EQ("GameKitTest.Simple", Default(".gkfttest"));
  EXPECT_EQ("\"C:\\Games\\Demo\\demo.exe\" \"%1\"", Default("GameKitTest.Simple\\shell\\open\\command"));
  EXPECT_EQ("C:\\Games\\Demo\\demo.exe,3", Default("GameKitTest.Simple\\DefaultIcon"));
}

// Small (version 3) registers after Big (version 5) and loses. It is only listed under AppsTable
// with its program and icon, and its own class is never created.
TEST_F(FileTypesTest, AHigherOwnerKeepsTheAssociationAndALowerOneGivesItUp) {
  FileTypes::RegisterSharedFileType(Shared("Big", "GameKitTest.Save", "C:\\Big\\big.exe", 5), 2048);
  FileTypes::RegisterSharedFileType(Shared("Small", "GameKitTest.Other", "C:\\Small\\small.exe", 3), 2048);
  // The owner's class and command stay; the newcomer is listed.
  EXPECT_EQ("GameKitTest.Save", Default(".gkfttest"));
  EXPECT_EQ(5u, Version(".gkfttest"));
  EXPECT_EQ("\"C:\\Big\\big.exe\" \"%1\"", Default("GameKitTest.Save\\shell\\open\\command"));
  EXPECT_EQ("C:\\Small\\small.exe", Default(".gkfttest\\AppsTable\\Small"));
  EXPECT_EQ("C:\\Small\\small.exe,1", Default(".gkfttest\\AppsTable\\Small", "defaultIcon"));
  EXPECT_FALSE(Exists("GameKitTest.Other"));

  // A higher version takes the existing class over.
  FileTypes::RegisterSharedFileType(Shared("Bigger", "GameKitTest.Other", "C:\\Bigger\\b.exe", 7), 2048);
  // Bigger (version 7) wins, yet the extension still points at the existing GameKitTest.Save class
  // rather than at Bigger's class. Only the version, the command and the icon change.
  EXPECT_EQ("GameKitTest.Save", Default(".gkfttest"));
  EXPECT_EQ(7u, Version(".gkfttest"));
  EXPECT_EQ("\"C:\\Bigger\\b.exe\" \"%1\"", Default("GameKitTest.Save\\shell\\open\\command"));
  EXPECT_EQ("C:\\Bigger\\b.exe,1", Default("GameKitTest.Save\\DefaultIcon"));

  // Removing the owner hands the association to the best one left.
  FileTypes::RemoveSharedFileType(".gkfttest", "Bigger");
  // With Bigger gone, Big (5) outranks Small (3), so the version, command and icon all return to
  // Big's.
  EXPECT_FALSE(Exists(".gkfttest\\AppsTable\\Bigger"));
  EXPECT_EQ(5u, Version(".gkfttest"));
  EXPECT_EQ("\"C:\\Big\\big.exe\" \"%1\"", Default("GameKitTest.Save\\shell\\open\\command"));
  EXPECT_EQ("C:\\Big\\big.exe,1", Default("GameKitTest.Save\\DefaultIcon"));
}

// All three have version 4. Mid, written last, holds the association; removing it leaves a tie
// between Zeta and Alpha.
TEST_F(FileTypesTest, AmongEqualVersionsTheOneWrittenLastWins) {
  FileTypes::RegisterSharedFileType(Shared("Zeta", "GameKitTest.Save", "C:\\Z\\z.exe", 4), 2048);
  FileTypes::RegisterSharedFileType(Shared("Alpha", "GameKitTest.Save", "C:\\A\\a.exe", 4), 2048);
  FileTypes::RegisterSharedFileType(Shared("Mid", "GameKitTest.Save", "C:\\M\\m.exe", 4), 2048);
  FileTypes::RemoveSharedFileType(".gkfttest", "Mid");
  // Alpha was written after Zeta, though Zeta comes later in enumeration order.
  EXPECT_EQ("\"C:\\A\\a.exe\" \"%1\"", Default("GameKitTest.Save\\shell\\open\\command"));
}

// Removing Other, which does not own the association, leaves Demo's command. Removing Demo, the
// last product, deletes both the extension key and its class key.
TEST_F(FileTypesTest, RemovingTheLastProductClearsTheExtensionAndItsClass) {
  FileTypes::RegisterSharedFileType(Shared("Demo", "GameKitTest.Save", "C:\\D\\d.exe", 1), 2048);
  FileTypes::RegisterSharedFileType(Shared("Other", "GameKitTest.Other", "C:\\O\\o.exe", 1), 2048);
  FileTypes::RemoveSharedFileType(".gkfttest", "Other");
  EXPECT_EQ("\"C:\\D\\d.exe\" \"%1\"", Default("GameKitTest.Save\\shell\\open\\command"));
  FileTypes::RemoveSharedFileType(".gkfttest", "Demo");
  for (const char* key : {".gkfttest", "GameKitTest.Save"}) EXPECT_FALSE(Exists(key)) << key;
  // Removing again changes nothing and fails nowhere.
  FileTypes::RemoveSharedFileType(".gkfttest", "Demo");
  // The extension key stays absent: a second removal of the same product must not recreate it.
  EXPECT_FALSE(Exists(".gkfttest"));
}

// A verb added under the class by some other program must survive removal. Only the open command
// and the icon go, so the class key itself also stays.
TEST_F(FileTypesTest, KeysOfOtherProgramsUnderTheClassStay) {
  FileTypes::RegisterSharedFileType(Shared("Demo", "GameKitTest.Save", "C:\\D\\d.exe", 1), 2048);
  {
    RegKey print;
    ASSERT_TRUE(print.Create(RegRoot::ClassesRoot, "GameKitTest.Save\\shell\\print"));
  }
  FileTypes::RemoveSharedFileType(".gkfttest", "Demo");
  EXPECT_FALSE(Exists(".gkfttest"));
  EXPECT_FALSE(Exists("GameKitTest.Save\\shell\\open"));
  EXPECT_FALSE(Exists("GameKitTest.Save\\DefaultIcon"));
  EXPECT_TRUE(Exists("GameKitTest.Save\\shell\\print"));
}

// The extension's default value, which names its class, is deleted before either removal runs.
TEST_F(FileTypesTest, AnExtensionWithoutClassLosesOnlyWhatIsEmpty) {
  FileTypes::RegisterSharedFileType(Shared("Demo", "GameKitTest.Save", "C:\\D\\d.exe", 1), 2048);
  FileTypes::RegisterSharedFileType(Shared("Keep", "GameKitTest.Save", "C:\\K\\k.exe", 1), 2048);
  {
    RegKey ext;
    ASSERT_TRUE(ext.Open(RegRoot::ClassesRoot, ".gkfttest", true));
    ASSERT_TRUE(ext.DeleteValue(""));
  }
  FileTypes::RemoveSharedFileType(".gkfttest", "Demo");
  // Another product's entry is not ours to delete.
  EXPECT_TRUE(Exists(".gkfttest\\AppsTable\\Keep"));
  FileTypes::RemoveSharedFileType(".gkfttest", "Keep");
  // Removing the last listed product removes the extension key as well.
  EXPECT_FALSE(Exists(".gkfttest"));
}

// A record is the key alone when the value did not exist. Otherwise it is the key, the type name
// and the text, separated by ':'. The text is the last part, so it may hold ':' itself, as in
// "%SystemRoot%\\x.dll,-2:b", and an empty text still keeps its trailing ':'.
TEST(DefaultValueRecords, CarryTheEarlierTextWithItsTypeOrSayTheValueWasAdded) {
  using Platform::RegValue;
  struct Case {
    FileTypes::DefaultValueBefore before;
    const char* record;
  };
  const Case cases[] = {
      {{".dem", false, {}}, ".dem"},
      {{".dem", true, RegValue::Text("Other.Class")}, ".dem:REG_SZ:Other.Class"},
      {{".dem", true, RegValue::Text("")}, ".dem:REG_SZ:"},
      {{"Cls\\DefaultIcon", true, RegValue::Text("%SystemRoot%\\x.dll,-2:b", Platform::RegExpandSz)},
       "Cls\\DefaultIcon:REG_EXPAND_SZ:%SystemRoot%\\x.dll,-2:b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.record, FileTypes::FormatDefaultValueRecord(c.before));
    FileTypes::DefaultValueBefore back;
    ASSERT_TRUE(FileTypes::ParseDefaultValueRecord(c.record, &back)) << c.record;
    EXPECT_EQ(c.before.key, back.key);
    EXPECT_EQ(c.before.existed, back.existed);
    EXPECT_EQ(c.before.old, back.old) << c.record;
  }
  // What a log line cannot hold is not recorded at all.
  for (const RegValue& value : {RegValue::Dword(1), RegValue::Text("two\r\nlines"), RegValue::Text(std::string("a\0b", 3))})
    EXPECT_EQ("", FileTypes::FormatDefaultValueRecord({".dem", true, value}));
  FileTypes::DefaultValueBefore ignored;
  // Refused: an empty record, an empty key, a missing text part, any type other than the two text
  // types, and a type name in lower case.
  for (const char* bad : {"", ":REG_SZ:x", ".dem:REG_SZ", ".dem:REG_DWORD:1", ".dem:reg_sz:x"})
    EXPECT_FALSE(FileTypes::ParseDefaultValueRecord(bad, &ignored)) << bad;
}

// Restoring replaces or deletes only the default value. The key and its other values, such as
// Content Type, stay.
TEST_F(FileTypesTest, PuttingADefaultValueBackKeepsTheKey) {
  RegKey key;
  ASSERT_TRUE(key.Create(RegRoot::ClassesRoot, ".gkfttest"));
  ASSERT_TRUE(key.SetText("", "GameKitTest.Simple"));
  ASSERT_TRUE(key.SetText("Content Type", "text/plain"));
  key.Close();
  ASSERT_TRUE(FileTypes::RestoreDefaultValue({".gkfttest", true, Platform::RegValue::Text("GameKitTest.Other")}));
  EXPECT_EQ("GameKitTest.Other", Default(".gkfttest"));
  ASSERT_TRUE(FileTypes::RestoreDefaultValue({".gkfttest", false, {}}));
  EXPECT_EQ("<no value>", Default(".gkfttest"));
  EXPECT_EQ("text/plain", Default(".gkfttest", "Content Type"));
  // Gone already, or gone with its key since: nothing to do, nothing made.
  EXPECT_TRUE(FileTypes::RestoreDefaultValue({".gkfttest", false, {}}));
  // Restoring a value under a key that no longer exists succeeds and does not create the key.
  EXPECT_TRUE(FileTypes::RestoreDefaultValue({"GameKitTest.Other", true, Platform::RegValue::Text("x")}));
  EXPECT_FALSE(Exists("GameKitTest.Other"));
}

}  // namespace
