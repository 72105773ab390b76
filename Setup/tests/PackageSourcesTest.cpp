// Package sources: the volume trailer, the file list, the volume folder
// search, and installing from appended volumes, volume files and resources.
#include "SetupFixture.h"

#include <zlib.h>

#include "Deflate.h"
#include "Es/Crc32.h"
#include "Platform/ResourceName.h"
#include "MemoryBank.h"
#include "ProgramImages.h"
#include "TempFolder.h"
#include "Tools/PackageKit/BankWriter.h"
#include "Tools/PackageKit/ResourceWriter.h"

namespace {

// Four bytes, least significant first; for example 0x01020304 gives "\x04\x03\x02\x01".
std::string U32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// "BANK" and a NUL byte, the volume count, each volume's size, then the trailer's own length as
// the last four bytes. Two volumes give 17 bytes and then the length, 21 in all.
std::string Trailer(const std::vector<size_t>& sizes) {
  std::string t = std::string("BANK", 5) + U32(uint32_t(sizes.size()));
  for (size_t s : sizes) t += U32(uint32_t(s));
  return t + U32(uint32_t(t.size()));
}

// A count, then for each entry its name, a NUL, a size of 7 and one byte for the volume. Volume 0
// is read from a resource.
std::string FileList(const std::vector<std::pair<std::string, int>>& entries) {
  std::string list = U32(uint32_t(entries.size()));
  for (const auto& [name, volume] : entries) list += name + std::string(1, '\0') + U32(7) + char(volume);
  return list;
}

// Builds a bank in memory with BankWriter and fails the test on any writer error.
std::string Bank(const std::vector<std::pair<std::string, std::string>>& entries) {
  PackageKit::BankWriter writer;
  for (const auto& [name, data] : entries) writer.AddData(name, data, 0);
  std::vector<unsigned char> bytes;
  std::string error;
  EXPECT_TRUE(writer.WriteToMemory(&bytes, &error)) << error;
  return std::string(bytes.begin(), bytes.end());
}

std::string Gzip(const std::string& data) { return GzipMember(data, nullptr, nullptr, nullptr, false, 9); }

}  // namespace

TEST_F(SetupTest, TrailerGivesTheVolumesFromTheEnd) {
  const std::string path = Src("package.exe");
  // The volumes follow 100 bytes of program: 40 bytes at 100, then 7 bytes at 140.
  Write(path, std::string(100, 'P') + std::string(40, '1') + std::string(7, '2') + Trailer({40, 7}));
  std::vector<VolumeRange> volumes = ReadVolumeTrailer(path);
  ASSERT_EQ(2u, volumes.size());
  EXPECT_EQ(100u, volumes[0].start);
  EXPECT_EQ(40u, volumes[0].size);
  EXPECT_EQ(140u, volumes[1].start);
  // One volume: the trailer of 13 bytes, the volume at file size - 17 - S.
  Write(path, std::string(50, 'P') + std::string(9, 'v') + Trailer({9}));
  volumes = ReadVolumeTrailer(path);
  ASSERT_EQ(1u, volumes.size());
  EXPECT_EQ(50u, volumes[0].start);

  // With sizes of 90, the volume would start at 31 - 17 - 90, which is before the file's start.
  const std::string damaged[] = {
      std::string(60, 'P'),                                     // no trailer
      std::string(50, 'P') + "BANK" + std::string(5, 'x'),      // magic without zero
      std::string(5, 'P') + std::string(9, 'v') + Trailer({90}),  // sizes reach past the start
      "ab",                                                     // shorter than a length
  };
  for (const std::string& bytes : damaged) {
    Write(path, bytes);
    EXPECT_TRUE(ReadVolumeTrailer(path).empty()) << bytes.size();
  }
}

