// Registry data of the setup script with its references expanded.
#include <gtest/gtest.h>

#include <string>

#include "El/Install/RegistryData.h"
#include "Platform/Registry.h"
#include "Platform/tests/MachineFixture.h"

namespace {

class RegistryDataTest : public MachineTest {};

TEST_F(RegistryDataTest, ReferencesExpand) {
  {
    Platform::RegKey key;
    ASSERT_TRUE(key.Create(Platform::RegRoot::CurrentUser, _key + "\\Sub"));
    ASSERT_TRUE(key.SetText("Path", "D:\\Data"));
    // Exactly kMaxText characters, which is longer than a reference reads, so it expands to
    // nothing.
    ASSERT_TRUE(key.SetText("Long", std::string(RegistryData::kMaxText, 'x')));
    ASSERT_TRUE(key.SetDword("Number", 7));
  }
  // The destination ends in a separator, yet "%(INSTALL_PATH)\\bin" gives "C:\\Games\\Demo\\bin"
  // with a single separator.
  const std::string dest = "C:\\Games\\Demo\\";
  // References are matched without regard to case in the name and the root; an unknown root, a
  // missing part, a missing value or a non-text value all expand to nothing.
  const std::string reg = "%(REG:hkcu:" + _key + "\\Sub:";
  const struct {
    std::string data, expected;
  } cases[] = {
      {"%(INSTALL_PATH)\\bin", "C:\\Games\\Demo\\bin"},
      {"%(install_path)", "C:\\Games\\Demo"},
      {"100%%", "100%"},
      {"%%(INSTALL_PATH)", "%(INSTALL_PATH)"},
      {reg + "Path)\\x", "D:\\Data\\x"},
      {"%(reg:HKCU:" + _key + "\\Sub:Path)", "D:\\Data"},
      {reg + "Missing)", ""},
      {reg + "Number)", ""},      // not a text
      {reg + "Long)", ""},        // longer than a reference reads
      {"%(REG:hkxx:" + _key + "\\Sub:Path)", ""},
      {"%(REG:hkcu)", ""},
      {"a%(OTHER)b", "ab"},
      {"a%xb%", "axb"},           // a lone "%" is dropped
      {"keep%(INSTALL_PATH", "keep"},  // no ")": the rest goes
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, RegistryData::Expand(c.data, dest)) << c.data;
}

// Either '\\' or '/' counts as a separator, and only one is removed: "C:\\a\\" keeps four
// characters and loses it, while "C:\\" would keep only two and stays as it is.
TEST(RegistryDataFolder, OneTrailingSeparatorGoesWhenFourCharactersRemain) {
  EXPECT_EQ("C:\\Games", RegistryData::WithoutTrailingSeparator("C:\\Games\\"));
  EXPECT_EQ("C:\\Games/", RegistryData::WithoutTrailingSeparator("C:\\Games//"));
  EXPECT_EQ("C:\\", RegistryData::WithoutTrailingSeparator("C:\\"));
  EXPECT_EQ("C:\\a", RegistryData::WithoutTrailingSeparator("C:\\a\\"));
  EXPECT_EQ("C:\\Games", RegistryData::WithoutTrailingSeparator("C:\\Games"));
}

}  // namespace
