// The CRC of a whole file: the value of its bytes, or a failure that says so.
#include <gtest/gtest.h>

#include <string>

#include "Es/Crc32.h"
#include "Es/PageBuffer.h"
#include "tests/support/FileFaults.h"
#include "tests/support/TempFolder.h"

namespace {

class FileCrc32Test : public TempFolderTest {};

TEST_F(FileCrc32Test, ValueOfTheWholeFile) {
  // Sizes around the 256 KiB block: empty, one byte, exactly one block, a block and a bit.
  const size_t sizes[] = {0, 1, 262144, 262145, 700001};
  PageBuffer shared;
  for (size_t size : sizes) {
    const std::string bytes = RandomBytes(size, uint32_t(size));
    const std::string path = Path("f.bin");
    WriteFile(path, bytes);
    uint32_t crc = 1;
    EXPECT_TRUE(ReadFileCrc32(path.c_str(), &crc)) << size;
    EXPECT_EQ(crc, Crc32(bytes.data(), bytes.size())) << size;
    // A caller's buffer, of any size and reused, gives the same value.
    if (size == 1) shared.Resize(4096);
    crc = 1;
    EXPECT_TRUE(ReadFileCrc32(path.c_str(), &crc, &shared)) << size;
    EXPECT_EQ(crc, Crc32(bytes.data(), bytes.size())) << size;
  }
}

TEST_F(FileCrc32Test, MissingFileFails) {
  uint32_t crc = 1;
  EXPECT_FALSE(ReadFileCrc32(Path("none").c_str(), &crc));
  EXPECT_EQ(crc, 0u);
  EXPECT_TRUE(Platform::LastError() == Platform::ErrFileNotFound || Platform::LastError() == Platform::ErrPathNotFound);
}

// A read that fails part way is a failure with the system's reason, never a
// CRC of the part that was read passed off as the file's, whether the fault
// stays or passes.
TEST_F(FileCrc32Test, EveryFileFaultIsReported) {
  const std::string bytes = RandomBytes(600000, 7);
  const std::string path = Path("f.bin");
  WriteFile(path, bytes);
  const uint32_t expected = Crc32(bytes.data(), bytes.size());
  for (bool persistent : {true, false}) {
    bool ok = false;
    uint32_t crc = 0, error = 0;
    faults::SweepFileFaults([] {},
                            [&] {
                              ok = ReadFileCrc32(path.c_str(), &crc);
                              error = Platform::LastError();
                            },
                            [&](bool injected) {
                              if (ok) {
                                EXPECT_EQ(crc, expected);
                              } else {
                                EXPECT_TRUE(injected);
                                EXPECT_EQ(error, Platform::ErrDiskFull);
                              }
                            },
                            persistent);
  }
}

}  // namespace
