/*
 * Tests how paths name files on a machine, using MachineTest's fresh root for each test. When
 * MachineRoot() is not empty, drive letters map to drive_<letter> folders below it, separators
 * become '/', and each name component finds an existing entry that differs only in case; many
 * tests skip when it is empty, meaning the system is the machine. The case matching is checked
 * against changes made by this program and by an outside shell. Display paths, temporary folders,
 * volumes, labels and free space are covered too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MachineFixture.h"
#include "ProgramImages.h"
#include "Platform/File.h"
#include "Platform/Machine.h"
#include "Platform/Process.h"
#include "Platform/Resource.h"
#include "Platform/System.h"

using namespace Platform;

namespace {

using MachinePathTest = MachineTest;

// A failed listing is recorded as a test failure but whatever ListFolder left is still returned.
std::vector<std::string> List(const std::string& folder) {
  std::vector<std::string> names;
  EXPECT_TRUE(ListFolder(folder.c_str(), &names)) << folder;
  return names;
}

TEST_F(MachinePathTest, DriveLettersMapIntoTheMachine) {
  if (MachineRoot().empty()) GTEST_SKIP() << "the machine is the system itself";
  struct Case {
    const char* path;
    std::string expected;
  };
  // "C:" alone maps to the drive folder itself and "E:rel" joins under drive_e; an absolute POSIX
  // path and a relative path only have their separators converted.
  const Case cases[] = {
      {"C:\\Games\\Demo\\x.pak", _dir + "/drive_c/Games/Demo/x.pak"},
      {"d:/data", _dir + "/drive_d/data"},
      {"C:", _dir + "/drive_c"},
      {"E:rel", _dir + "/drive_e/rel"},
      {"/usr/share", "/usr/share"},
      {"rel\\sub\\f.txt", "rel/sub/f.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(SystemPath(c.path), c.expected) << c.path;
  // The root is the GK_MACHINE_ROOT folder the fixture set.
  EXPECT_EQ(MachineRoot(), _dir);
}

// What a player reads: one separator, and on Linux the real folder, found
// without touching the disc (nothing is made for a drive).
TEST_F(MachinePathTest, DisplayPathsHaveOneSeparatorAndTheRealFolder) {
  struct Case {
    const char* path;
    std::string posix, windows;
  };
  // With a machine root the player sees the mapped host path with '/'; without one, backslashes
  // only; an empty path stays empty.
  const Case cases[] = {
      {"C:\\Games\\Demo\\x.pak", _dir + "/drive_c/Games/Demo/x.pak", "C:\\Games\\Demo\\x.pak"},
      {"/tmp/x\\Data\\a.pak", "/tmp/x/Data/a.pak", "\\tmp\\x\\Data\\a.pak"},
      {"d:/data", _dir + "/drive_d/data", "d:\\data"},
      {"rel\\sub/f.txt", "rel/sub/f.txt", "rel\\sub\\f.txt"},
      {"", "", ""},
  };
  const bool posix = !MachineRoot().empty();
  for (const Case& c : cases) EXPECT_EQ(DisplayPath(c.path), posix ? c.posix : c.windows) << c.path;
  if (posix) {
    // Resolving a display path must not create the drive folder.
    EXPECT_FALSE(FolderExists((_dir + "/drive_d").c_str()));
  }
}

TEST_F(MachinePathTest, RootWithoutTheVariableIsTheUsersDataFolder) {
  if (MachineRoot().empty()) GTEST_SKIP() << "the machine is the system itself";
  const char* oldData = GetEnv("XDG_DATA_HOME");
  std::string saved = oldData ? oldData : "";
  // Without GK_MACHINE_ROOT the root falls back to $XDG_DATA_HOME/gamekit, and without that to
  // $HOME/.local/share/gamekit.
  SetEnv("GK_MACHINE_ROOT", nullptr);
  SetEnv("XDG_DATA_HOME", (_dir + "/data").c_str());
  EXPECT_EQ(MachineRoot(), _dir + "/data/gamekit");
  SetEnv("XDG_DATA_HOME", nullptr);
  std::string home = GetEnv("HOME") ? GetEnv("HOME") : "";
  EXPECT_EQ(MachineRoot(), home + "/.local/share/gamekit");
  // Only XDG_DATA_HOME is put back here; the fixture's TearDown restores GK_MACHINE_ROOT.
  SetEnv("XDG_DATA_HOME", oldData ? saved.c_str() : nullptr);
}

TEST_F(MachinePathTest, TemporaryFolderLiesInTheMachine) {
  if (MachineRoot().empty()) GTEST_SKIP() << "the machine is the system itself";
  std::string temp = MakeTempFolder("t");
  ASSERT_FALSE(temp.empty());
  // _dir.size() + 6 covers "/temp/" exactly, so the compare checks that the new folder starts with
  // the machine's temp folder.
  EXPECT_EQ(temp.compare(0, _dir.size() + 6, _dir + "/temp/"), 0) << temp;
}

// Names that differ only in case are one name, on every system.
TEST_F(MachinePathTest, NamesDifferingInCaseFindTheExistingEntry) {
  ASSERT_TRUE(CreateFolders(Path("Games/Demo/Data").c_str()));
  ASSERT_TRUE(Write(Path("Games/Demo/Data/Textures.PAK"), "old"));
  std::string upper = Path("GAMES\\DEMO\\data\\textures.pak");

  EXPECT_TRUE(FileExists(upper.c_str()));
  EXPECT_TRUE(FolderExists(Path("games/demo/DATA").c_str()));
  EXPECT_EQ(Read(upper), "old");
  // Replacing through another spelling replaces the file, keeping its name.
  ASSERT_TRUE(Write(upper, "new"));
  // Writing through another spelling still leaves a single entry under its original name.
  EXPECT_EQ(List(Path("Games/Demo/Data")), std::vector<std::string>{"Textures.PAK"});
  EXPECT_EQ(Read(Path("Games/Demo/Data/Textures.PAK")), "new");
  // New entries keep the spelling given, inside the existing folders.
  ASSERT_TRUE(CreateFolders(Path("GAMES/demo/NewFolder/Sub").c_str()));
  ASSERT_TRUE(Write(Path("games/DEMO/NewFolder/Sub/ReadMe.txt"), "x"));
  // Games still holds a single Demo, not a second folder under the other spelling.
  EXPECT_EQ(List(Path("Games")), std::vector<std::string>{"Demo"});
  EXPECT_EQ(List(Path("Games/Demo/NewFolder/Sub")), std::vector<std::string>{"ReadMe.txt"});
  // Deleting and renaming find it too.
  ASSERT_TRUE(Files().Rename(Path("games/demo/newfolder/sub/README.TXT").c_str(), Path("GAMES/Demo/Moved.txt").c_str()));
  EXPECT_EQ(Read(Path("Games/Demo/Moved.txt")), "x");
  EXPECT_TRUE(DeleteFile(Path("games/demo/data/TEXTURES.pak").c_str()));
  EXPECT_TRUE(List(Path("Games/Demo/Data")).empty());
  EXPECT_TRUE(RemoveTree(Path("GAMES").c_str()));
  // A "temp" entry is tolerated alongside an otherwise empty root.
  EXPECT_TRUE(List(_dir).empty() || List(_dir) == std::vector<std::string>{"temp"});
}

TEST_F(MachinePathTest, ExactNameWinsOverOneDifferingInCase) {
  if (MachineRoot().empty()) GTEST_SKIP() << "Windows folders cannot hold both names";
  // Only an outside program can make both names.
  Process shell;
  // Both names are made by a shell, since this layer would match the second name to the first.
  ASSERT_TRUE(shell.Start("/bin/sh", "sh -c \"echo -n lower >a.txt; echo -n upper >A.TXT\"", _dir));
  ASSERT_TRUE(shell.Wait());
  EXPECT_EQ(Read(Path("a.txt")), "lower");
  EXPECT_EQ(Read(Path("A.TXT")), "upper");
  EXPECT_EQ(Read(Path("A.txt")), "upper");  // no exact match: the first by bytes
}

// The folders names are matched in are remembered, but what changes in
// them shows at once: entries this program makes, and entries another
// program makes, renames or removes behind its back.
TEST_F(MachinePathTest, NamesMatchWhatTheFolderHoldsNowAfterAnyChange) {
  if (MachineRoot().empty()) GTEST_SKIP() << "Windows matches names itself";
  ASSERT_TRUE(CreateFolders(Path("Game/Data").c_str()));
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(Write(Path("Game/Data/Part" + std::to_string(i) + ".Pak"), "p"));
  // The mixed-case path resolves to the entry's spelling on disk, among 50 files.
  EXPECT_EQ(SystemPath(Path("game/data/PART7.PAK").c_str()), _dir + "/Game/Data/Part7.Pak");
  // Made by this program just now: found under another spelling.
  ASSERT_TRUE(Write(Path("GAME/DATA/Fresh.Bin"), "f"));
  EXPECT_EQ(SystemPath(Path("Game/Data/FRESH.bin").c_str()), _dir + "/Game/Data/Fresh.Bin");
  // Fresh.Bin was added as a 51st entry, not as a second spelling.
  EXPECT_EQ(List(Path("Game/Data")).size(), 51u);

  // Made, renamed and removed by another program.
  Process shell;
  // The shell adds, renames and removes entries without this program knowing, and the lookups
  // below must see all three changes.
  ASSERT_TRUE(shell.Start("/bin/sh",
                          "sh -c \"echo -n o >Game/Data/Outside.Txt; mv Game/Data/Part3.Pak Game/Data/Renamed.Pak; "
                          "rm Game/Data/Part4.Pak\"",
                          _dir));
  ASSERT_TRUE(shell.Wait());
  EXPECT_EQ(SystemPath(Path("game/data/OUTSIDE.TXT").c_str()), _dir + "/Game/Data/Outside.Txt");
  EXPECT_EQ(SystemPath(Path("game/data/renamed.pak").c_str()), _dir + "/Game/Data/Renamed.Pak");
  // Gone: the spelling given stays, and writing makes a file of that name.
  EXPECT_EQ(SystemPath(Path("Game/Data/PART3.PAK").c_str()), _dir + "/Game/Data/PART3.PAK");
  // With Part4.Pak gone, the write makes PART4.PAK under exactly the given spelling, and no entry
  // under the old name remains.
  ASSERT_TRUE(Write(Path("Game/Data/PART4.PAK"), "new"));
  EXPECT_EQ(Read(_dir + "/Game/Data/PART4.PAK"), "new");
  const std::vector<std::string> names = List(Path("Game/Data"));
  EXPECT_EQ(1, std::count(names.begin(), names.end(), "PART4.PAK"));
  EXPECT_EQ(0, std::count(names.begin(), names.end(), "Part4.Pak"));

  // Many folders in turn: each still matches after the others were used.
  for (int i = 0; i < 40; ++i) {
    const std::string folder = "Game/Level" + std::to_string(i);
    ASSERT_TRUE(CreateFolders(Path(folder).c_str()));
    ASSERT_TRUE(Write(Path(folder + "/Map.Dat"), "m"));
  }
  // Every one of the 40 folders still resolves after the others were used in turn.
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(SystemPath(Path("GAME/level" + std::to_string(i) + "/map.dat").c_str()),
              _dir + "/Game/Level" + std::to_string(i) + "/Map.Dat");
}

TEST_F(MachinePathTest, DriveMappedPathsResolveCaseToo) {
  if (MachineRoot().empty()) GTEST_SKIP() << "the machine is the system itself";
  // A drive path creates its folders below drive_c.
  ASSERT_TRUE(CreateFolders("C:\\Program Files\\Demo Game"));
  ASSERT_TRUE(Write("c:\\program files\\DEMO GAME\\Game.exe", "MZ"));
  EXPECT_EQ(List(_dir + "/drive_c/Program Files/Demo Game"), std::vector<std::string>{"Game.exe"});
  EXPECT_TRUE(FileExists("C:/PROGRAM FILES/demo game/game.EXE"));
  // Existing components take their on-disk spelling; a missing tail keeps the spelling given, as
  // the next line shows.
  EXPECT_EQ(SystemPath("C:\\PROGRAM FILES\\demo game\\GAME.EXE"), _dir + "/drive_c/Program Files/Demo Game/Game.exe");
  EXPECT_EQ(SystemPath("C:\\PROGRAM FILES\\demo game\\New\\X.dat"), _dir + "/drive_c/Program Files/Demo Game/New/X.dat");
}

// A program found through the registry has a path of the machine: its
// resources and its version are read there like any other file.
TEST_F(MachinePathTest, ProgramsAreReadThroughMachinePaths) {
  if (MachineRoot().empty()) GTEST_SKIP() << "the machine is the system itself";
  ASSERT_TRUE(CreateFolders("C:\\Games\\Ridge"));
  ASSERT_TRUE(Write("C:\\Games\\Ridge\\game.exe", program_images::MinimalElf()));
  ResourceModule module;
  // The module is opened under a spelling that differs in case from the written file.
  EXPECT_TRUE(module.Open("C:\\Games\\Ridge\\GAME.EXE"));
  EXPECT_TRUE(module.IsOpen());
}

TEST_F(MachinePathTest, VolumesAndFreeSpace) {
  if (!MachineRoot().empty()) {
    ASSERT_TRUE(CreateFolders("C:\\Games"));
    // Drive letters come back upper case with a colon, even for folders not yet made or a
    // lowercase letter; the root of a host path must be a prefix of it.
    EXPECT_EQ(VolumeRoot("C:\\Games\\Not\\Yet"), "C:");
    EXPECT_EQ(VolumeRoot("d:\\x"), "D:");
    std::string root = VolumeRoot(_dir.c_str());
    EXPECT_FALSE(root.empty());
    EXPECT_EQ(_dir.compare(0, root.size(), root), 0) << root;
  } else {
    // Without a machine root the volume is a two-character drive root such as "C:".
    EXPECT_EQ(VolumeRoot(_dir.c_str()).size(), 2u) << VolumeRoot(_dir.c_str());
  }
  // A path not yet made still reports the free space of its volume.
  int64_t free = VolumeFreeSpace(Path("not\\made\\yet").c_str());
  EXPECT_GT(free, 0);
  EXPECT_EQ(free > 0, FreeSpace(_dir.c_str()) > 0);
}

TEST_F(MachinePathTest, VolumesListTheDrivesWithTheirLabels) {
  std::vector<VolumeInfo> volumes;
  if (!MachineRoot().empty()) {
    ASSERT_TRUE(CreateFolders("C:\\Games"));
    ASSERT_TRUE(CreateFolders("E:\\"));
    const std::string label = "GAME_DISC 2\n";
    // A .windows-label file in the drive folder supplies the label, and the trailing newline is
    // dropped.
    ASSERT_TRUE(WriteFileAtomic((MachineRoot() + "/drive_e/.windows-label").c_str(), label.data(), label.size()));
  }
  volumes = ListVolumes();
  ASSERT_FALSE(volumes.empty());
  bool sawC = false, sawE = false;
  for (const VolumeInfo& v : volumes) {
    // Every root ends in a separator.
    EXPECT_TRUE(v.root.back() == '\\' || v.root.back() == '/') << v.root;
    sawC |= v.root == "C:\\";
    if (v.root == "E:\\") {
      sawE = true;
      EXPECT_EQ("GAME_DISC 2", v.label);
    }
  }
  EXPECT_TRUE(sawC);
  // E: appears only on a mapped machine, where the test made its folder.
  EXPECT_EQ(!MachineRoot().empty(), sawE);
}

}  // namespace