TEST_F(SetupTest, FileListEntriesAndACutList) {
  // 255 is the largest volume byte; volume 0 is the resource.
  const std::string bytes = FileList({{"data\\a.pak", 1}, {"readme.txt", 255}, {"res.bin", 0}});
  std::vector<PackageFile> files;
  ASSERT_TRUE(ParsePackageFileList({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, &files));
  ASSERT_EQ(3u, files.size());
  EXPECT_EQ("data\\a.pak", files[0].name);
  EXPECT_EQ(7u, files[0].size);
  EXPECT_EQ(255, files[1].volume);
  // One byte short, the last entry has no volume byte. The parse fails, but the two entries read
  // before it stay in files.
  EXPECT_FALSE(ParsePackageFileList({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size() - 1}, &files));
  EXPECT_EQ(2u, files.size());
}

TEST_F(SetupTest, VolumeFolderIsTheSourceElseTheModulesFolder) {
  PackageSources sources;
  sources.SetResourceModulePath(_dir + "/pkg/Setup.exe");
  std::string folder;
  // There is no setup01.bin beside the source or beside the module.
  EXPECT_FALSE(sources.FindVolumeDirectory(Src(""), &folder));
  Write(_dir + "/pkg/setup01.bin", "x");
  ASSERT_TRUE(sources.FindVolumeDirectory(Src(""), &folder));
  // Found beside the module, so its folder is used.
  EXPECT_EQ(_dir + "/pkg/", folder);
  Write(Src("setup01.bin"), "x");
  ASSERT_TRUE(sources.FindVolumeDirectory(Src(""), &folder));
  // Once the source holds setup01.bin too, the source folder wins.
  EXPECT_EQ(Src(""), folder);
  // The number has at least two digits, zero padded, and grows beyond two as needed.
  EXPECT_EQ("setup07.bin", VolumeFileName(7));
  EXPECT_EQ("setup123.bin", VolumeFileName(123));
}

TEST_F(SetupTest, InstallerDataFolderNameReplacesColons) {
  // The colon becomes a blank and " - Installer" is added, all under the temporary folder.
  EXPECT_EQ(Platform::TempFolder() + "A B - Installer", InstallerDataFolder("A:B"));
}

// A package program (ELF or PE) with resources and appended volumes.
class PackageTest : public SetupTest {
 protected:
  void MakePackage(bool pe, const std::vector<std::pair<std::string, std::string>>& resources,
                   const std::vector<std::string>& volumes) {
    _setup.reset();  // Windows keeps a module's file open while it is loaded
    // A minimal program image, so the resource writer has a real ELF or PE to add to.
    const std::string image = pe ? program_images::MinimalPe() : program_images::MinimalElf();
    _module = _dir + "/pkg/package.exe";
    Write(_module, image);
    PackageKit::ResourceWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(_module, &error)) << error;
    for (const auto& [name, data] : resources) ASSERT_TRUE(writer.AddData(name, data, &error)) << error;
    ASSERT_TRUE(writer.Write(_module, &error)) << error;
    if (volumes.empty()) return;
    // Volumes are appended after the resources are written, so the trailer stays at the very end
    // of the file.
    std::string bytes = Read(_module);
    std::vector<size_t> sizes;
    for (const std::string& v : volumes) {
      bytes += v;
      sizes.push_back(v.size());
    }
    Write(_module, bytes + Trailer(sizes));
  }
  // A new object reads the package that was just made, with source and volume folder both set to
  // the source folder.
  void UsePackage() {
    _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
    _setup->sourceDirectory = Src("");
    _setup->volumeDirectory = Src("");
    _setup->sources.SetResourceModulePath(_module);
    _setup->destinationDirectory = _dir + "/dest";
  }
  std::string _module;
};

