// The small formats under program resources: names, package-note JSON, the
// resource bank's table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MemoryBank.h"
#include "Platform/ResourceBank.h"
#include "Platform/ResourceName.h"
#include "Platform/ResourceVersion.h"

namespace {

Platform::ByteRange Range(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

TEST(ResourceName, UpperCaseAndOrder) {
  EXPECT_EQ("DFF\\A.PAK", Platform::UpperResourceName("dff\\a.pak"));
  EXPECT_EQ("\xc3\x84" "PFEL\xc5\xb8", Platform::UpperResourceName("\xc3\xa4pfel\xc3\xbf"));  // ä -> Ä, ÿ -> Ÿ
  EXPECT_EQ("\xc3\xb7", Platform::UpperResourceName("\xc3\xb7"));                             // ÷ has no case
  for (const char* bad : {"\xc3", "\xc0\x80", "\xed\xa0\x80", "a\xffz"}) EXPECT_EQ("", Platform::UpperResourceName(bad));
  // Upper-case UTF-16 code units: "B" (42) before "_" (5F), and U+FFFD
  // before a surrogate pair (D8xx).
  EXPECT_TRUE(Platform::ResourceNameLess("ab", "A_B"));
  EXPECT_TRUE(Platform::ResourceNameLess("A", "a_"));
  EXPECT_TRUE(Platform::ResourceNameLess("\xf0\x9f\x98\x80", "\xef\xbf\xbd"));
  EXPECT_FALSE(Platform::ResourceNameLess("abc", "ABC"));
}

TEST(ResourceVersion, PackageNoteJson) {
  struct Case {
    const char* json;
    const char* version;
  } cases[] = {
      {R"({"version":"1.02"})", "1.02"},
      {R"( { "type" : "deb", "deps": {"version": "x", "a": [1, {"b": null}]}, "version" : "2.0-1" } )", "2.0-1"},
      {R"({"version":"a\"b\\c\u00e4\ud83d\ude00"})", "a\"b\\c\xc3\xa4\xf0\x9f\x98\x80"},
      {R"({"version":1.5})", ""},
      {R"({"name":"x"})", ""},
      {R"({"deps":{"version":"inner"}})", ""},
      {R"({"version":"unterminated)", ""},
      {R"(["version","1"])", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.version, Platform::JsonTextField(c.json, "version")) << c.json;
}

TEST(ResourceBank, TableOrderNamesAndVersionHeader) {
  std::string bank = MemoryBankBytes({{"b.txt", "bee"}, {"data/A", "aa"}, {"empty", ""}});
  std::vector<Platform::NamedResource> entries;
  ASSERT_TRUE(Platform::ReadStoredBank(Range(bank), &entries));
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ("B.TXT", entries[0].name);
  EXPECT_EQ("DATA\\A", entries[1].name);
  EXPECT_EQ("aa", std::string(reinterpret_cast<const char*>(entries[1].bytes.data), entries[1].bytes.size));
  EXPECT_EQ(0u, entries[2].bytes.size);

  // A version header with properties comes first; entries reaching past the
  // end (the empty one starts there) are left out, the others stay.
  std::string header = std::string(1, '\0') + "sreV" + std::string(16, '\0') + std::string("prefix\0data\0\0", 13);
  std::string cut = header + bank.substr(0, bank.size() - 1);
  ASSERT_TRUE(Platform::ReadStoredBank(Range(cut), &entries));
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ("B.TXT", entries[0].name);
  EXPECT_FALSE(Platform::ReadStoredBank(Range(bank.substr(0, 10)), &entries));
}

}  // namespace
