// The system machine on a private machine: registry texts, associations,
// registry updates, shortcuts and the built-in delta decoder.
#include "Updrift/SystemMachine.h"

#include <gtest/gtest.h>

#include "El/Delta/FileDeltaCodec.h"
#include "FolderLink.h"
#include "El/QStream/QStream.h"
#include "Platform/Machine.h"
#include "Platform/Process.h"
#include "Platform/Shell.h"
#include "Platform/tests/MachineFixture.h"

namespace {

// Uninstall key the last test creates and TearDown deletes; its final segment is the same text the
// test writes as the first line of Uninstall.log.
const char kEntry[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GameKitPatchTest Game";

// Each test parses a description text into description, runs one SystemPatchMachine method on it,
// then checks the registry, the files or what the method appended to records; gtest builds a new
// fixture per test, so these three members start empty every time.
class SystemMachineTest : public MachineTest {
 protected:
  // Windows keeps its own registry: what the tests wrote goes again.
  void TearDown() override {
    using Platform::RegRoot;
    // Both class keys are removed, including GameKitTestOther.Save, which only one test creates
    // itself.
    for (const char* key : {".gkpatchtest", "GameKitTest.Save", "GameKitTestOther.Save"})
      Platform::DeleteRegTree(RegRoot::ClassesRoot, key);
    Platform::DeleteRegTree(RegRoot::LocalMachine, "Software\\GameKitTest");
    Platform::DeleteRegTree(RegRoot::CurrentUser, "Software\\GameKitPatch");
    Platform::DeleteRegTree(RegRoot::LocalMachine, "Software\\GameKitPatch");
    Platform::DeleteRegTree(RegRoot::LocalMachine, kEntry);
    MachineTest::TearDown();
  }
  // The name "patch.cpp" is only the source name given to the parser. An ASSERT inside this helper
  // ends only the helper, not the calling test, so a parse failure is reported but the test goes
  // on.
  void Load(const std::string& text) {
    QIStrStream in(text.data(), QFileSize(text.size()));
    ASSERT_EQ(description.Parse(in, "patch.cpp"), LSError(0));
  }
  // Returns "<missing>" when either the key cannot be opened or the value cannot be read; the
  // empty default name reads the key's default value.
  static std::string Default(Platform::RegRoot root, const std::string& path, const char* name = "") {
    Platform::RegKey key;
    std::string text;
    return key.Open(root, path) && key.GetText(name, &text) ? text : "<missing>";
  }
  // Copies the records into std::string so whole lists compare with EXPECT_EQ.
  static std::vector<std::string> Lines(InstallRecords& records) {
    std::vector<std::string> lines;
    AutoArray<RString> all = records.Lines();
    for (int i = 0; i < all.Size(); ++i) lines.push_back(all[i].Data());
    return lines;
  }

  static bool Write(const std::string& path, const std::string& bytes) {
    return Platform::WriteFileAtomic(path.c_str(), bytes.data(), bytes.size());
  }

  SystemPatchMachine machine;
  ParamFile description;
  InstallRecords records;
};

// The length limit lies between 259 and 260 characters: EDGE must read and LONG must be refused.
TEST_F(SystemMachineTest, ReadsMachineStringsUpToTheirLimit) {
  Platform::RegKey key;
  ASSERT_TRUE(key.Create(Platform::RegRoot::LocalMachine, "Software\\GameKitTest\\Updrift"));
  key.SetText("MAIN", "C:\\Games\\Game");
  key.SetText("LONG", std::string(260, 'x'));
  key.SetText("EDGE", std::string(259, 'x'));
  std::string text;
  EXPECT_TRUE(machine.ReadMachineString("Software\\GameKitTest\\Updrift", "MAIN", &text));
  EXPECT_EQ(text, "C:\\Games\\Game");
  EXPECT_TRUE(machine.ReadMachineString("Software\\GameKitTest\\Updrift", "EDGE", &text));
  EXPECT_FALSE(machine.ReadMachineString("Software\\GameKitTest\\Updrift", "LONG", &text));
  // A value that is not there and a key that is not there both give false.
  EXPECT_FALSE(machine.ReadMachineString("Software\\GameKitTest\\Updrift", "NONE", &text));
  EXPECT_FALSE(machine.ReadMachineString("Software\\GameKitTest\\Other", "MAIN", &text));
}

// printf format whose only conversion, %d, becomes fileVersion; Association fills it into a
// 512-byte buffer, far larger than the text.
const char* kAssociation =
    "class FileAssociations { class Save { extension=\".gkpatchtest\"; exeName=\"game.exe\";"
    " registryClass=\"GameKitTest.Save\";"
    " iconNumber=\"2\"; productName=\"Game\"; fileVersion=%d; }; };";

std::string Association(int version) {
  char text[512];
  snprintf(text, sizeof text, kAssociation, version);
  return text;
}

// Nothing owns .gkpatchtest yet, so the extension, the open command, the icon and the AppsTable
// entry are all written; the one record has the form A:extension:productName.
TEST_F(SystemMachineTest, RegistersANewAssociation) {
  Load(Association(3));
  machine.ApplyFileAssociations(description, "C:\\Game\\", records);
  using Platform::RegRoot;
  EXPECT_EQ(Default(RegRoot::ClassesRoot, ".gkpatchtest"), "GameKitTest.Save");
  // The command quotes both the exe (folder plus exeName) and %1; the icon is the exe path
  // followed by a comma and iconNumber.
  EXPECT_EQ(Default(RegRoot::ClassesRoot, "GameKitTest.Save\\shell\\open\\command"), "\"C:\\Game\\game.exe\" \"%1\"");
  EXPECT_EQ(Default(RegRoot::ClassesRoot, "GameKitTest.Save\\DefaultIcon"), "C:\\Game\\game.exe,2");
  EXPECT_EQ(Default(RegRoot::ClassesRoot, ".gkpatchtest\\AppsTable\\Game"), "C:\\Game\\game.exe");
  EXPECT_EQ(Lines(records), std::vector<std::string>{"A:.gkpatchtest:Game"});
}

// An owner registered with fileVersion 5 outranks the description's 3: its class and command stay,
// and fileVersion stays 5, yet the product is still listed under AppsTable.
TEST_F(SystemMachineTest, ANewerOwnerKeepsTheAssociationButListsTheProduct) {
  using Platform::RegRoot;
  {
    // The braces end both keys' scope before the machine runs.
    Platform::RegKey key;
    ASSERT_TRUE(key.Create(RegRoot::ClassesRoot, ".gkpatchtest"));
    key.SetText("", "GameKitTestOther.Save");
    key.SetDword("fileVersion", 5);
    Platform::RegKey command;
    ASSERT_TRUE(command.Create(RegRoot::ClassesRoot, "GameKitTestOther.Save\\shell\\open\\command"));
    command.SetText("", "other.exe");
  }
  Load(Association(3));
  machine.ApplyFileAssociations(description, "C:\\Game\\", records);
  EXPECT_EQ(Default(RegRoot::ClassesRoot, ".gkpatchtest"), "GameKitTestOther.Save");
  EXPECT_EQ(Default(RegRoot::ClassesRoot, "GameKitTestOther.Save\\shell\\open\\command"), "other.exe");
  EXPECT_EQ(Default(RegRoot::ClassesRoot, ".gkpatchtest\\AppsTable\\Game"), "C:\\Game\\game.exe");
  Platform::RegKey key;
  uint32_t version = 0;
  ASSERT_TRUE(key.Open(RegRoot::ClassesRoot, ".gkpatchtest"));
  EXPECT_TRUE(key.GetDword("fileVersion", &version));
  EXPECT_EQ(version, 5u);
}

// All has no distributions list and applies to every distribution; Never's empty list applies to
// none; Gold lists "GOLD" and must still match the distribution "Gold", so the match ignores case;
// Demo does not match. registryUser=1 writes under CurrentUser, 0 under LocalMachine.
TEST_F(SystemMachineTest, RegistryUpdatesFollowTheDistribution) {
  Load("class UpdateRegistry {"
       " class All { registryUser=1; registryPath=\"Software\\GameKitPatch\"; registryName=\"all\"; registryValue=\"1\"; };"
       " class Never { registryUser=1; registryPath=\"Software\\GameKitPatch\"; registryName=\"never\";"
       "  registryValue=\"1\"; distributions[]={}; };"
       " class Gold { registryUser=0; registryPath=\"Software\\GameKitPatch\"; registryName=\"\"; registryValue=\"gold\";"
       "  distributions[]={\"Retail\",\"GOLD\"}; };"
       " class Demo { registryUser=0; registryPath=\"Software\\GameKitPatch\"; registryName=\"demo\"; registryValue=\"1\";"
       "  distributions[]={\"Demo\"}; };"
       "};");
  machine.ApplyRegistryUpdates(description, "Gold");
  using Platform::RegRoot;
  EXPECT_EQ(Default(RegRoot::CurrentUser, "Software\\GameKitPatch", "all"), "1");
  EXPECT_EQ(Default(RegRoot::CurrentUser, "Software\\GameKitPatch", "never"), "<missing>");
  // Gold's empty registryName writes the key's default value.
  EXPECT_EQ(Default(RegRoot::LocalMachine, "Software\\GameKitPatch"), "gold");
  EXPECT_EQ(Default(RegRoot::LocalMachine, "Software\\GameKitPatch", "demo"), "<missing>");
}

// With no startMenuGroup the link goes into the game folder, named from source, so Play becomes
// Game.lnk; its record F: plus the link path is expected last.
TEST_F(SystemMachineTest, AShortcutWithoutAGroupLandsInTheGameFolder) {
  const std::string game = Path("Game");
  ASSERT_TRUE(Platform::CreateFolders(game.c_str()));
  Load("class Shortcuts {"
       " class Play { source=\"Game\"; destination=\"game.exe\"; arguments=\"-window\"; workingDirectory=\"\";"
       "  startMenuGroup=\"\"; description=\"\"; };"
       " class DemoOnly { source=\"Demo\"; destination=\"demo.exe\"; arguments=\"\"; workingDirectory=\"\";"
       "  startMenuGroup=\"\"; description=\"\"; includeDistributions[]={\"Demo\"}; };"
       "};");
  machine.CreateShortcuts(description, game, records, "Retail");
  const std::string link = game + "\\Game.lnk";
  std::vector<std::string> lines = Lines(records);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "F:" + link);
  // Read goes through Platform::ShortcutFile to find the file the platform writes for a link path.
  EXPECT_NE(Read(Platform::ShortcutFile(link)), "<missing>");
  // DemoOnly is limited to Demo by includeDistributions, so the Retail run makes no Demo.lnk.
  EXPECT_EQ(Read(Platform::ShortcutFile(game + "\\Demo.lnk")), "<missing>");
}

// menu inside the game folder is a link to a sibling folder; a shortcut whose source runs through
// it must leave that folder empty and record nothing.
TEST_F(SystemMachineTest, AShortcutIsNotWrittenThroughALink) {
  const std::string game = Path("Game"), outside = Path("outside");
  ASSERT_TRUE(Platform::CreateFolders(game.c_str()));
  ASSERT_TRUE(Platform::CreateFolders(outside.c_str()));
  ASSERT_TRUE(MakeFolderLink(game, "menu", "../outside"));
  Load("class Shortcuts {"
       " class Play { source=\"menu\\Play\"; destination=\"game.exe\"; arguments=\"\"; workingDirectory=\"\";"
       "  startMenuGroup=\"\"; description=\"\"; };"
       "};");
  machine.CreateShortcuts(description, game, records, "Retail");
  std::vector<std::string> names;
  Platform::ListFolder(outside.c_str(), &names);
  EXPECT_TRUE(names.empty()) << names[0];
  EXPECT_TRUE(Lines(records).empty());
  // The link is removed explicitly.
  EXPECT_TRUE(RemoveFolderLink(game + Platform::Separator() + "menu"));
}

// The 5000 shared bytes give the delta a long match in the source; only the tails differ.
TEST_F(SystemMachineTest, TheBuiltInDecoderRebuildsTheTarget) {
  const std::string source = Path("old.bin"), target = Path("new.bin"), delta = Path("new.vcdiff");
  ASSERT_TRUE(Write(source, std::string(5000, 'a') + "old tail"));
  ASSERT_TRUE(Write(target, std::string(5000, 'a') + "a new tail"));
  std::string error;
  ASSERT_TRUE(Delta::MakeDelta(source.c_str(), target.c_str(), delta.c_str(), &error)) << error;
  // An empty tool path selects the built-in decoder.
  std::unique_ptr<IDeltaDecoder> decoder = machine.MakeDeltaDecoder("");
  const std::string output = Path("out.bin");
  ASSERT_TRUE(decoder->Decode(source.c_str(), delta.c_str(), output.c_str(), &error)) << error;
  EXPECT_EQ(Read(output), Read(target));
  // Using the target file as the delta must fail and must leave no output file.
  EXPECT_FALSE(decoder->Decode(target.c_str(), target.c_str(), Path("bad.bin").c_str(), &error));
  EXPECT_EQ(Read(Path("bad.bin")), "<missing>");
}

// The real xdelta3 encodes; the decoder runs it with "-D", so a game file
// that begins like a gzip stream is taken as it is.
TEST_F(SystemMachineTest, TheXDelta3ProgramRebuildsTheTarget) {
  // The test is skipped when this tool is not installed.
  const std::string tool = "/usr/bin/xdelta3";
  if (!Platform::FileExists(tool.c_str())) GTEST_SKIP() << "no xdelta3";
  const std::string source = Path("old.bin"), target = Path("new.bin"), delta = Path("new.xd3");
  // Source and target share this leading run, so the delta has to reproduce it byte for byte.
  const std::string gzipLike = std::string("\x1f\x8b\x08\x00", 4);
  ASSERT_TRUE(Write(source, gzipLike + std::string(3000, 'b') + "old"));
  ASSERT_TRUE(Write(target, gzipLike + std::string(3000, 'b') + "newer"));
  Platform::Process encoder;
  uint32_t code = 1;
  // -e encodes, -S none turns off secondary compression, -f allows overwriting and -s names the
  // source; the command line starts with the program name again.
  ASSERT_TRUE(encoder.Start(tool, "xdelta3 -e -D -S none -f -s " + Platform::QuoteArgument(source) + " " +
                                      Platform::QuoteArgument(target) + " " + Platform::QuoteArgument(delta)));
  ASSERT_TRUE(encoder.Wait() && encoder.ExitCode(&code));
  ASSERT_EQ(code, 0u);

  std::unique_ptr<IDeltaDecoder> decoder = machine.MakeDeltaDecoder(tool);
  std::string error;
  const std::string output = Path("out.bin");
  ASSERT_TRUE(decoder->Decode(source.c_str(), delta.c_str(), output.c_str(), &error)) << error;
  EXPECT_EQ(Read(output), Read(target));
  // A delta that is not valid makes the tool fail: neither the output nor its .part file may
  // remain, and the error text starts with the tool's return message.
  EXPECT_FALSE(decoder->Decode(source.c_str(), source.c_str(), Path("bad.bin").c_str(), &error));
  EXPECT_EQ(Read(Path("bad.bin")), "<missing>");
  EXPECT_EQ(Read(Path("bad.bin.part")), "<missing>");
  EXPECT_EQ(error.rfind("xdelta3 returned error code: ", 0), 0u) << error;
}

// What the tool's exit tells, with stand-in tools that exit as told.
TEST_F(SystemMachineTest, TheXDelta3ProgramsExitCodeDecides) {
  // The tools here are shell scripts, so the test runs only where MachineRoot is not empty.
  if (Platform::MachineRoot().empty()) GTEST_SKIP() << "the stand-in tools are shell scripts";
  struct Case {
    // "$7" is the script's seventh argument, where the decoder's command line places the output
    // path.
    const char* script;  // the tool's body; "$7" is the output it writes
    bool decoded;
    const char* error;   // what the error text starts with
  } cases[] = {
      {"printf new > \"$7\"; exit 0", true, ""},
      {"printf half > \"$7\"; exit 3", false, "xdelta3 returned error code: 3"},
      {"exit 0", false, "Cannot copy file "},  // success without an output
  };
  ASSERT_TRUE(Write(Path("old.bin"), "old"));
  ASSERT_TRUE(Write(Path("d.xd3"), "delta"));
  for (const Case& c : cases) {
    const std::string tool = Path("tool.sh");
    ASSERT_TRUE(Write(tool, std::string("#!/bin/sh\n") + c.script + "\n"));
    ASSERT_TRUE(Platform::MakeExecutable(tool.c_str()));
    std::string error;
    const std::string output = Path("out.bin");
    // Deleting the output keeps a previous case's file from satisfying this case.
    Platform::DeleteFile(output.c_str());
    EXPECT_EQ(c.decoded, machine.MakeDeltaDecoder(tool)->Decode(Path("old.bin").c_str(), Path("d.xd3").c_str(),
                                                                 output.c_str(), &error))
        << c.script;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.script << ": " << error;
    EXPECT_EQ(Read(output), c.decoded ? "new" : "<missing>") << c.script;
    // No case, success or failure, may leave a .part file behind.
    EXPECT_EQ(Read(output + ".part"), "<missing>") << c.script;
  }
  std::string error;
  const std::string missing = Path("no-such-tool");
  EXPECT_FALSE(machine.MakeDeltaDecoder(missing)->Decode(Path("old.bin").c_str(), Path("d.xd3").c_str(),
                                                          Path("out.bin").c_str(), &error));
  // A tool that cannot be started must fail, and the error names its path.
  EXPECT_NE(error.find(" CreateProcess " + missing + " failed."), std::string::npos) << error;
}

// The list of installed programs shows the patched version, but only in
// the entry of this game: one of the same name that belongs to another
// installation keeps its own.
TEST_F(SystemMachineTest, APatchUpdatesTheDisplayVersionOfItsOwnUninstallEntry) {
  using Platform::RegRoot;
  const std::string game = Path("game");
  // This folder is never created; it only stands for a different installation in the entry's
  // values.
  const std::string other = Path("other");
  ASSERT_TRUE(Platform::Files().CreateFolder(game.c_str()));
  const std::string log = game + Platform::Separator() + "Uninstall.log";
  // The entry's folder comes from InstallLocation, with or without a trailing separator; only when
  // it is absent does the folder of UninstallString, quoted or bare, decide. The third case shows
  // InstallLocation winning over an uninstaller that would match.
  struct Case {
    const char* name;
    std::string location, command;  // empty: no such value
    bool updated;
  } cases[] = {
      {"its folder", game, "", true},
      {"its folder with a separator", game + Platform::Separator(), "", true},
      {"another folder", other, "\"" + game + "\\Uninstall.exe\"", false},
      {"no folder, its uninstaller quoted", "", "\"" + game + "\\Uninstall.exe\"", true},
      {"no folder, its uninstaller bare", "", game + "\\Uninstall.exe", true},
      {"no folder, another uninstaller", "", other + "\\Uninstall.exe", false},
  };
  for (const Case& c : cases) {
    // The log is rewritten each case; its first line names the uninstall entry and the second is a
    // file record.
    ASSERT_TRUE(Write(log, "GameKitPatchTest Game\r\nF:" + game + "\\a.pak\r\n"));
    Platform::RegKey key;
    ASSERT_TRUE(key.Create(RegRoot::LocalMachine, kEntry));
    ASSERT_TRUE(key.SetText("DisplayVersion", "1.00"));
    if (!c.location.empty()) {
      ASSERT_TRUE(key.SetText("InstallLocation", c.location));
    }
    if (!c.command.empty()) {
      ASSERT_TRUE(key.SetText("UninstallString", c.command));
    }
    InstallRecords found;
    // On a match the value becomes 1.02 and one record H:key:DisplayVersion is added; otherwise it
    // stays 1.00 and nothing is recorded.
    machine.UpdateDisplayVersion(game + Platform::Separator(), "Uninstall.log", "1.02", found);
    EXPECT_EQ(Default(RegRoot::LocalMachine, kEntry, "DisplayVersion"), c.updated ? "1.02" : "1.00") << c.name;
    const std::vector<std::string> expected = {std::string("H:") + kEntry + ":DisplayVersion"};
    EXPECT_EQ(Lines(found), c.updated ? expected : std::vector<std::string>()) << c.name;
    // The entry is deleted so every case starts from a fresh key.
    Platform::DeleteRegTree(RegRoot::LocalMachine, kEntry);
  }
  // Without an entry, or without the log that names it, nothing is made.
  InstallRecords found;
  // With no entry in the registry the call must not create one.
  machine.UpdateDisplayVersion(game, "Uninstall.log", "1.02", found);
  Platform::RegKey key;
  EXPECT_FALSE(key.Open(RegRoot::LocalMachine, kEntry));
  ASSERT_TRUE(key.Create(RegRoot::LocalMachine, kEntry));
  ASSERT_TRUE(key.SetText("InstallLocation", game));
  // The entry exists and points at the game folder, but the named log is absent, so no
  // DisplayVersion appears and nothing is recorded.
  machine.UpdateDisplayVersion(game, "Missing.log", "1.02", found);
  EXPECT_EQ(Default(RegRoot::LocalMachine, kEntry, "DisplayVersion"), "<missing>");
  EXPECT_TRUE(Lines(found).empty());
}

}  // namespace
