// Executables, installed version and the store's edition.
#include <gtest/gtest.h>

#include "Platform/File.h"
#include "TempFolder.h"
#include "Updrift/GameFolder.h"

namespace {

// Fixture over TempFolderTest's temporary folder. Folder returns that folder with a trailing
// separator, which is the form the functions under test take as the game folder.
class GameFolder : public TempFolderTest {
 protected:
  std::string Folder() { return _dir + Platform::Separator(); }
};

// The targetDirectory's game.exe comes before the root's copy. missing.exe does not exist and is
// dropped. tool.exe exists only in the root and keeps its place in appName order.
TEST_F(GameFolder, ExecutablesInTheProductFolderFirst) {
  Platform::CreateFolders(Path("Addon").c_str());
  WriteFile(Path("game.exe"), "x");
  WriteFile(Path("Addon/game.exe"), "x");
  WriteFile(Path("tool.exe"), "x");
  PatchDescription d;
  d.appName = {"game.exe", "missing.exe", "tool.exe"};
  d.targetDirectory = "Addon";
  std::vector<std::string> found = CollectExecutables(d, Folder());
  EXPECT_EQ(found, (std::vector<std::string>{Folder() + "Addon\\game.exe", Folder() + "game.exe", Folder() + "tool.exe"}));
}

TEST_F(GameFolder, InstalledVersionRules) {
  PatchDescription d;
  d.version = "1.02";
  std::string version;
  auto versions = [](const std::string& exe) { return exe == "b" ? std::string("1.01") : std::string(); };
  // With no executables the described 1.02 is used. When an executable's reader gives a version
  // ("b" gives 1.01), that version is taken. When every reader gives an empty string, the call
  // fails.
  ASSERT_TRUE(InstalledVersion({}, d, versions, &version));
  EXPECT_EQ(version, "1.02");
  ASSERT_TRUE(InstalledVersion({"a", "b"}, d, versions, &version));
  EXPECT_EQ(version, "1.01");
  EXPECT_FALSE(InstalledVersion({"a", "c"}, d, versions, &version));
}

TEST_F(GameFolder, StoreEditionByVdfFiles) {
  EXPECT_FALSE(IsStoreEdition(Folder(), ""));
  // The upper-case ".VDF" still counts. With "Addon" given, a manifest in the root is not looked
  // at.
  WriteFile(Path("appmanifest.VDF"), "x");
  EXPECT_TRUE(IsStoreEdition(Folder(), ""));
  EXPECT_FALSE(IsStoreEdition(Folder(), "Addon"));
  // The root and the relative part are joined with a single separator and end with one, whether or
  // not either side already has its own backslash.
  EXPECT_EQ(StoreGameFolder("C:\\Store", "\\steamapps\\common\\Ridge"), "C:\\Store\\steamapps\\common\\Ridge\\");
  EXPECT_EQ(StoreGameFolder("C:\\Store\\", "x\\"), "C:\\Store\\x\\");
}

}  // namespace
