// Message loading: languages, placeholders, limits.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Locale.h"
#include "Platform/Resource.h"
#include "Updrift/Messages.h"

namespace {

std::string Load(uint16_t language, int id, size_t size = 1024) {
  std::string buffer(size, 'x');
  buffer.resize(LoadMessageIn(language, id, buffer.data(), size));
  return buffer;
}

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageAppName("Vanterra Interactive");
    SetMessageVersion("9.99");
  }
  void TearDown() override { SetUp(); }
};

TEST_F(Messages, EnglishTextsWithPlaceholders) {
  EXPECT_EQ(Load(0x409, 1), "Vanterra Interactive Patch");
  SetMessageAppName("Ridge Runner");
  SetMessageVersion("1.02");
  EXPECT_EQ(Load(0x409, 16), "Ridge Runner: Updating version %s to version %s...");
  EXPECT_EQ(Load(0x409, 25).substr(0, 58), "This application will update Ridge Runner to version 1.02.");
  SetMessageAppName("");  // an empty display name keeps the last one
  EXPECT_EQ(Load(0x409, 1), "Ridge Runner Patch");
  EXPECT_EQ(Load(0x409, 22), "");
  EXPECT_EQ(Load(0x409, 32), "");
}

TEST_F(Messages, LanguagesAndFallback) {
  EXPECT_EQ(Load(kLanguageGerman, 28), "Sie haben keine Berechtigung, die Anwendung zu installieren.");
  EXPECT_EQ(Load(kLanguageCzech, 10), "Soubor %s chybí.");
  EXPECT_EQ(Load(kLanguageSpanish, 26), "¿Desea continuar?");
  EXPECT_EQ(Load(0x807, 26), "Do you want to continue?");  // Swiss German has no table
}

// The language of a user's locale finds its table; one without a table of
// its own gets English.
TEST_F(Messages, LocaleNamesFindTheirTables) {
  const struct {
    const char* locale;
    const char* text;
  } cases[] = {
      {"es", "¿Desea continuar?"},          {"es_ES.UTF-8", "¿Desea continuar?"},
      {"de_DE.UTF-8", "Möchten Sie fortfahren?"}, {"de_CH.UTF-8", "Do you want to continue?"},
      {"cs_CZ", nullptr},                   {"it_IT", nullptr}, {"fr_FR", nullptr},
  };
  for (const auto& c : cases) {
    const uint16_t id = Platform::LanguageIdFromLocaleName(c.locale);
    const std::string english = Load(0x409, 26);
    if (c.text) EXPECT_EQ(Load(id, 26), c.text) << c.locale;
    else EXPECT_NE(Load(id, 26), english) << c.locale;
  }
}

// Every translation takes the English arguments in the same order.
TEST_F(Messages, TranslationsKeepTheArguments) {
  auto conversions = [](const std::string& s) {
    std::string out;
    for (size_t i = 0; i + 1 < s.size(); ++i)
      if (s[i] == '%') {
        size_t j = i + 1;
        while (j < s.size() && !isalpha(static_cast<unsigned char>(s[j])) && s[j] != '%') ++j;
        out += s.substr(i, j - i + 1) + " ";
        i = j;
      }
    return out;
  };
  for (uint16_t language : {kLanguageCzech, kLanguageGerman, kLanguageFrench, kLanguageItalian, kLanguageSpanish})
    for (int id = 1; id <= 31; ++id)
      EXPECT_EQ(conversions(Load(language, id, 4096)), conversions(Load(0x409, id, 4096)))
          << "language " << language << " message " << id;
}

TEST_F(Messages, LimitsCutTextAndReplacementsButNeverACharacter) {
  EXPECT_EQ(Load(0x409, 26, 8), "Do you ");
  SetMessageAppName("Ridge Runner");
  EXPECT_EQ(Load(0x409, 1, 10), "Ridge Run");
  EXPECT_EQ(Load(kLanguageCzech, 10, 16), "Soubor %s chyb");  // "í" would need two more bytes
  EXPECT_EQ(FormatMessageText(1024, 12, 10, "Data\\x.pak"), "File Data\\x");
}

// Message 7 names a drive only where the path has one.
TEST(DiskOfFolder, DriveOrFolder) {
  const struct {
    const char* folder;
    const char* disk;
  } cases[] = {
      {"C:\\Games\\Ridge\\", "C:"}, {"d:\\x", "d:"},         {"/home/player/games/ridge/", "/home/player/games/ridge"},
      {"/", "/"},                    {"\\\\server\\share\\", "\\\\server\\share"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DiskOfFolder(c.folder), c.disk) << c.folder;
}

// Windows programs carry the messages as string-table resources made from
// the compiled tables at build time: every text of every language is the
// same in both, and loading reads the resource.
TEST_F(Messages, StringTableResourcesAreTheTables) {
  std::string text;
  if (!Platform::LoadStringResource(0, 1, &text)) GTEST_SKIP() << "this program carries no string table";
  for (uint16_t language : {uint16_t(0), kLanguageCzech, kLanguageGerman, kLanguageFrench, kLanguageItalian,
                            kLanguageSpanish}) {
    for (int id = 1; id <= 31; ++id) {
      const char* compiled = CompiledMessage(language == 0 ? uint16_t(0x409) : language, id);
      text.clear();
      const bool found = Platform::LoadStringResource(language, id, &text);
      EXPECT_EQ(found, compiled != nullptr) << language << " " << id;
      EXPECT_EQ(text, compiled ? compiled : "") << language << " " << id;
    }
  }
  EXPECT_FALSE(Platform::LoadStringResource(kLanguageGerman, 22, &text));
}

}  // namespace
