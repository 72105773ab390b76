// Whole file tasks under an I/O fault at every step: nothing lost, nothing
// half written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileFaults.h"
#include "Platform/File.h"
#include "TempFolder.h"

namespace {

class FileFaultTest : public TempFolderTest {
 protected:
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    EXPECT_TRUE(Platform::ListFolder(_dir.c_str(), &names));
    return names;
  }
};

// The target holds the old bytes or the new ones, never a mix; a failure is
// reported; with a passing fault nothing is left behind.
TEST_F(FileFaultTest, AtomicWritesAtEveryFault) {
  const std::string target = Path("settings.cfg");
  const std::string oldBytes = "old contents";
  const std::string newBytes = RandomBytes(100000, 1);
  for (bool persistent : {true, false}) {
    for (bool readOnly : {false, true}) {
      bool ok = false;
      int64_t runs = faults::SweepFileFaults(
          [&] {
            Platform::RemoveTree(_dir.c_str());
            ASSERT_TRUE(Platform::CreateFolders(_dir.c_str()));
            WriteFile(target, oldBytes);
            if (readOnly) {
              ASSERT_TRUE(Platform::Files().SetReadOnly(target.c_str(), true));
            }
          },
          [&] { ok = Platform::WriteFileAtomic(target.c_str(), newBytes.data(), newBytes.size()); },
          [&](bool injected) {
            std::string now = ReadFile(target);
            EXPECT_EQ(now, ok ? newBytes : oldBytes) << (ok ? "reported done" : "reported failed");
            if (!injected) {
              EXPECT_TRUE(ok);
            }
            if (!persistent || !injected) {
              EXPECT_EQ(Names(), std::vector<std::string>{"settings.cfg"});
            }
          },
          persistent);
      EXPECT_GT(runs, 3);
    }
  }
}

}  // namespace