TEST_F(PackageTest, InstallsFromAppendedVolumesResourcesAndGzipEntries) {
  // Runs the same package once as ELF and once as PE.
  for (bool pe : {false, true}) {
    const std::string text = WordText(300000, 3);
    const std::string script = "L:1\r\nF:data\\a.pak:Data\\a.pak\r\nF:docs\\r.txt.gz:readme.txt\r\nF:res.bin:res.bin\r\n"
                               "D:extra:More\r\n";
    MakePackage(pe,
                {{"SETUP.DAT", script},
                 {"SETUP_FILE_LIST", FileList({{"data\\a.pak", 2}, {"docs\\r.txt.gz", 1}, {"res.bin", 0},
                                               {"extra\\one.txt", 1}, {"extra\\sub\\two.txt.gz", 2}})},
                 {"RES.BIN", "from a resource"}},
                {Bank({{"docs\\r.txt.gz", Gzip("read me\n")}, {"extra\\one.txt", "1"}}),
                 Bank({{"data\\a.pak", text}, {"extra\\sub\\two.txt.gz", Gzip("2")}})});
    UsePackage();
    ASSERT_TRUE(_setup->ReadSetupScript());
    ASSERT_TRUE(_setup->InterpretSetupScript());
    EXPECT_EQ(20, RunCopy()) << (_frontEnd.messages.empty() ? "" : _frontEnd.messages.back());
    EXPECT_EQ(ResultOk, _setup->result);
    EXPECT_TRUE(Read(Dest("Data/a.pak")) == text);
    EXPECT_EQ("read me\n", Read(Dest("readme.txt")));
    EXPECT_EQ("from a resource", Read(Dest("res.bin")));
    EXPECT_EQ("1", Read(Dest("More/one.txt")));
    EXPECT_EQ("2", Read(Dest("More/sub/two.txt")));
    // Counts written bytes after unpacking: the text, "read me\n" (8), "from a resource" (15), and
    // "1" and "2" (2).
    EXPECT_EQ(text.size() + 8 + 15 + 2, _setup->CopyProgress().copiedBytes);
    // The destination is cleared so the PE round starts empty.
    Platform::RemoveTree((_dir + "/dest").c_str());
  }
}

TEST_F(PackageTest, VolumeFilesBesideTheProgramAreFoundThroughItsFolder) {
  MakePackage(false, {{"SETUP.DAT", "L:1\r\nF:a.txt:a.txt\r\nF:b.txt:b.txt\r\n"},
                      {"SETUP_FILE_LIST", FileList({{"a.txt", 1}, {"b.txt", 2}})}},
              {});
  Write(_dir + "/pkg/setup01.bin", Bank({{"a.txt", "A"}}));
  Write(_dir + "/pkg/setup02.bin", Bank({{"b.txt", "B"}}));
  UsePackage();
  ASSERT_TRUE(_setup->ReadSetupScript());
  ASSERT_TRUE(_setup->InterpretSetupScript());
  EXPECT_EQ(20, RunCopy());
  EXPECT_EQ(ResultOk, _setup->result);
  EXPECT_EQ("A", Read(Dest("a.txt")));
  EXPECT_EQ("B", Read(Dest("b.txt")));
}

TEST_F(PackageTest, MissingVolumesAndEntriesFailWithTheirMessages) {
  LoadTexts("SETUP_STR_BIN_FILE_NOT_FOUND,no volumes\nSETUP_STR_ERR_FILE_READ,cannot read %1\n");
  // A file list that needs volume 1, but there are no volumes anywhere, gives the no-volumes
  // message.
  MakePackage(false, {{"SETUP.DAT", "L:1\r\nF:a.txt:a.txt\r\n"}, {"SETUP_FILE_LIST", FileList({{"a.txt", 1}})}}, {});
  UsePackage();
  ASSERT_TRUE(_setup->ReadSetupScript() && _setup->InterpretSetupScript());
  EXPECT_EQ(100, RunCopy());
  EXPECT_EQ(ResultError, _setup->result);
  EXPECT_EQ("no volumes", _frontEnd.messages.at(0));

  _frontEnd.messages.clear();
  // The volume exists but does not hold a.txt, so the read fails with the source path and nothing
  // is written.
  MakePackage(false, {{"SETUP.DAT", "L:1\r\nF:a.txt:a.txt\r\n"}, {"SETUP_FILE_LIST", FileList({{"a.txt", 1}})}},
              {Bank({{"other.txt", "x"}})});
  UsePackage();
  ASSERT_TRUE(_setup->ReadSetupScript() && _setup->InterpretSetupScript());
  EXPECT_EQ(100, RunCopy());
  EXPECT_EQ("cannot read " + Platform::DisplayPath(Src("a.txt")), _frontEnd.messages.at(0));
  EXPECT_EQ("<missing>", Read(Dest("a.txt")));
}

