// The package file list and the table of appended volumes: round trips,
// the byte layout, and damaged input that must yield nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "El/Install/PackageLayout.h"
#include "ProgramImages.h"
#include "TempFolder.h"

using PackageLayout::AppendedVolume;
using PackageLayout::FileEntry;

namespace {

// A 32-bit little-endian count, then per entry a zero-terminated name, a 32-bit little-endian size
// and one volume byte. The first 20 bytes are the count 3 (4 bytes), "data\\a.pak" with its zero
// (11), 0x01020304 stored as 04 03 02 01 (4) and volume 1 (1).
TEST(PackageFileList, RoundTripsAndHasTheDocumentedBytes) {
  std::vector<FileEntry> entries = {{"data\\a.pak", 0x01020304, 1}, {"readme.txt", 7, 255}, {"SETUP.DAT", 0, 0}};
  std::string bytes = PackageLayout::FileListBytes(entries);
  EXPECT_EQ(std::string("\3\0\0\0data\\a.pak\0\4\3\2\1\1", 20), bytes.substr(0, 20));
  std::vector<FileEntry> back;
  ASSERT_TRUE(PackageLayout::ParseFileList(bytes.data(), bytes.size(), &back));
  ASSERT_EQ(3u, back.size());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].name, back[i].name);
    EXPECT_EQ(entries[i].size, back[i].size);
    EXPECT_EQ(entries[i].volume, back[i].volume);
  }
}

TEST(PackageFileList, DamagedListsAreRefused) {
  // 18 bytes in all: a 4-byte count, then 7 bytes per entry ("a", its zero, 4 size bytes, 1 volume
  // byte).
  const std::string good = PackageLayout::FileListBytes({{"a", 1, 1}, {"b", 2, 2}});
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"count cut", good.substr(0, 3)},
      {"cut inside a name", good.substr(0, 5)},
      {"cut inside a size", good.substr(0, 8)},
      {"cut before the last volume byte", good.substr(0, good.size() - 1)},
      {"bytes behind the last entry", good + "x"},
      {"a count no data can hold", std::string("\xff\xff\xff\x7f", 4) + good.substr(4)},
  };
  for (const auto& c : cases) {
    std::vector<FileEntry> out;
    EXPECT_FALSE(PackageLayout::ParseFileList(c.bytes.data(), c.bytes.size(), &out)) << c.name;
  }
  std::vector<FileEntry> none;
  // A count of zero with nothing behind it is a valid empty list.
  EXPECT_TRUE(PackageLayout::ParseFileList("\0\0\0\0", 4, &none));
  EXPECT_TRUE(none.empty());
}

class VolumeTableTest : public TempFolderTest {};

TEST_F(VolumeTableTest, VolumesAreFoundFromTheTrailerAtTheEnd) {
  // One volume of size S: trailer length 13, the volume at file size - 17 - S.
  std::string program(100, 'p'), bank(40, 'b');
  WriteFile(Path("one"), program + bank + PackageLayout::VolumeTrailer({40}));
  std::vector<AppendedVolume> one = PackageLayout::ReadVolumeTable(Path("one").c_str());
  ASSERT_EQ(1u, one.size());
  // The file is 100 + 40 + 17 = 157 bytes, so the volume starts at 157 - 17 - 40 = 100.
  EXPECT_EQ(100u + 40 + 17 - 17 - 40, one[0].start);
  EXPECT_EQ(40u, one[0].size);
  EXPECT_EQ(13u, PackageLayout::VolumeTrailer({40}).size() - 4);

  // Volumes are laid out in the order given, each starting where the one before it ends: 100, 100
  // + 10 and 110 + 20.
  WriteFile(Path("three"), program + std::string(10, '1') + std::string(20, '2') + std::string(30, '3') +
                               PackageLayout::VolumeTrailer({10, 20, 30}));
  std::vector<AppendedVolume> three = PackageLayout::ReadVolumeTable(Path("three").c_str());
  ASSERT_EQ(3u, three.size());
  EXPECT_EQ(100u, three[0].start);
  EXPECT_EQ(110u, three[1].start);
  EXPECT_EQ(130u, three[2].start);
}

// Signing a Windows program appends its certificate table behind
// everything (on an 8-byte boundary): the trailer is found in front of it.
TEST_F(VolumeTableTest, ASignedProgramKeepsItsTrailerInFrontOfItsCertificates) {
  const std::string bank(43, 'b'), certificates(24, 'c');
  // Padding of 0, 3 and 5 bytes moves the volume to 0x400 + extra and changes how far the file is
  // from the next 8-byte boundary.
  for (size_t extra : {0, 3, 5}) {
    std::string file = program_images::MinimalPe() + std::string(extra, 'x') + bank + PackageLayout::VolumeTrailer({43});
    const uint64_t volumeStart = 0x400 + extra;
    // (8 - size % 8) % 8 adds nothing when the size is already a multiple of 8, and otherwise up
    // to 7 zero bytes.
    file.append((8 - file.size() % 8) % 8, '\0');
    const size_t table = file.size();
    file += certificates;
    // 20 is the size of the COFF file header, and 8 * 4 skips the four 8-byte data-directory
    // entries in front of the certificate table entry, which holds a 4-byte offset followed by a
    // 4-byte size.
    const size_t security = 0x44 + 20 + 112 + 8 * 4;
    program_images::Put(file, security, table, 4);
    program_images::Put(file, security + 4, certificates.size(), 4);
    WriteFile(Path("signed"), file);
    std::vector<AppendedVolume> volumes = PackageLayout::ReadVolumeTable(Path("signed").c_str());
    ASSERT_EQ(1u, volumes.size()) << extra;
    EXPECT_EQ(volumeStart, volumes[0].start) << extra;
    EXPECT_EQ(43u, volumes[0].size);
    // A certificate table that is not the end of the file is no signature.
    WriteFile(Path("signed"), file + "more");
    EXPECT_TRUE(PackageLayout::ReadVolumeTable(Path("signed").c_str()).empty()) << extra;
  }
}

// Two one-byte changes: byte 4 of the magic, and byte 5, which sets the count to 2 while the
// trailer length still fits only one volume.
TEST_F(VolumeTableTest, FilesWithoutAProperTrailerHaveNoVolumes) {
  std::string trailer = PackageLayout::VolumeTrailer({40});
  std::string wrongMagic = trailer;
  wrongMagic[4] = 'x';  // the zero byte of the magic
  std::string wrongCount = trailer;
  wrongCount[5] = 2;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"no trailer", std::string(200, 'p')},
      {"tiny file", "ab"},
      {"magic without its zero byte", std::string(100, 'p') + wrongMagic},
      {"count that disagrees with the length", std::string(100, 'p') + wrongCount},
      {"volume larger than the file", std::string(10, 'p') + trailer},
      {"trailer length beyond the file", std::string("\xff\xff\xff\x0f", 4)},
  };
  for (const auto& c : cases) {
    WriteFile(Path("f"), c.bytes);
    EXPECT_TRUE(PackageLayout::ReadVolumeTable(Path("f").c_str()).empty()) << c.name;
  }
  // A missing file gives an empty table, just as a damaged one does.
  EXPECT_TRUE(PackageLayout::ReadVolumeTable(Path("missing").c_str()).empty());
  // The number is padded to at least two digits, and longer numbers are kept whole.
  EXPECT_EQ("setup01.bin", PackageLayout::VolumeFileName(1));
  EXPECT_EQ("setup127.bin", PackageLayout::VolumeFileName(127));
}

}  // namespace
