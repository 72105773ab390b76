// Locale names to language ids.
#include <gtest/gtest.h>

#include "Platform/Locale.h"

// Names may carry a territory after '_' or '-' and a codeset or modifier after '.' or '@', which
// do not change the answer; the C and POSIX locales, an empty name, an unknown pair and a
// three-letter code all give 0, as does nullptr.
TEST(Locale, LanguageIdFromLocaleName) {
  struct Case {
    const char* name;
    uint16_t id;
  } cases[] = {
      {"de_DE.UTF-8", 0x407}, {"cs_CZ", 0x405},    {"fr", 0x40C},       {"pt_BR.UTF-8", 0x416},
      {"ru_RU@cyrillic", 0x419}, {"en-US", 0x409}, {"C", 0},            {"POSIX", 0},
      {"C.UTF-8", 0},         {"", 0},             {"xx_YY", 0},        {"deu", 0},
      // Territories with an id of their own; Spain's Spanish is the modern sort.
      {"es", 0xC0A},          {"es_ES.UTF-8", 0xC0A}, {"es_MX", 0x80A},   {"es_CO", 0x40A},
      {"de_CH.UTF-8", 0x807}, {"de_AT", 0xC07},    {"pt_PT", 0x816},    {"en_GB", 0x809},
  };
  for (const Case& c : cases) EXPECT_EQ(Platform::LanguageIdFromLocaleName(c.name), c.id) << c.name;
  EXPECT_EQ(Platform::LanguageIdFromLocaleName(nullptr), 0);
  // Whatever the environment says, the answer is a language id.
  EXPECT_NE(Platform::UserDefaultLanguageId() & 0x3FF, 0);
}

TEST(Locale, TextInEitherForm) {
  const struct {
    const char* what;
    std::string text;
    bool utf8;
  } cases[] = {
      {"ASCII", "Ridge Runner", true},
      {"two bytes", "Caf\xC3\xA9", true},
      {"three and four bytes", "\xE2\x82\xAC \xF0\x9F\x8E\xAE", true},
      {"an ANSI letter", "Caf\xE9", false},
      {"cut short", "Caf\xC3", false},
      {"overlong", "\xC0\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
  };
  // IsUtf8 rejects cut-short, overlong, surrogate and above-range sequences; valid UTF-8 passes
  // through Utf8FromAnsiOrUtf8 unchanged on any code page.
  for (const auto& c : cases) EXPECT_EQ(Platform::IsUtf8(c.text), c.utf8) << c.what;
  EXPECT_EQ(Platform::Utf8FromAnsiOrUtf8("Caf\xC3\xA9"), "Caf\xC3\xA9");
  // The conversions after this depend on code page 1252, so other machines skip them.
  if (Platform::AnsiCodePage() != 1252) GTEST_SKIP() << "ANSI code page " << Platform::AnsiCodePage();
  EXPECT_EQ(Platform::Utf8FromAnsiOrUtf8("Caf\xE9"), "Caf\xC3\xA9");
  EXPECT_EQ(Platform::Utf8FromAnsiOrUtf8("\x80 \x93quoted\x94 \xA9"), "\xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D \xC2\xA9");
}
