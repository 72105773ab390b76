// Keys from terminal bytes, and the text layout of the full-screen interface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Ui/Terminal/TerminalScreen.h"

namespace {

// The keys `bytes` decode to; a pause (flush) after all of them.
std::vector<Ui::Key> Decode(const std::string& bytes) {
  // One Key is reused and each completed key is copied out. The final Flush stands for a pause
  // after the last byte.
  Ui::KeyDecoder decoder;
  std::vector<Ui::Key> keys;
  Ui::Key key;
  for (char c : bytes)
    if (decoder.Push(static_cast<unsigned char>(c), &key)) keys.push_back(key);
  if (decoder.Flush(&key)) keys.push_back(key);
  return keys;
}

}  // namespace

TEST(KeyDecoderTest, SequencesCharactersAndALoneEscape) {
  using K = Ui::KeyCode;
  struct Case {
    const char* bytes;
    std::vector<K> codes;
  };
  const Case cases[] = {
      {"\033[A\033[B\033[C\033[D", {K::Up, K::Down, K::Right, K::Left}},
      {"\033OA\033OH\033OF", {K::Up, K::Home, K::EndKey}},
      {"\033[5~\033[6~\033[1~\033[4~\033[3~\033[Z",
       {K::PageUp, K::PageDown, K::Home, K::EndKey, K::Delete, K::BackTab}},
      {"\r\n\t\x7f\x08", {K::Enter, K::Enter, K::Tab, K::Backspace, K::Backspace}},
      {"\033", {K::Escape}},
      {"\033[15~a", {K::Char}},  // an unknown sequence is dropped whole
      {"\002", {K::Control}},
  };
  for (const Case& c : cases) {
    std::vector<K> codes;
    for (const Ui::Key& k : Decode(c.bytes)) codes.push_back(k.code);
    // The failure message starts after the first byte, which is an Escape in most cases.
    EXPECT_EQ(c.codes, codes) << c.bytes + 1;
  }
  // The characters take one, two and three bytes: three Char keys, each holding its whole
  // character.
  const std::vector<Ui::Key> keys = Decode("a\xC3\xA4\xE2\x82\xAC");
  ASSERT_EQ(3u, keys.size());
  EXPECT_EQ("\xC3\xA4", keys[1].text);
  EXPECT_EQ("\xE2\x82\xAC", keys[2].text);
  // Byte 2 is Ctrl with "b".
  EXPECT_EQ("b", Decode("\002")[0].text);
}

TEST(TerminalScreenTextTest, WidthsFitAndWrap) {
  EXPECT_EQ(3u, Ui::DisplayWidth("F\xC3\xBCr"));
  EXPECT_EQ("F\xC3\xBC", Ui::FitWidth("F\xC3\xBCr", 2));
  EXPECT_EQ("ab  ", Ui::FitWidth("ab", 4));
  // The "\r\n" after "three" ends a line, and the lone "\n" adds an empty one.
  EXPECT_EQ((std::vector<std::string>{"one two", "three", "", "four"}), Ui::WrapText("one two three\r\n\nfour", 8));
  EXPECT_EQ((std::vector<std::string>{"abcd", "ef"}), Ui::WrapText("abcdef", 4));
  // An empty text still gives one empty line.
  EXPECT_EQ((std::vector<std::string>{""}), Ui::WrapText("", 4));
}
