// Relative paths from outside: inside their folder or refused.
#include <gtest/gtest.h>

#include "El/Install/ConfinedPath.h"

namespace {

// The refused cases climb out with "..", start at a root, a share or a drive (including the
// drive-relative "C:x"), name a stream after ':', use a device name with or without an extension,
// have a component of dots and a blank, or hold a control character. Going down and back up, as in
// "a\\..\\b", stays inside.
TEST(ConfinedPath, InsideOrRefused) {
  const struct {
    const char* path;
    bool inside;
  } cases[] = {
      {"", true},
      {".", true},
      {"Addons\\", true},
      {"Addons\\New/x.pak", true},
      {"UnInstall.log", true},
      {"a\\..\\b", true},
      {"a\\b\\..\\..\\c", true},
      {"..", false},
      {"..\\..\\", false},
      {"..\\..\\..\\p.log", false},
      {"a\\..\\..\\b", false},
      {"./../x", false},
      {"\\Windows", false},
      {"/etc/passwd", false},
      {"\\\\server\\share", false},
      {"C:\\x", false},
      {"C:x", false},
      {"data\\x.pak:stream", false},
      {"data\\CON", false},
      {"nul.txt", false},
      {"COM1", false},
      {"... \\x", false},
      {"a\x01" "b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsInsideFolder(c.path), c.inside) << c.path;
}

}  // namespace
