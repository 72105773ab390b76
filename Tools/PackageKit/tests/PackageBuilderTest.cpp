// Installer packages built from a game folder and read back by the engine's
// readers: resources, the file list, the appended volumes or volume files,
// the installer data bank with the CRC list, compressed entries, and the
// refusals that leave the output untouched.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Es/Crc32.h"
#include "Es/RString.h"
#include "El/Install/PackageLayout.h"
#include "El/QStream/FileBuffer.h"
#include "El/QStream/QFBank.h"
#include "El/QStream/QIGzStream.h"
#include "Platform/Resource.h"
#include "ProgramImages.h"
#include "TempFolder.h"
#include "Tools/PackageKit/PackageBuilder.h"
#include "Tools/PackageKit/PackageCheck.h"

using PackageKit::PackageBuilder;
using PackageKit::PackageSettings;

namespace {

using program_images::Kind;
using program_images::kKinds;
using program_images::Text;

// "<unreadable>" when Read returns fewer bytes than the size, so a short read cannot pass as a
// shorter match.
std::string BufferText(IFileBuffer* b) {
  if (!b) return "<none>";
  std::string out(size_t(b->GetSize()), '\0');
  return b->Read(out.data(), 0, b->GetSize()) == b->GetSize() ? out : "<unreadable>";
}

// Reads the decompressed stream 4096 bytes at a time until Read returns 0.
std::string Gunzip(const std::string& gz) {
  QIGzStream in(std::make_unique<QIStrStream>(gz.data(), gz.size()));
  std::string out;
  char buf[4096];
  for (QFileSize n; (n = in.Read(buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  return out;
}

// Eight upper-case hex digits, the form the expected setup.crc text uses.
std::string CrcText(const std::string& data) {
  char text[16];
  snprintf(text, sizeof text, "%08X", Crc32(data.data(), data.size()));
  return text;
}

class PackageBuilderTest : public TempFolderTest {
 public:
  // For the table of refusals.
  std::string At(const char* name) const { return Path(name); }
  void Put(const char* name, const std::string& bytes) { WriteFile(Path(name), bytes); }

 protected:
  // The game: three files in two folders, one large enough to split volumes.
  void SetUp() override {
    TempFolderTest::SetUp();
    // Sizes 8, 3000 and 5000 bytes; together 8008, the total the checked-script test expects.
    _game = {{"readme.txt", "read me\n"}, {"data\\a.pak", RandomBytes(3000, 1)}, {"data\\b.pak", WordText(5000, 2)}};
    ASSERT_TRUE(Platform::CreateFolders(Path("game/data").c_str()));
    ASSERT_TRUE(Platform::CreateFolders(Path("extra").c_str()));
    for (const auto& [name, bytes] : _game) {
      std::string path = name;
      // Names use "\" as in the package and get the platform separator for writing.
      for (char& c : path) c = c == '\\' ? Platform::Separator() : c;
      WriteFile(Path(("game/" + path).c_str()), bytes);
    }
    // L:16000 need not match the game, because these settings turn the script check off.
    WriteFile(Path("setup.dat"), "A:Demo\r\nL:16000\r\n");
    WriteFile(Path("Setup.csv"), "LANGUAGE,English\r\n");
    WriteFile(Path("extra/welcome.bmp"), "BM picture");
  }

  PackageSettings Settings(const Kind& kind) {
    WriteFile(Path(kind.name), kind.image());
    PackageSettings s;
    s.program = Path(kind.name);
    s.gameFolder = Path("game");
    s.script = Path("setup.dat");
    s.texts = Path("Setup.csv");
    s.dataFolder = Path("extra");
    // A fixed time with a fixed value is what lets two builds compare byte for byte.
    s.fixedTime = true;
    s.time = 1700000000;
    s.checkScript = false;  // these tests look at the bytes; the checked build has its own
    return s;
  }

  // "" on success, else the error text, or "<no message>" when the build failed without one, so
  // ASSERT_EQ("") catches a silent failure too.
  std::string Build(const PackageSettings& settings, const char* output = "out") {
    PackageBuilder builder(settings);
    std::string error;
    if (!builder.Build(Path(output), &error)) return error.empty() ? "<no message>" : error;
    return "";
  }

  std::vector<std::pair<std::string, std::string>> _game;
};

// Opens the bank of a volume of a package and reads one entry.
std::string VolumeEntry(const std::string& path, uint64_t start, uint64_t size, const std::string& name) {
  QFBank bank;
  bank.SetPlainFileOverrides(false);
  if (!bank.OpenRange(path.c_str(), start, size) || !bank.Load()) return "<no bank>";
  return BufferText(bank.Read(name.c_str()).GetRef());
}

TEST_F(PackageBuilderTest, AppendedVolumesCarryEveryGameFileBehindTheResources) {
  // Every program kind, with the game files stored and gzip-compressed.
  for (const Kind& kind : kKinds) {
    for (bool gzip : {false, true}) {
      SCOPED_TRACE(std::string(kind.name) + (gzip ? " gzip" : " stored"));
      PackageSettings settings = Settings(kind);
      settings.gzip = gzip;
      ASSERT_EQ("", Build(settings));
      const std::string out = Path("out");

      Platform::ResourceModule module;
      ASSERT_TRUE(module.Open(out.c_str(), Platform::ResourceModule::Reader::Portable));
      Platform::ByteRange r;
      ASSERT_TRUE(module.Find("setup.dat", &r));
      EXPECT_EQ("A:Demo\r\nL:16000\r\n", Text(r));
      ASSERT_TRUE(module.Find("SETUP.CSV", &r));
      EXPECT_EQ("LANGUAGE,English\r\n", Text(r));

      ASSERT_TRUE(module.Find(PackageLayout::kFileListResource, &r));
      std::vector<PackageLayout::FileEntry> list;
      ASSERT_TRUE(PackageLayout::ParseFileList(r.data, r.size, &list));
      ASSERT_EQ(3u, list.size());
      // Sorted by name, every one in volume 1.
      const char* suffix = gzip ? ".gz" : "";
      EXPECT_EQ(std::string("data\\a.pak") + suffix, list[0].name);
      EXPECT_EQ(std::string("data\\b.pak") + suffix, list[1].name);
      EXPECT_EQ(std::string("readme.txt") + suffix, list[2].name);

      // No volume size is set, so one volume is appended behind the resources and every listed
      // file must be in it.
      std::vector<PackageLayout::AppendedVolume> volumes = PackageLayout::ReadVolumeTable(out.c_str());
      ASSERT_EQ(1u, volumes.size());
      for (const PackageLayout::FileEntry& e : list) {
        EXPECT_EQ(1, e.volume);
        std::string stored = VolumeEntry(out, volumes[0].start, volumes[0].size, e.name);
        // With gzip the listed size is that of the stored .gz entry.
        EXPECT_EQ(e.size, stored.size());
        std::string plain = e.name.substr(0, e.name.size() - strlen(suffix));
        std::string expected;
        for (const auto& [name, bytes] : _game)
          if (name == plain) expected = bytes;
        // Finds the source by the name without ".gz" and compares the bytes after decompression.
        EXPECT_EQ(expected, gzip ? Gunzip(stored) : stored) << e.name;
      }

      // The installer data bank: the extra files and the CRC list of the game.
      ASSERT_TRUE(module.Find(PackageLayout::kInstallerDataResource, &r));
      QFBank data;
      Ref<IFileBuffer> memory(new FileBufferFromMemory(r.data, r.size));
      ASSERT_TRUE(data.OpenBuffer(memory.GetRef()) && data.Load());
      EXPECT_EQ("BM picture", BufferText(data.Read("welcome.bmp").GetRef()));
      // Sorted like the file list, so the order is _game[1], _game[2], _game[0]. Each line is the
      // name, a space, the CRC of the uncompressed file and CRLF.
      EXPECT_EQ("data\\a.pak " + CrcText(_game[1].second) + "\r\n" + "data\\b.pak " + CrcText(_game[2].second) +
                    "\r\n" + "readme.txt " + CrcText(_game[0].second) + "\r\n",
                BufferText(data.Read("setup.crc").GetRef()));
    }
  }
}

// The game's empty folders and what the list of installed programs shows
// travel as resources of their own; a package without them has neither, as
// packages built before them.
TEST_F(PackageBuilderTest, EmptyFoldersAndTheProductsVersionAndPublisherAreResources) {
  // "data/empty" gets only folders and "music" gets a file, so neither may be listed.
  for (const char* folder : {"saves", "data/empty/deeper", "data/empty/other", "music"})
    ASSERT_TRUE(Platform::CreateFolders(Path((std::string("game/") + folder).c_str()).c_str()));
  WriteFile(Path("game/music/theme.ogg"), "tune");
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    PackageSettings settings = Settings(kind);
    settings.version = "1.02";
    settings.publisher = "Demo Games";
    ASSERT_EQ("", Build(settings));
    Platform::ResourceModule module;
    ASSERT_TRUE(module.Open(Path("out").c_str(), Platform::ResourceModule::Reader::Portable));
    Platform::ByteRange r;
    ASSERT_TRUE(module.Find(PackageLayout::kFolderListResource, &r));
    // Only the deepest of nested empty folders; a folder with a file is none.
    EXPECT_EQ("data\\empty\\deeper\r\ndata\\empty\\other\r\nsaves\r\n", Text(r));
    const std::vector<std::string> folders = {"data\\empty\\deeper", "data\\empty\\other", "saves"};
    EXPECT_EQ(folders, PackageLayout::ParseFolderList(Text(r)));
    ASSERT_TRUE(module.Find(PackageLayout::kProductResource, &r));
    const PackageLayout::ProductInfo product = PackageLayout::ParseProductInfo(Text(r));
    EXPECT_EQ("1.02", product.version);
    EXPECT_EQ("Demo Games", product.publisher);

    settings.version.clear();
    settings.publisher.clear();
    // Children first: "data/empty" can be removed only once it is empty.
    for (const char* folder : {"saves", "data/empty/deeper", "data/empty/other", "data/empty"})
      ASSERT_TRUE(Platform::Files().RemoveFolder(Path((std::string("game/") + folder).c_str()).c_str()));
    ASSERT_EQ("", Build(settings, "plain"));  // Windows keeps "out" open while the module is
    Platform::ResourceModule plain;
    ASSERT_TRUE(plain.Open(Path("plain").c_str(), Platform::ResourceModule::Reader::Portable));
    EXPECT_FALSE(plain.Find(PackageLayout::kFolderListResource, &r));
    EXPECT_FALSE(plain.Find(PackageLayout::kProductResource, &r));
    // Recreated for the next kind; "data/empty" comes back with "deeper".
    for (const char* folder : {"saves", "data/empty/deeper", "data/empty/other"})
      ASSERT_TRUE(Platform::CreateFolders(Path((std::string("game/") + folder).c_str()).c_str()));
  }
  // The value keeps its colon and space, an unknown key is ignored, CRLF is accepted, and a
  // missing version reads as empty.
  const PackageLayout::ProductInfo only = PackageLayout::ParseProductInfo("publisher=A: B\nother=x\r\n");
  EXPECT_EQ("", only.version);
  EXPECT_EQ("A: B", only.publisher);
}

TEST_F(PackageBuilderTest, VolumeFilesStayWithinTheirSizeAndTheProgramHasNoTrailer) {
  PackageSettings settings = Settings(kKinds[1]);
  // Volume files instead of an appended volume, so the program has no volume table.
  settings.volumeSize = 6000;
  ASSERT_EQ("", Build(settings));
  EXPECT_TRUE(PackageLayout::ReadVolumeTable(Path("out").c_str()).empty());
  Platform::ResourceModule module;
  ASSERT_TRUE(module.Open(Path("out").c_str(), Platform::ResourceModule::Reader::Portable));
  Platform::ByteRange r;
  ASSERT_TRUE(module.Find(PackageLayout::kFileListResource, &r));
  std::vector<PackageLayout::FileEntry> list;
  ASSERT_TRUE(PackageLayout::ParseFileList(r.data, r.size, &list));
  ASSERT_EQ(3u, list.size());
  // a.pak (3000) and b.pak (5000) cannot share 6000 bytes; readme joins b.pak.
  EXPECT_EQ(1, list[0].volume);
  EXPECT_EQ(2, list[1].volume);
  EXPECT_EQ(2, list[2].volume);
  for (int v : {1, 2}) {
    Platform::FileInfo info;
    std::string path = Path(PackageLayout::VolumeFileName(v).c_str());
    ASSERT_TRUE(Platform::GetFileInfo(path.c_str(), &info));
    // Each volume file, bank overhead included, stays within 6000 bytes.
    EXPECT_LE(info.size, 6000u);
  }
  // Two volumes are enough: no third file.
  EXPECT_FALSE(Platform::FileExists(Path("setup03.bin").c_str()));
  EXPECT_EQ(_game[0].second, VolumeEntry(Path("setup02.bin"), 0, 0, "readme.txt"));
  EXPECT_EQ(_game[1].second, VolumeEntry(Path("setup01.bin"), 0, 0, "data\\a.pak"));
}

TEST_F(PackageBuilderTest, TheSameInputsGiveTheSameBytes) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    PackageSettings settings = Settings(kind);
    settings.gzip = true;
    ASSERT_EQ("", Build(settings, "first"));
    // Newer file times change nothing when the time is fixed.
    ASSERT_TRUE(Platform::SetModificationTime(Path("game/readme.txt").c_str(), 1800000000));
    ASSERT_TRUE(Platform::SetModificationTime(Path("setup.dat").c_str(), 1800000000));
    ASSERT_EQ("", Build(settings, "second"));
    std::string first = ReadFile(Path("first"));
    EXPECT_GT(first.size(), 3000u);
    // Compared with == so that a mismatch does not print the whole package.
    EXPECT_TRUE(first == ReadFile(Path("second")));
  }
}

// The files are compressed and summed on several threads, each file in its
// own order of completion: the package must not depend on it.
TEST_F(PackageBuilderTest, EveryThreadCountGivesTheSameBytes) {
  ASSERT_TRUE(Platform::CreateFolders(Path("game/many").c_str()));
  for (int i = 0; i < 40; ++i) {
    std::string name = "many/f" + std::to_string(i) + ".dat";
    // Sizes from empty to a few hundred KiB, so the threads finish out of order.
    std::string bytes = i % 3 ? WordText(size_t(i * i * 97 % 300000), i) : RandomBytes(size_t(i * 5000), i);
    WriteFile(Path(("game/" + name).c_str()), bytes);
    _game.push_back({"many\\f" + std::to_string(i) + ".dat", bytes});
  }
  for (bool gzip : {false, true}) {
    SCOPED_TRACE(gzip ? "gzip" : "stored");
    PackageSettings settings = Settings(kKinds[1]);
    settings.gzip = gzip;
    std::string reference;
    // One thread gives the reference; 2, 8 and 0 (the default) must equal it.
    for (unsigned threads : {1u, 2u, 8u, 0u}) {
      SCOPED_TRACE(threads);
      settings.threads = threads;
      PackageBuilder builder(settings);
      std::string error;
      ASSERT_TRUE(builder.Build(Path("out"), &error)) << error;
      std::string bytes = ReadFile(Path("out"));
      if (reference.empty()) {
        reference = bytes;
        std::vector<PackageLayout::AppendedVolume> volumes = PackageLayout::ReadVolumeTable(Path("out").c_str());
        ASSERT_EQ(1u, volumes.size());
        ASSERT_EQ(_game.size(), builder.Files().size());
        for (const auto& [name, content] : _game) {
          SCOPED_TRACE(name);
          std::string lower = name;
          for (char& c : lower) c = ToLowerAscii(c);
          std::string entry = VolumeEntry(Path("out"), volumes[0].start, volumes[0].size, lower + (gzip ? ".gz" : ""));
          EXPECT_TRUE(content == (gzip ? Gunzip(entry) : entry));
        }
        // The CRC recorded for each file must be that of its source, whichever thread computed it.
        for (const auto& f : builder.Files()) {
          std::string content = ReadFile(f.source);
          EXPECT_EQ(Crc32(content.data(), content.size()), f.crc) << f.name;
        }
      } else {
        EXPECT_TRUE(reference == bytes);
      }
    }
  }
}

// The uninstaller joins the three game files: Files() has it first under its own file name, and
// the volume holds it.
TEST_F(PackageBuilderTest, TheUninstallerBecomesAGameFileUnderItsOwnName) {
  PackageSettings settings = Settings(kKinds[0]);
  WriteFile(Path("Uninstall.exe"), "uninstaller");
  settings.uninstaller = Path("Uninstall.exe");
  PackageBuilder builder(settings);
  std::string error;
  ASSERT_TRUE(builder.Build(Path("out"), &error)) << error;
  ASSERT_EQ(4u, builder.Files().size());
  EXPECT_EQ("Uninstall.exe", builder.Files()[0].name);
  std::vector<PackageLayout::AppendedVolume> volumes = PackageLayout::ReadVolumeTable(Path("out").c_str());
  ASSERT_EQ(1u, volumes.size());
  EXPECT_EQ("uninstaller", VolumeEntry(Path("out"), volumes[0].start, volumes[0].size, "uninstall.exe"));
}

TEST_F(PackageBuilderTest, NamesTheCrcListCannotHoldAreLeftOutWithAWarning) {
  PackageSettings settings = Settings(kKinds[1]);
  // "Big File.pak" has a space, which a "name CRC" line cannot tell apart, while "Big" is an
  // ordinary name.
  WriteFile(Path("game/Big File.pak"), "big");
  WriteFile(Path("game/Big"), "other");
  PackageBuilder builder(settings);
  std::string error;
  ASSERT_TRUE(builder.Build(Path("out"), &error)) << error;
  // The spaced file stays a game file (five in all); only its CRC line is left out, with one
  // warning that names it.
  EXPECT_EQ(5u, builder.Files().size());
  ASSERT_EQ(1u, builder.Warnings().size());
  EXPECT_NE(std::string::npos, builder.Warnings()[0].find("Big File.pak"));
  const std::string list = PackageBuilder::CrcListText(builder.Files());
  EXPECT_EQ(std::string::npos, list.find("File.pak"));
  EXPECT_NE(std::string::npos, list.find("Big " + CrcText("other") + "\r\n"));
}

// Each case gets a fresh fixture and one change; the build must fail with a message containing the
// case's text, keep the earlier "out", and write no volume file.
TEST_F(PackageBuilderTest, RefusalsNameTheCauseAndLeaveTheOutputAlone) {
  struct Case {
    const char* name;
    void (*prepare)(PackageBuilderTest& t, PackageSettings& s);
    const char* message;
  };
  // The volume case fails because b.pak's 5000 bytes exceed 4000. Setup.crc and ReadMe.txt clash
  // with setup.crc and readme.txt although their case differs.
  const Case cases[] = {
      {"no script", [](PackageBuilderTest& t, PackageSettings& s) { s.script = t.At("none.dat"); }, "none.dat"},
      {"game folder is a file", [](PackageBuilderTest& t, PackageSettings& s) { s.gameFolder = t.At("setup.dat"); },
       "Not a directory"},
      {"a file larger than a volume",
       [](PackageBuilderTest&, PackageSettings& s) { s.volumeSize = 4000; }, "do not fit into a volume"},
      {"a CRC list of its own",
       [](PackageBuilderTest& t, PackageSettings&) { t.Put("extra/Setup.crc", "x"); }, "setup.crc"},
      {"uninstaller named like a game file",
       [](PackageBuilderTest& t, PackageSettings& s) {
         t.Put("ReadMe.txt", "x");
         s.uninstaller = t.At("ReadMe.txt");
       },
       "named like the uninstaller"},
      {"not a program",
       [](PackageBuilderTest& t, PackageSettings& s) { s.program = t.At("setup.dat"); }, "not a Windows (PE) or Linux"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds the temp folder and game, so that files one case adds do not reach the next.
    TearDown();
    SetUp();
    PackageSettings settings = Settings(kKinds[1]);
    c.prepare(*this, settings);
    WriteFile(Path("out"), "earlier");
    std::string error = Build(settings);
    EXPECT_NE(std::string::npos, error.find(c.message)) << error;
    EXPECT_EQ("earlier", ReadFile(Path("out")));
    EXPECT_FALSE(Platform::FileExists(Path("setup01.bin").c_str()));
  }
}

TEST_F(PackageBuilderTest, TheScriptIsCheckedFirstAndGetsItsTotalSize) {
  for (bool gzip : {false, true}) {
    SCOPED_TRACE(gzip ? "gzip" : "stored");
    PackageSettings settings = Settings(kKinds[1]);
    settings.checkScript = true;
    settings.gzip = gzip;
    const std::string gz = gzip ? ".gz" : "";
    // A source the package does not have: nothing is written.
    WriteFile(Path("setup.dat"), "A:Demo\nD:data\\:data\\\nF:readme.text:readme.txt\n");
    WriteFile(Path("out"), "earlier");
    {
      PackageBuilder builder(settings);
      std::string error;
      EXPECT_FALSE(builder.Build(Path("out"), &error));
      EXPECT_NE(std::string::npos, error.find("the setup script has errors")) << error;
      std::string shown;
      for (const PackageKit::CheckProblem& p : builder.Problems()) shown += PackageKit::FormatProblem("setup.dat", p) + "\n";
      ASSERT_EQ(1u, builder.Problems().size()) << shown;
      EXPECT_EQ(3, builder.Problems()[0].line);
      EXPECT_EQ("earlier", ReadFile(Path("out")));
    }
    // Without an L line the package's script gets the total it copies.
    WriteFile(Path("setup.dat"), "A:Demo\nD:data\\:data\\\nF:readme.txt" + gz + ":readme.txt\n");
    PackageBuilder builder(settings);
    std::string error;
    ASSERT_TRUE(builder.Build(Path("out"), &error)) << error;
    EXPECT_TRUE(builder.Problems().empty());
    EXPECT_TRUE(builder.TotalSizeAdded());
    // 8008 = 3000 + 5000 for the D line's data folder plus 8 for readme.txt: the installed sizes,
    // also with gzip.
    EXPECT_EQ(8008u, builder.ScriptTotalSize());
    ASSERT_EQ(1u, builder.VolumeSizes().size());
    Platform::ResourceModule module;
    ASSERT_TRUE(module.Open(Path("out").c_str(), Platform::ResourceModule::Reader::Portable));
    Platform::ByteRange r;
    ASSERT_TRUE(module.Find("setup.dat", &r));
    // The L line follows the script's LF lines and ends with CRLF.
    EXPECT_EQ("A:Demo\nD:data\\:data\\\nF:readme.txt" + gz + ":readme.txt\nL:8008\r\n", Text(r));
    // Closed before CheckPackage opens the same file.
    module.Close();
    // The built package checks out: its L is what it copies, also where
    // the bank holds compressed files.
    PackageKit::ScriptCheckResult checked;
    ASSERT_TRUE(PackageKit::CheckPackage(Path("out"), &checked, &error)) << error;
    for (const PackageKit::CheckProblem& p : checked.problems) ADD_FAILURE() << PackageKit::FormatProblem("setup.dat", p);
    EXPECT_EQ(8008u, checked.copiedBytes);
    EXPECT_TRUE(checked.hasTotalSize);
  }
}

}  // namespace
