// File actions by extension, with a stand-in delta decoder.
#include <gtest/gtest.h>

#include "Platform/File.h"
#include "TempFolder.h"
#include "Updrift/PatchAction.h"

namespace {

// Reads the whole file in 4096-byte pieces. A file that cannot be opened gives an empty string,
// which the tests compare like any other content.
std::string ReadAll(const std::string& path) {
  std::string out;
  Platform::FileHandle h = Platform::Files().OpenRead(path.c_str());
  if (!Platform::IsValid(h)) return out;
  char buf[4096];
  for (int64_t n; (n = Platform::Files().Read(h, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  Platform::Files().Close(h);
  return out;
}

// "Decodes" by appending the delta to the source.
class AppendDecoder : public IDeltaDecoder {
 public:
  // The output is the source followed by the delta, so "old" and "+delta" give "old+delta" and
  // prove both inputs were used. When fail is set, a partial output is written before the error is
  // returned, so the tests can see that the action removes it.
  bool Decode(const char* source, const char* delta, const char* output, std::string* error) override {
    calls++;
    if (fail) {
      Platform::WriteFileAtomic(output, "partial", 7);
      *error = "xdelta3 returned error code: 1";
      return false;
    }
    std::string bytes = ReadAll(source) + ReadAll(delta);
    return Platform::WriteFileAtomic(output, bytes.data(), bytes.size());
  }
  // fail switches every later call to the failing path. calls counts all calls, so a test can show
  // that other extensions never reached the decoder.
  bool fail = false;
  int calls = 0;
};

class PatchActions : public TempFolderTest {
 protected:
  // The temporary folder becomes the current folder so relative files such as patch.log land
  // there. TearDown restores the previous folder before the base class removes the temporary one.
  void SetUp() override {
    TempFolderTest::SetUp();
    previous = Platform::CurrentFolder();
    Platform::SetCurrentFolder(_dir.c_str());
  }
  void TearDown() override {
    Platform::SetCurrentFolder(previous.c_str());
    TempFolderTest::TearDown();
  }
  // A fresh ApplyPatch is built on each call, but decoder and records are shared, so record lines
  // add up across calls within one test. error keeps the action's text from this call only.
  int Run(const std::string& output, const std::string& patch, const std::string& target, bool record = false) {
    ApplyPatch action(decoder, records, record);
    int result = action.Process(Path(output.c_str()).c_str(), Path(patch.c_str()).c_str(),
                                Path(target.c_str()).c_str(), 1);
    error = action.ErrorText().Data();
    return result;
  }

  std::string previous, error;
  AppendDecoder decoder;
  InstallRecords records;
};

// When the last suffix is a "#" variant, the suffix before it is taken. A dot in a folder name
// does not count when the file name itself has none.
TEST(PatchActionExtension, LastOrBeforeTheVariant) {
  EXPECT_EQ(PatchActionExtension("G\\x.exe.upd"), ".upd");
  EXPECT_EQ(PatchActionExtension("G\\x.exe.upd.#GOLD"), ".upd");
  EXPECT_EQ(PatchActionExtension("G\\x.pak.!A07C3416"), ".!A07C3416");
  EXPECT_EQ(PatchActionExtension("G\\x.y\\name"), "");
}

TEST_F(PatchActions, DeltasGoThroughTheDecoder) {
  WriteFile(Path("x.pak"), "old");
  WriteFile(Path("x.pak.!0000ABCD"), "+delta");
  // Asked to record, the action logs the output as "F:" followed by its path.
  EXPECT_EQ(Run("x.pak.tmp", "x.pak.!0000ABCD", "x.pak", true), PatchProduced);
  EXPECT_EQ(ReadFile(Path("x.pak.tmp")), "old+delta");
  ASSERT_EQ(records.Lines().Size(), 1);
  EXPECT_EQ(std::string(records.Lines()[0].Data()), "F:" + Path("x.pak.tmp"));

  WriteFile(Path("g.exe.upd.#GOLD"), "+step");
  WriteFile(Path("g.exe"), "exe");
  EXPECT_EQ(Run("g.exe.tmp", "g.exe.upd.#GOLD", "g.exe"), PatchProduced);
  EXPECT_EQ(ReadFile(Path("g.exe.tmp")), "exe+step");
  // Without the flag an ordinary delta's output is not recorded, so the count stays at 1.
  EXPECT_EQ(records.Lines().Size(), 1);  // delta outputs recorded only when asked...

  // ...or when the delta makes a file that was not there (a delta from
  // nothing): the uninstaller must learn of it.
  WriteFile(Path("new.pak.!00000000"), "+made");
  // The all-zero CRC names a delta from nothing: the source is empty, so the output is the delta
  // alone, and it is recorded.
  EXPECT_EQ(Run("new.pak.tmp", "new.pak.!00000000", "new.pak"), PatchProduced);
  EXPECT_EQ(ReadFile(Path("new.pak.tmp")), "+made");
  ASSERT_EQ(records.Lines().Size(), 2);
  EXPECT_EQ(std::string(records.Lines()[1].Data()), "F:" + Path("new.pak.tmp"));
  // A stray file where the new one goes is no source of a delta from
  // nothing; it was there before, so the uninstaller leaves it as it does
  // a whole file's.
  WriteFile(Path("new.pak"), "stray");
  // The output is again only the delta's bytes, and no second record is added for the stray file.
  EXPECT_EQ(Run("new.pak.tmp", "new.pak.!00000000", "new.pak"), PatchProduced);
  EXPECT_EQ(ReadFile(Path("new.pak.tmp")), "+made");
  EXPECT_EQ(records.Lines().Size(), 2);

  decoder.fail = true;
  // A failure removes the partial output and appends the decoder's text, ending in a newline, to
  // patch.log in the current folder.
  EXPECT_EQ(Run("g.exe.tmp", "g.exe.upd", "g.exe"), PatchFailed);
  EXPECT_EQ(error, "xdelta3 returned error code: 1");
  EXPECT_FALSE(Platform::FileExists(Path("g.exe.tmp").c_str()));
  EXPECT_EQ(ReadFile(Path("patch.log")), "xdelta3 returned error code: 1\n");
}

TEST_F(PatchActions, NewDeleteAndNothing) {
  WriteFile(Path("readme.txt.new"), "new text");
  // A stale output is overwritten by the .new copy, and the copy is recorded.
  WriteFile(Path("readme.txt.tmp"), "stale");
  EXPECT_EQ(Run("readme.txt.tmp", "readme.txt.new", "readme.txt"), PatchProduced);
  EXPECT_EQ(ReadFile(Path("readme.txt.tmp")), "new text");
  EXPECT_EQ(std::string(records.Lines()[0].Data()), "F:" + Path("readme.txt.tmp"));

  WriteFile(Path("old.dll"), "x");
  // .del removes the target even when it is read-only.
  Platform::Files().SetReadOnly(Path("old.dll").c_str(), true);
  EXPECT_EQ(Run("old.dll.tmp", "old.dll.del", "old.dll"), PatchDeleted);
  EXPECT_FALSE(Platform::FileExists(Path("old.dll").c_str()));

  // .del fails on a missing file, while .del-silent reports the same case as deleted.
  EXPECT_EQ(Run("gone.dll.tmp", "gone.dll.del", "gone.dll"), PatchFailed);
  EXPECT_EQ(error, "Cannot remove file " + Path("gone.dll"));
  EXPECT_EQ(Run("gone.dll.tmp", "gone.dll.del-silent", "gone.dll"), PatchDeleted);

  // .ini and .equ entries produce nothing and are not errors.
  EXPECT_EQ(Run("a.ini.tmp", "a.ini", "a"), PatchNothingToDo);
  EXPECT_EQ(Run("a.equ.tmp", "a.equ", "a"), PatchNothingToDo);

  EXPECT_EQ(Run("a.tmp", "a.zip", "a"), PatchFailed);
  EXPECT_EQ(error, "Unknown patch extension: \".zip\"");
  EXPECT_EQ(Run("missing.tmp", "missing.new", "missing"), PatchFailed);
  EXPECT_EQ(error, "Cannot copy file " + Path("missing.new") + " to " + Path("missing.tmp"));
  // None of the non-delta actions above called the decoder.
  EXPECT_EQ(decoder.calls, 0);

  std::string log = ReadFile(Path("patch.log"));
  EXPECT_NE(log.find("Cannot remove file " + Path("gone.dll") + "\n"), std::string::npos);
  EXPECT_NE(log.find("Unknown patch extension: \".zip\"\n"), std::string::npos);
}

}  // namespace
