// The per-file checks of the copy: the digest list reads as the builder
// writes it, and a file passes only when its CRC and its digest (each when
// listed) both match, however its bytes arrive.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Es/Crc32.h"
#include "Setup/FileCheck.h"

namespace {

std::string Digest(const std::string& bytes) {
  uint8_t d[Platform::kSha256Size];
  EXPECT_TRUE(Platform::Sha256Bytes(bytes.data(), bytes.size(), d));
  return std::string(reinterpret_cast<const char*>(d), sizeof d);
}

TEST(FileCheck, HashListLines) {
  const std::string hex(64, 'a'), upper(64, 'F');
  auto list = ParseHashList("data\\a.pak " + hex + "\r\nMy Game\\b c.txt " + upper + "\n" + "short 1234\r\n" +
                            "nohex " + std::string(63, 'a') + "g\r\n" + hex + "\r\n");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "data\\a.pak");
  EXPECT_EQ(list[0].sha256, std::string(32, '\xaa'));
  EXPECT_EQ(list[1].name, "My Game\\b c.txt");  // blanks stay in the name
  EXPECT_EQ(list[1].sha256, std::string(32, '\xff'));
}

TEST(FileCheck, EveryListedValueMustMatch) {
  const std::string bytes = "the game file's bytes, fed in pieces";
  const uint32_t crc = Crc32(bytes.data(), bytes.size());
  std::string other = bytes;
  other[3] ^= 1;
  struct Case {
    const char* what;
    bool hasCrc;
    uint32_t crc;
    std::string sha256;
    bool wanted, matches;
  } const cases[] = {
      {"nothing listed", false, 0, "", false, true},
      {"CRC only", true, crc, "", true, true},
      {"CRC wrong", true, crc ^ 1, "", true, false},
      {"digest only", false, 0, Digest(bytes), true, true},
      {"digest of other bytes", false, 0, Digest(other), true, false},
      {"both", true, crc, Digest(bytes), true, true},
      {"CRC right, digest wrong", true, crc, Digest(other), true, false},
      {"digest cut short", false, 0, Digest(bytes).substr(0, 31), true, false},
  };
  for (const Case& c : cases) {
    FileCheck check(c.hasCrc, c.crc, c.sha256);
    EXPECT_EQ(check.Wanted(), c.wanted) << c.what;
    for (size_t at = 0, n = 1; at < bytes.size(); at += n, n *= 2)
      check.Update(bytes.data() + at, std::min(n, bytes.size() - at));
    EXPECT_EQ(check.Matches(), c.matches) << c.what;
  }
}

}  // namespace
