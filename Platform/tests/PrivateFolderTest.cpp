// Folders a program makes for itself, and links on the way down a path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FolderLink.h"
#include "Platform/File.h"

using namespace Platform;

namespace {

// Each test gets a new folder from MakeTempFolder, and TearDown removes the whole folder. Path
// joins a name onto that folder with the platform's own separator.
class PrivateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _dir = MakeTempFolder("gk-private-");
    // An empty name means no folder was made. The assertion stops the test and prints the system
    // error.
    ASSERT_FALSE(_dir.empty()) << "error " << LastError();
  }
  void TearDown() override { EXPECT_TRUE(RemoveTree(_dir.c_str())); }
  std::string Path(const std::string& name) const { return _dir + Separator() + name; }

  std::string _dir;
};

TEST_F(PrivateFolderTest, MadeNewOrRefused) {
  EXPECT_TRUE(CreatePrivateFolder(Path("own").c_str()));
  EXPECT_TRUE(FolderExists(Path("own").c_str()));
  // Someone else's folder, or a file, under the name is never taken.
  EXPECT_FALSE(CreatePrivateFolder(Path("own").c_str()));
  // A second create at the same name fails and sets ErrAlreadyExists, so an existing folder is
  // never reported as newly made.
  EXPECT_EQ(LastError(), ErrAlreadyExists);
  ASSERT_TRUE(WriteFileAtomic(Path("file").c_str(), "x", 1));
  EXPECT_FALSE(CreatePrivateFolder(Path("file").c_str()));
  // Makes a link named "planted" in the test folder, pointing at "own". A private folder is
  // refused at a link's name even though a folder lies behind it.
  ASSERT_TRUE(MakeFolderLink(_dir, "planted", "own"));
  EXPECT_FALSE(CreatePrivateFolder(Path("planted").c_str()));
  // The parent "missing" does not exist, so the create fails: CreatePrivateFolder makes only the
  // last level.
  EXPECT_FALSE(CreatePrivateFolder(Path("missing/below").c_str()));
  // The planted link is removed here with RemoveFolderLink rather than left for RemoveTree in
  // TearDown.
  EXPECT_TRUE(RemoveFolderLink(Path("planted")));
}

TEST_F(PrivateFolderTest, TempFoldersAreNewEveryTime) {
  // A folder made first at a name the program might pick stays someone else's.
  std::vector<std::string> made;
  // Three calls with the same prefix must give three different names, and none of them may be a
  // link.
  for (int i = 0; i < 3; ++i) made.push_back(MakeTempFolder("gk-private-run-"));
  for (size_t i = 0; i < made.size(); ++i) {
    ASSERT_FALSE(made[i].empty());
    for (size_t j = 0; j < i; ++j) EXPECT_NE(made[i], made[j]);
    EXPECT_FALSE(IsLink(made[i].c_str()));
  }
  // On systems whose separator is '/', `stat -c %a` prints the folder's permission bits in octal,
  // and the shell exits 0 only if they read 700. QuoteArgument keeps the whole script as the one
  // argument that follows `-c`.
  if (Separator() == '/') {  // only its user may enter it
    Process check;
    uint32_t code = 1;
    ASSERT_TRUE(check.Start("/bin/sh", "sh -c " + QuoteArgument("test \"$(stat -c %a '" + made[0] + "')\" = 700")));
    EXPECT_TRUE(check.Wait() && check.ExitCode(&code) && code == 0);
  }
  for (const std::string& m : made) EXPECT_TRUE(RemoveTree(m.c_str()));
}

TEST_F(PrivateFolderTest, LinksOnTheWay) {
  ASSERT_TRUE(CreateFolders(Path("game/data").c_str()));
  ASSERT_TRUE(CreateFolders(Path("outside").c_str()));
  ASSERT_TRUE(WriteFileAtomic(Path("game/data/a.pak").c_str(), "a", 1));
  // Both links lead to "outside": "maps" resolves from inside game, and "deep" resolves from
  // inside game/data.
  ASSERT_TRUE(MakeFolderLink(Path("game"), "maps", "../outside"));
  ASSERT_TRUE(MakeFolderLink(Path("game/data"), "deep", "../../outside"));
  const std::string game = Path("game");
  EXPECT_FALSE(IsLink(game.c_str()));
  EXPECT_TRUE(IsLink(Path("game/maps").c_str()));
  EXPECT_FALSE(IsLink(Path("game/data/a.pak").c_str()));
  EXPECT_FALSE(IsLink(Path("game/missing").c_str()));
  // Each case gives a path below game and the link FindLinkBelow should report, written with '/'.
  // The cases mix separators and also use a leading ".", a doubled separator and a trailing
  // separator. An empty path, or one whose only missing parts lie past real folders, finds no
  // link.
  const struct {
    const char* relative;
    const char* link;  // null: none on the way
  } cases[] = {
      {"data\\a.pak", nullptr},
      {"data/new/x.pak", nullptr},
      {"", nullptr},
      {"maps", "maps"},
      {"maps\\x.pak", "maps"},
      {"maps/sub/x.pak", "maps"},
      {".\\data\\deep\\x", "data/deep"},
      {"data\\\\deep\\", "data/deep"},
  };
  for (const auto& c : cases) {
    std::string link = "untouched";
    EXPECT_EQ(FindLinkBelow(game, c.relative, &link), c.link != nullptr) << c.relative;
    if (c.link) {
      // The found link is given as a native path built from game. For example, ".\\data\\deep\\x"
      // must yield NativePath(game + "/data/deep").
      EXPECT_EQ(link, NativePath((game + "/" + c.link).c_str())) << c.relative;
    }
  }
  // The folder the walk starts from may itself be reached through a link.
  ASSERT_TRUE(MakeFolderLink(_dir, "game-link", "game"));
  std::string link;
  // game-link is itself a link, but only the parts below the starting folder are checked, so the
  // walk into data\a.pak finds nothing. The trailing separator on the start must not matter.
  EXPECT_FALSE(FindLinkBelow(Path("game-link") + Separator(), "data\\a.pak", &link));
  // All three links are removed before TearDown, and the check after it shows their target still
  // exists.
  for (const char* made : {"game-link", "game/maps", "game/data/deep"}) EXPECT_TRUE(RemoveFolderLink(Path(made))) << made;
  EXPECT_TRUE(FolderExists(Path("outside").c_str()));
}

}  // namespace
