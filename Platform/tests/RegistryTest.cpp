/*
 * Tests the registry wrapper through the machine fixture, using its `_key` as the base path for
 * most keys. The tests write values of every type and read them back through a second key. They
 * also check that names compare without regard to case but keep the spelling first written, that
 * subkeys and value names come back in a fixed order, and that last-write times advance. The rest
 * covers the error codes left in `LastError` by failing calls and the parsing of textual key names
 * such as "HKLM\\...".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MachineFixture.h"
#include "Platform/File.h"
#include "Platform/Registry.h"

using namespace Platform;

namespace {

using RegistryTest = MachineTest;

// One value to write: an empty `name` addresses the key's default value.
struct TypedCase {
  const char* name;
  RegValue value;
};

// Builds a fresh list on each call: 13 cases covering quotes, line breaks, multi-byte UTF-8,
// zero-length text and data, a 300-byte binary, a multi-string and a name holding a backslash, a
// quote and an equals sign.
std::vector<TypedCase> TypedCases() {
  return {
      {"Text", RegValue::Text("C:\\Games\\Demo \"quoted\"")},
      {"", RegValue::Text("the default value")},
      {"Empty", RegValue::Text("")},
      {"Lines", RegValue::Text("one\ntwo\r\n\ttab")},
      {"Unicode", RegValue::Text("Spi\xc3\xa9l \xe2\x82\xac \xf0\x9f\x8e\xae")},
      {"Expand", RegValue::Text("%SystemRoot%\\x", RegExpandSz)},
      {"Number", RegValue::Dword(0xfedcba98)},
      {"Zero", RegValue::Dword(0)},
      {"Bytes", RegValue::Binary(std::string("\x00\x01\xff\x7f", 4))},
      {"NoBytes", RegValue::Binary("")},
      {"Long", RegValue::Binary(std::string(300, '\x5a'))},
      {"Multi", RegValue::MultiText({"first", "second one", "dritte \xc3\xbc"})},
      {"name with \\ and \" and = in it", RegValue::Text("v")},
  };
}

TEST_F(RegistryTest, ValuesOfEveryTypeComeBackUnchanged) {
  for (RegRoot root : {RegRoot::CurrentUser, RegRoot::LocalMachine, RegRoot::ClassesRoot}) {
    // `ClassesRoot` gets a dot-prefixed key named after the process id, so it differs per process;
    // the other two roots use the fixture's key.
    std::string path = root == RegRoot::ClassesRoot ? ".gkt" + std::to_string(CurrentProcessId()) : _key;
    RegKey key;
    ASSERT_TRUE(key.Create(root, path)) << RegRootName(root) << " error " << LastError();
    for (const TypedCase& c : TypedCases()) ASSERT_TRUE(key.SetValue(c.name, c.value)) << c.name << " " << LastError();
    RegKey again;
    // Reading happens through a separate `RegKey` opened after all writes, not through the one
    // that wrote.
    ASSERT_TRUE(again.Open(root, path));
    for (const TypedCase& c : TypedCases()) {
      RegValue v;
      ASSERT_TRUE(again.GetValue(c.name, &v)) << c.name;
      // Both the type tag and the raw data bytes must match, so text stored with a different
      // string type fails here.
      EXPECT_EQ(v.type, c.value.type) << c.name;
      EXPECT_EQ(v.data, c.value.data) << c.name;
    }
    std::vector<std::string> names;
    ASSERT_TRUE(again.ValueNames(&names));
    // One name per case, the default "" among them, so a dropped or doubled value changes the
    // count.
    EXPECT_EQ(names.size(), TypedCases().size());
    // The writing key is closed before its tree is deleted; `again` is still open at that point.
    key.Close();
    EXPECT_TRUE(DeleteRegTree(root, path));
  }
}

// The second write differs from the first only in case, so it overwrites the same value, and the
// key is then opened by a path in yet another case.
TEST_F(RegistryTest, NamesCompareIgnoringCaseAndKeepTheirSpelling) {
  RegKey key;
  ASSERT_TRUE(key.Create(RegRoot::CurrentUser, _key + "\\Vendor\\MixedCase"));
  ASSERT_TRUE(key.SetText("InstallPath", "C:\\old"));
  ASSERT_TRUE(key.SetText("INSTALLPATH", "C:\\new"));
  RegKey other;
  ASSERT_TRUE(other.Open(RegRoot::CurrentUser, _key + "\\VENDOR\\mixedcase"));
  std::string text;
  ASSERT_TRUE(other.GetText("installpath", &text));
  EXPECT_EQ(text, "C:\\new");
  std::vector<std::string> names;
  ASSERT_TRUE(other.ValueNames(&names));
  // Enumeration reports the spelling of the first write, "InstallPath", not the later
  // "INSTALLPATH".
  EXPECT_EQ(names, std::vector<std::string>{"InstallPath"});
  RegKey vendor;
  // `Create` on an existing key, named in lower case, opens it, and its subkey is listed as
  // created.
  ASSERT_TRUE(vendor.Create(RegRoot::CurrentUser, _key + "\\vendor"));
  ASSERT_TRUE(vendor.Subkeys(&names));
  EXPECT_EQ(names, std::vector<std::string>{"MixedCase"});
}

TEST_F(RegistryTest, SubkeysSortedValuesInOrderAndTimesAdvance) {
  RegKey key;
  ASSERT_TRUE(key.Create(RegRoot::CurrentUser, _key));
  for (const char* name : {"beta", "Alpha", "gamma"}) ASSERT_TRUE(RegKey().Create(RegRoot::CurrentUser, _key + "\\" + name));
  for (const char* name : {"z", "a", "M"}) ASSERT_TRUE(key.SetDword(name, 1));
  std::vector<std::string> names;
  ASSERT_TRUE(key.Subkeys(&names));
  // Subkeys come back sorted without regard to case: "Alpha" before "beta" though 'A' and 'b'
  // differ in case.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  ASSERT_TRUE(key.ValueNames(&names));
  // Value names keep their order of creation, z, a, M, unsorted.
  EXPECT_EQ(names, (std::vector<std::string>{"z", "a", "M"}));

  RegKey alpha, beta;
  // The third argument opens for writing; a key opened without it refuses writes, as the error
  // test shows.
  ASSERT_TRUE(alpha.Open(RegRoot::CurrentUser, _key + "\\Alpha", true));
  ASSERT_TRUE(beta.Open(RegRoot::CurrentUser, _key + "\\beta", true));
  uint64_t t1 = 0, t2 = 0;
  ASSERT_TRUE(alpha.SetDword("v", 1));
  ASSERT_TRUE(alpha.LastWriteTime(&t1));
  // Up to 1000 writes to `beta` until its stamp passes `alpha`'s, which tolerates a coarse clock;
  // the test fails only if none of them gets a later time.
  for (int i = 0; i < 1000 && t2 <= t1; ++i) {
    ASSERT_TRUE(beta.SetDword("v", uint32_t(i)));
    ASSERT_TRUE(beta.LastWriteTime(&t2));
  }
  EXPECT_GT(t2, t1);
}

TEST_F(RegistryTest, ErrorsAreThoseOfTheRegistry) {
  RegKey key;
  EXPECT_FALSE(key.Open(RegRoot::CurrentUser, _key + "\\missing"));
  // A missing key, a missing value and a value deleted without existing all report
  // `ErrFileNotFound`.
  EXPECT_EQ(LastError(), ErrFileNotFound);
  ASSERT_TRUE(key.Create(RegRoot::CurrentUser, _key + "\\a\\b"));
  RegValue v;
  EXPECT_FALSE(key.GetValue("none", &v));
  EXPECT_EQ(LastError(), ErrFileNotFound);
  EXPECT_FALSE(key.DeleteValue("none"));
  EXPECT_EQ(LastError(), ErrFileNotFound);
  ASSERT_TRUE(key.SetDword("n", 5));
  std::string text;
  // Asking for text from a DWORD value fails with `ErrInvalidParameter` rather than converting.
  EXPECT_FALSE(key.GetText("n", &text));
  EXPECT_EQ(LastError(), ErrInvalidParameter);

  RegKey reader;
  ASSERT_TRUE(reader.Open(RegRoot::CurrentUser, _key + "\\a\\b"));
  // `reader` was opened without the write flag, so the write is refused with `ErrAccessDenied`.
  EXPECT_FALSE(reader.SetDword("n", 6));
  EXPECT_EQ(LastError(), ErrAccessDenied);

  // A key with subkeys goes only with its tree.
  EXPECT_FALSE(DeleteRegKey(RegRoot::CurrentUser, _key + "\\a"));
  EXPECT_EQ(LastError(), ErrAccessDenied);
  // "B" names the existing "b" in another case; it has no subkeys, so it goes alone.
  EXPECT_TRUE(DeleteRegKey(RegRoot::CurrentUser, _key + "\\a\\B"));
  ASSERT_TRUE(RegKey().Create(RegRoot::CurrentUser, _key + "\\a\\c\\d"));
  // The tree is deleted through a name in another case while it holds "c\\d"; afterwards opening
  // it fails and a second tree delete reports `ErrFileNotFound`.
  EXPECT_TRUE(DeleteRegTree(RegRoot::CurrentUser, _key + "\\A"));
  EXPECT_FALSE(key.Open(RegRoot::CurrentUser, _key + "\\a"));
  EXPECT_FALSE(DeleteRegTree(RegRoot::CurrentUser, _key + "\\a"));
  EXPECT_EQ(LastError(), ErrFileNotFound);
}

// Root names parse in abbreviated or full form without regard to case. A trailing backslash is
// dropped and a bare root gives an empty path; "HKU" and a doubled backslash are refused.
TEST_F(RegistryTest, KeyNamesParseAsRegDoes) {
  struct Case {
    const char* text;
    bool ok;
    RegRoot root;
    const char* path;
  };
  const Case cases[] = {
      {"HKLM\\Software\\Vendor", true, RegRoot::LocalMachine, "Software\\Vendor"},
      {"hkey_current_user\\Software\\", true, RegRoot::CurrentUser, "Software"},
      {"HKCR", true, RegRoot::ClassesRoot, ""},
      {"HKCR\\.txt", true, RegRoot::ClassesRoot, ".txt"},
      {"HKU\\x", false, RegRoot::LocalMachine, ""},
      {"HKLM\\a\\\\b", false, RegRoot::LocalMachine, ""},
  };
  for (const Case& c : cases) {
    // Outputs are only compared for cases that parse; failing cases leave them unchecked.
    RegRoot root = RegRoot::LocalMachine;
    std::string path;
    EXPECT_EQ(ParseRegKeyName(c.text, &root, &path), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(root, c.root) << c.text;
    EXPECT_EQ(path, c.path) << c.text;
  }
}

}  // namespace
