// Game Explorer records: the GUID text the installer writes, read back by
// position (its fields are padded with blanks), and the removal that needs
// the helper library.
#include <gtest/gtest.h>

#include "El/Install/GameExplorer.h"

namespace {

// Each field has a fixed width, padded with blanks instead of zeros, so the text always has the 38
// characters of a braced GUID and can be read back by position. For example, the second case
// formats as "{       1-   2-   3- 123- 0 F10 0 0 1}".
TEST(GameExplorerGuid, RoundTripsEvenWithSmallBytes) {
  const GameExplorerGuid cases[] = {
      {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
      {0x1, 0x2, 0x3, {0x1, 0x23, 0x0, 0xF, 0x10, 0x0, 0x0, 0x1}},
      {},
  };
  for (const GameExplorerGuid& g : cases) {
    std::string text = FormatGameExplorerGuid(g);
    ASSERT_EQ(38u, text.size()) << text;
    GameExplorerGuid back;
    ASSERT_TRUE(ParseGameExplorerGuid(text, &back)) << text;
    EXPECT_EQ(g.data1, back.data1) << text;
    EXPECT_EQ(g.data2, back.data2) << text;
    EXPECT_EQ(g.data3, back.data3) << text;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g.data4[i], back.data4[i]) << text << " byte " << i;
  }
  EXPECT_EQ("{       1-   2-   3- 123- 0 F10 0 0 1}", FormatGameExplorerGuid(cases[1]));
}

// Refused: an empty text, one character short, a non-hex 'G', no braces, a blank that follows a
// digit, and a field made only of blanks. Lower-case hex is accepted.
TEST(GameExplorerGuid, OtherTextsAreRefused) {
  GameExplorerGuid g;
  for (const char* text : {"", "{12345678-9ABC-DEF0-0123-456789ABCDE}", "{12345678-9ABC-DEF0-0123-456789ABCDEG}",
                           "12345678-9ABC-DEF0-0123-456789ABCDEF00", "{12345678-9ABC-DEF0-0123-45679 ABCDEF}",
                           "{        -9ABC-DEF0-0123-456789ABCDEF}"})
    EXPECT_FALSE(ParseGameExplorerGuid(text, &g)) << text;
  EXPECT_TRUE(ParseGameExplorerGuid("{12345678-9abc-def0-0123-456789abcdef}", &g));
}

// Removal fails for text that is no record at all, and for both records that name the helper
// library, whether by a full path or by its bare name.
TEST(GameExplorerRemoval, NeedsARecordAndTheLibrary) {
  EXPECT_FALSE(RemoveGameExplorerInstance("not a record"));
  EXPECT_FALSE(RemoveGameExplorerInstance("{12345678-9ABC-DEF0-0123-456789ABCDEF}:C:\\none\\GameuxInstallHelper.dll"));
  EXPECT_FALSE(RemoveGameExplorerInstance("{12345678-9ABC-DEF0-0123-456789ABCDEF}:GameuxInstallHelper.dll"));
}

}  // namespace
