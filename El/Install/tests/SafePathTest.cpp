// The path check shared by the programs: which relative paths may be joined
// to a folder, and when a path lies in a folder.
#include <gtest/gtest.h>

#include "El/Install/BankExtractor.h"
#include "El/Install/SafePath.h"

namespace {

// A null result means the path is accepted. Names that merely begin like a device ("console.txt",
// "com10") pass. A device name with an extension, a trailing blank or a '$', a component of dots
// alone or of dots and a blank, and any control character (tab and 0x7F included) are refused.
TEST(SafePathTest, RelativePathsThatLeaveTheirFolderAreRefused) {
  struct Case {
    const char* path;
    bool safe;
  };
  const Case cases[] = {
      {"data\\a.pak", true},
      {"Data/Sub/b.pak", true},
      {"", true},  // the folder itself
      {"a\\..\\b.txt", true},
      {".\\a.txt", true},
      {"a..b\\..c", true},
      {"Tool  Setup.lnk", true},
      {"AC/DC - Installer", true},
      {"console.txt", true},
      {"com10", true},
      {"data\\..\\..\\..\\e.txt", false},
      {"..", false},
      {"a\\..\\..", false},
      {"..\\..\\victim - Installer", false},
      {"a/../../b", false},
      {"\\Windows\\x.dll", false},
      {"/etc/passwd", false},
      {"C:\\e.txt", false},
      {"c:e.txt", false},
      {"a.txt:stream", false},
      {"a.txt::$DATA", false},
      {"CON", false},
      {"data\\nul.txt", false},
      {"Com1.log", false},
      {"LPT9", false},
      {"aux ", false},
      {"prn.a.b", false},
      {"CONOUT$", false},
      {"a\\...\\b", false},
      {"a\\.. \\b", false},
      {"a\x01" "b", false},
      {"tab\there", false},
      {"del\x7f", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.safe, UnsafeRelativePath(c.path) == nullptr) << c.path;
  // Bank entries never climb at all.
  EXPECT_NE(nullptr, UnsafeRelativePath("a\\..\\b.txt", false));
  EXPECT_NE(nullptr, UnsafeEntryName("a\\..\\b.txt"));
  EXPECT_EQ(nullptr, UnsafeEntryName("a\\b.txt"));
  EXPECT_NE(nullptr, UnsafeEntryName("data\\CON.txt"));
}

TEST(SafePathTest, NormalPathsAndWhatLiesInAFolder) {
  // Forward slashes become backslashes, doubled separators collapse, "." and ".." are resolved,
  // and a trailing separator goes unless it follows a drive. A leading ".." that cannot be
  // resolved stays.
  EXPECT_EQ("C:\\Games\\Demo", NormalPath("C:/Games//Demo/"));
  EXPECT_EQ("C:\\Games\\b", NormalPath("C:\\Games\\Demo\\..\\.\\b"));
  EXPECT_EQ("C:\\", NormalPath("C:\\"));
  EXPECT_EQ("\\tmp\\x", NormalPath("/tmp/./x"));
  EXPECT_EQ("..\\a", NormalPath("../a"));
  struct Case {
    const char* path;
    const char* root;
    bool inside;
  };
  // Paths are compared without regard to case and by whole components, so DemoX is not inside
  // Demo. The root itself counts as inside, and an empty root contains nothing.
  const Case cases[] = {
      {"C:\\Games\\Demo\\a.pak", "C:\\Games\\Demo", true},
      {"c:/games/demo/Data/b", "C:\\Games\\Demo\\", true},
      {"C:\\Games\\Demo", "C:\\Games\\Demo", true},
      {"C:\\Games\\DemoX\\a", "C:\\Games\\Demo", false},
      {"C:\\Games\\a", "C:\\Games\\Demo", false},
      {"C:\\Games\\Demo\\..\\victim.txt", "C:\\Games\\Demo", false},
      {"C:\\victim.txt", "C:\\Games\\Demo", false},
      {"D:\\Games\\Demo\\a", "C:\\Games\\Demo", false},
      {"C:\\anything", "C:\\", true},
      {"/home/p/game/a", "/home/p/game", true},
      {"/home/p/gamex", "/home/p/game", false},
      {"a", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.inside, PathIsInside(c.path, c.root)) << c.path << " in " << c.root;
}

}  // namespace
