// Names compare ignoring the case of A-Z only: bytes above 127 and
// punctuation next to the letters never fold.
#include <gtest/gtest.h>

#include <string>

#include "Es/RString.h"

namespace {

TEST(AsciiCase, EqualStartsAndOrders) {
  const struct {
    const char* a;
    const char* b;
    bool equal, aStartsWithB, less;
  } cases[] = {
      {"Setup.EXE", "setup.exe", true, true, false},
      {"abc", "ABCD", false, false, true},
      {"ABCD", "abc", false, true, false},
      {"", "", true, true, false},
      {"x", "", false, true, false},
      {"[", "{", false, false, true},  // '[' and '{' sit 32 apart but are no letters
      {"@", "`", false, false, true},
      {"\xC4\x61", "\xE4\x41", false, false, true},  // Latin-1 letters stay as they are
      {"a_b", "A_B", true, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(StartsWithIgnoringCase(c.a, c.b), c.aStartsWithB) << c.a << " / " << c.b;
    EXPECT_EQ(LessIgnoringCase(c.a, c.b), c.less) << c.a << " / " << c.b;
  }
  // Embedded zero bytes count like any other byte.
  EXPECT_FALSE(EqualIgnoringCase(std::string("a\0b", 3), std::string("a\0c", 3)));
  EXPECT_EQ(LowerAscii("MiXeD-\xC4Z"), "mixed-\xC4z");
  EXPECT_EQ(UpperAscii("MiXeD-\xE4z"), "MIXED-\xE4Z");
}

}  // namespace