TEST_F(PackageTest, InstallerDataIsUnpackedSafelyAndReadAsPackageText) {
  const std::string bank = MemoryBankBytes({{"setup.crc", "a.txt 0\r\n"}, {"license.txt", "terms"},
                                               {"..\\escape.txt", "no"}});
  MakePackage(false, {{"SETUP_3RD_PARTY_AND_DATA", bank}, {"INFO.TXT", "info"}}, {});
  UsePackage();
  // The colon shows how the data folder name is made from the product name.
  _setup->productName = "Demo:Game";
  _setup->ExtractInstallerData();
  const std::string folder = _setup->InstallerDataFolder();
  EXPECT_EQ("terms", Read(folder + "/license.txt"));
  EXPECT_EQ("<missing>", Read(Platform::TempFolder() + "escape.txt"));
  // An unpacked file is read first. info.txt comes from the INFO.TXT resource, and a missing text
  // gives an empty string.
  EXPECT_EQ("terms", _setup->ReadPackageText("license.txt"));
  EXPECT_EQ("info", _setup->ReadPackageText("info.txt"));
  EXPECT_EQ("", _setup->ReadPackageText("none.txt"));
  Platform::RemoveTree(folder.c_str());
}

TEST_F(PackageTest, StoredEntriesAreCheckedAgainstTheirCrc) {
  LoadTexts("SETUP_STR_ERR_FILE_CRC,damaged: %1\n");
  // Three blocks and five bytes, so the stored entry is checked across several blocks.
  const std::string a = RandomBytes(3 * kCopyBlock + 5, 7);
  char good[16];
  snprintf(good, sizeof good, "%08X", Crc32(a.data(), a.size()));
  MakePackage(false, {{"SETUP.DAT", "L:1\r\nF:a.bin:a.bin\r\nF:b.bin:b.bin\r\n"},
                      {"SETUP_FILE_LIST", FileList({{"a.bin", 1}, {"b.bin", 1}})}},
              {Bank({{"a.bin", a}, {"b.bin", "bee"}})});
  // a.bin lists its true CRC and b.bin lists a wrong one.
  Write(Src("setup.crc"), std::string("a.bin ") + good + "\r\nb.bin 0BADC0DE\r\n");
  UsePackage();
  ASSERT_TRUE(_setup->ReadSetupScript() && _setup->InterpretSetupScript());
  EXPECT_EQ(100, RunCopy());
  EXPECT_TRUE(Read(Dest("a.bin")) == a);
  EXPECT_EQ("damaged: " + Platform::DisplayPath(_dir + "/dest\\b.bin"), _frontEnd.messages.at(0));
  // Only a.bin's bytes count; b.bin's bytes are taken back when its check fails.
  EXPECT_EQ(a.size(), _setup->CopyProgress().copiedBytes);  // the damaged file's bytes taken back
}

TEST_F(PackageTest, AnEntryThatClimbsOutMakesThePackageDamagedAndIsRolledBack) {
  LoadTexts("SETUP_STR_ERR_FILE_CRC,damaged: %1\nSETUP_STR_RESULT_ERROR,failed\n");
  // The name climbs three levels above the data folder.
  const char kBad[] = "data\\..\\..\\..\\e.txt";
  MakePackage(false,
              {{"SETUP.DAT", "L:1\r\nU:D:Uninstall.exe:Demo:Demo\r\nD:data:Data\r\n"},
               {"SETUP_FILE_LIST", FileList({{"data\\good.txt", 1}, {kBad, 0}})},
               {"DATA\\..\\..\\..\\E.TXT", "escaped"}},
              {Bank({{"data\\good.txt", "good"}})});
  UsePackage();
  // Three levels up from the destination is still the test's own folder.
  _setup->destinationDirectory = _dir + "/a/b/dest";
  ASSERT_TRUE(_setup->ReadSetupScript() && _setup->InterpretSetupScript());
  EXPECT_EQ(100, RunCopy());
  EXPECT_EQ(ResultError, _setup->result);
  ASSERT_EQ(1u, _frontEnd.messages.size());
  // The message shows the package's entry name, not a destination path.
  EXPECT_EQ(std::string("damaged: ") + Platform::DisplayPath(kBad), _frontEnd.messages[0]);
  EXPECT_EQ("<missing>", Read(_dir + "/a/e.txt"));
  // The good file was copied before the bad entry stopped the run.
  EXPECT_EQ("good", Read(_dir + "/a/b/dest/Data/good.txt"));
  _setup->currentStep = 100;
  EXPECT_FALSE(_setup->AdvanceSetup());
  EXPECT_EQ("<missing>", Read(_dir + "/a/b/dest/Data/good.txt"));
  EXPECT_EQ("<missing>", Read(_dir + "/a/e.txt"));
  // A failed run ends with exit code 3.
  EXPECT_EQ(3, ExitCodeOfResult(_setup->result));
}

