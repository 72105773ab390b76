/*
 * Tests the shell functions through the machine fixture, branching on whether `MachineRoot()` is
 * non-empty. With a private machine, special folders must lie under `_dir` and shortcuts are
 * desktop entries checked by `desktop-file-validate`. Without one, a shortcut file must start with
 * the shell link header. The tests also check that a document opens with the program registered
 * for its extension and that install rights are reported.
 */
#include <gtest/gtest.h>

#include <string>

#include "MachineFixture.h"
#include "Platform/File.h"
#include "Platform/Machine.h"
#include "Platform/Process.h"
#include "Platform/Registry.h"
#include "Platform/Security.h"
#include "Platform/Shell.h"
#include "Platform/System.h"

using namespace Platform;

namespace {

using ShellTest = MachineTest;

TEST_F(ShellTest, SpecialFoldersAreThereWhenAskedFor) {
  for (SpecialFolder id : {SpecialFolder::ProgramFiles, SpecialFolder::Programs, SpecialFolder::CommonPrograms,
                           SpecialFolder::Desktop, SpecialFolder::CommonDesktop, SpecialFolder::SendTo,
                           SpecialFolder::AppData, SpecialFolder::Temp, SpecialFolder::System}) {
    // The `true` argument is used where the folder must exist afterwards, which the next checks
    // require.
    std::string folder = GetSpecialFolder(id, true);
    ASSERT_FALSE(folder.empty()) << int(id);
    EXPECT_TRUE(FolderExists(folder.c_str())) << folder;
    // A private machine keeps all of them inside.
    if (!MachineRoot().empty()) {
      // The first `_dir.size() + 1` characters must equal `_dir` followed by a slash, so a sibling
      // folder sharing the prefix fails.
      EXPECT_EQ(folder.compare(0, _dir.size() + 1, _dir + "/"), 0) << folder;
    }
  }
  if (!MachineRoot().empty()) {
    // A Windows-style path given to `SystemPath` maps to where the program files folder sits on
    // the private machine.
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::ProgramFiles), SystemPath("C:\\Program Files"));
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::Programs), _dir + "/applications");
  }
}

// Linux: the shortcut must pass the desktop entry validator. Windows: the
// shell reads it; GK_KEEP_SHORTCUT names a copy for lnkinfo to read.
TEST_F(ShellTest, ShortcutsAreCreatedAndRemoved) {
  ASSERT_TRUE(CreateFolders(Path("Game Folder\\bin").c_str()));
  ASSERT_TRUE(Write(Path("Game Folder\\bin\\game.exe"), "MZ"));
  Shortcut s;
  s.target = Path("Game Folder\\bin\\game.exe");
  // Quotes, a percent sign and `$HOME` test escaping: the expected Exec line doubles the percent
  // and quotes `$HOME` with its dollar escaped.
  s.arguments = "-window \"two words\" 100% $HOME";
  s.workingFolder = Path("Game Folder");
  s.description = "Play the game";
  s.iconPath = s.target;
  s.iconIndex = 1;
  // The doubled space must survive into the entry's Name line.
  std::string link = Path("Tool  Setup.lnk");
  ASSERT_TRUE(CreateShortcut(link, s)) << LastError();
  // The file actually written for the link name; the checks and the removal go by it.
  std::string file = ShortcutFile(link);
  EXPECT_TRUE(FileExists(file.c_str())) << file;
  if (!MachineRoot().empty()) {
    std::string text = Read(file);
    std::string exec = "\nExec=\"" + SystemPath(s.target.c_str()) + "\" -window \"two words\" 100%% \"\\\\$HOME\"\n";
    EXPECT_NE(text.find(exec), std::string::npos) << text;
    EXPECT_NE(text.find("\nName=Tool  Setup\n"), std::string::npos) << text;
    Process validate;
    ASSERT_TRUE(validate.Start(std::string(), "desktop-file-validate " + QuoteArgument(file))) << "desktop-file-utils";
    // Starts as 1, so a missing exit code cannot pass as success.
    uint32_t code = 1;
    ASSERT_TRUE(validate.Wait());
    ASSERT_TRUE(validate.ExitCode(&code));
    EXPECT_EQ(code, 0u) << text;
  } else {
    std::string bytes = Read(file);
    ASSERT_GE(bytes.size(), 20u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x4c\0\0\0", 4));  // the shell link header
  }
  // When GK_KEEP_SHORTCUT is set, a second shortcut is written at that path and left behind.
  if (const char* keep = GetEnv("GK_KEEP_SHORTCUT")) {
    EXPECT_TRUE(CreateShortcut(keep, s));
  }
  EXPECT_TRUE(RemoveShortcut(link));
  EXPECT_FALSE(FileExists(file.c_str()));
}

TEST_F(ShellTest, DocumentsOpenWithTheirRegisteredProgram) {
  // The test binary as the program of a file type of its own.
  std::string ext = ".gkt" + std::to_string(CurrentProcessId());
  // The extension and class names carry the process id, so runs of separate processes register
  // separate types.
  std::string cls = "GameKitTest.Doc" + std::to_string(CurrentProcessId());
  RegKey type, command;
  ASSERT_TRUE(type.Create(RegRoot::CurrentUser, "Software\\Classes\\" + ext));
  ASSERT_TRUE(type.SetText("", cls));
  ASSERT_TRUE(command.Create(RegRoot::CurrentUser, "Software\\Classes\\" + cls + "\\shell\\open\\command"));
  // The open command runs this test binary with `--child`; the test then expects "opened.txt" to
  // hold the document's name.
  ASSERT_TRUE(command.SetText("", QuoteArgument(ExecutablePath()) + " --child args opened.txt \"%1\""));
  // With a private machine, `ClassesRoot` is a store of its own, so the same type is registered
  // there too.
  if (!MachineRoot().empty()) {  // the store keeps HKEY_CLASSES_ROOT apart
    ASSERT_TRUE(type.Create(RegRoot::ClassesRoot, ext));
    ASSERT_TRUE(type.SetText("", cls));
    ASSERT_TRUE(command.Create(RegRoot::ClassesRoot, cls + "\\shell\\open\\command"));
    ASSERT_TRUE(command.SetText("", QuoteArgument(ExecutablePath()) + " --child args opened.txt \"%1\""));
  }
  std::string doc = Path("My Document" + ext);
  ASSERT_TRUE(Write(doc, "x"));
  EXPECT_TRUE(OpenDocument(doc, _dir));
  std::string opened = Path("opened.txt");
  // The fixture's `Read` gives "<missing>" for an absent file; the loop polls up to 500 times at
  // 20 ms, about ten seconds in all.
  for (int i = 0; i < 500 && Read(opened) == "<missing>"; ++i) SleepMilliseconds(20);
  std::string text = Read(opened);
  EXPECT_NE(text.find("My Document" + ext), std::string::npos) << text;
  // Cleanup ignores results: on one kind of machine the `ClassesRoot` keys were never written.
  DeleteRegTree(RegRoot::CurrentUser, "Software\\Classes\\" + ext);
  DeleteRegTree(RegRoot::CurrentUser, "Software\\Classes\\" + cls);
  DeleteRegTree(RegRoot::ClassesRoot, ext);
  DeleteRegTree(RegRoot::ClassesRoot, cls);
}

TEST_F(ShellTest, InstallRightsFollowWriteAccess) {
  EXPECT_TRUE(HasInstallRights());
  // Install rights are expected for a folder that does not exist yet, judged by write access above
  // it.
  EXPECT_TRUE(HasInstallRights(Path("Games\\Not Yet\\Demo")));
}

}  // namespace