// More files than one copy worker takes at a time, from one bank: every
// file lands once in the log; a damaged file in the middle stops the copy
// there, leaves the files after it alone, and the rollback removes every
// file and folder the run made.
TEST_F(PackageTest, ManyFilesAreCopiedInTurnAndADamagedOneStopsThemAll) {
  LoadTexts("SETUP_STR_ERR_FILE_CRC,damaged: %1\n");
  // Enough files for three batches, with the damaged file in the second batch.
  const int count = int(kCopyBatchFiles) * 2 + 17, damaged = int(kCopyBatchFiles) + 40;
  for (bool damage : {false, true}) {
    std::vector<std::pair<std::string, int>> list;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string crcs;
    for (int i = 0; i < count; ++i) {
      // Files are grouped a hundred to a Set folder, so many files share each folder.
      const std::string name = "data\\Set" + std::to_string(i / 100) + "\\File" + std::to_string(i) + ".Dat";
      const std::string bytes = "file " + std::to_string(i);
      list.emplace_back(name, 1);
      entries.emplace_back(name, bytes);
      char line[64];
      // Only the damaged file gets a CRC that cannot match.
      snprintf(line, sizeof line, " %08X\r\n", damage && i == damaged ? 0x0BADC0DEu : Crc32(bytes.data(), bytes.size()));
      crcs += name + line;
    }
    MakePackage(false, {{"SETUP.DAT", "L:1\r\nU:D:Uninstall.exe:Demo:Demo Game\r\nD:data:Game\r\n"},
                        {"SETUP_FILE_LIST", FileList(list)}},
                {Bank(entries)});
    Write(Src("setup.crc"), crcs);
    UsePackage();
    ASSERT_TRUE(_setup->ReadSetupScript() && _setup->InterpretSetupScript());
    if (!damage) {
      EXPECT_EQ(20, RunCopy()) << (_frontEnd.messages.empty() ? "" : _frontEnd.messages.back());
      for (int i = 0; i < count; i += 37)
        EXPECT_EQ("file " + std::to_string(i),
                  Read(Dest("Game/Set" + std::to_string(i / 100) + "/File" + std::to_string(i) + ".Dat")));
      const std::vector<std::string>& records = _setup->logs.at(0).records;
      EXPECT_EQ(count, std::count_if(records.begin(), records.end(), [](const std::string& r) { return r[0] == 'F'; }));
      // A folder shared by many files is recorded once.
      EXPECT_EQ(1, std::count(records.begin(), records.end(), "D:" + _dir + "/dest\\Game\\Set3"));
      Platform::RemoveTree((_dir + "/dest").c_str());
      continue;
    }
    EXPECT_EQ(100, RunCopy());
    EXPECT_EQ(ResultError, _setup->result);
    const std::string at = "Game/Set" + std::to_string(damaged / 100) + "/File";
    EXPECT_EQ("damaged: " + Platform::DisplayPath(_dir + "/dest\\Game\\Set" + std::to_string(damaged / 100) +
                                                  "\\File" + std::to_string(damaged) + ".Dat"),
              _frontEnd.messages.at(0));
    // The file before the damaged one was copied; the file after it was not.
    EXPECT_EQ("file " + std::to_string(damaged - 1), Read(Dest(at + std::to_string(damaged - 1) + ".Dat")));
    EXPECT_EQ("<missing>", Read(Dest(at + std::to_string(damaged + 1) + ".Dat")));
    _setup->Rollback();
    // The run made the destination, so the rollback removes all of it.
    EXPECT_FALSE(Platform::FolderExists(Dest("").c_str()));
  }
}
