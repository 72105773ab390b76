// Extraction under an I/O fault at every step: every file it reports written
// holds its entry's bytes, every other one is absent, and nothing else is
// left in the folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "CaptureReports.h"
#include "El/Install/BankExtractor.h"
#include "El/QStream/QFBank.h"
#include "FileFaults.h"
#include "MemoryBank.h"
#include "TempFolder.h"

namespace {

class BankExtractorFaultTest : public TempFolderTest {};

// Three entries of different sizes, two of them in nested folders, so that one extraction has
// folders to make and more than one file to write; entry names use backslashes whatever the
// platform.
TEST_F(BankExtractorFaultTest, EveryFileIsWholeOrAbsentAtEveryFault) {
  const std::map<std::string, std::string> entries = {
      {"a.bin", RandomBytes(70000, 1)}, {"sub\\b.txt", WordText(9000, 2)}, {"sub\\deeper\\c", "c"}};
  const std::string bankPath = Path("x.bank"), out = Path("out");
  const std::string sep(1, Platform::Separator());
  // Maps an entry name onto its place under the output folder: with '/' as the separator,
  // "sub\\deeper\\c" becomes out + "/sub/deeper/c".
  auto target = [&](std::string name) {
    for (char& c : name)
      if (c == '\\') c = Platform::Separator();
    return out + sep + name;
  };
  // Recursive listing that returns files only. The lambda takes itself as "self" because it cannot
  // name itself. Folders are walked into, so an empty folder left behind is never counted.
  auto filesUnder = [&](const std::string& folder, auto&& self) -> std::vector<std::string> {
    std::vector<std::string> names, all;
    Platform::ListFolder(folder.c_str(), &names);
    for (const std::string& n : names) {
      std::string p = folder + sep + n;
      if (Platform::FolderExists(p.c_str())) {
        for (const std::string& f : self(p, self)) all.push_back(f);
      } else {
        all.push_back(p);
      }
    }
    return all;
  };
  // The map yields its entries sorted by name, so the bank is built in name order.
  std::vector<std::pair<std::string, std::string>> list(entries.begin(), entries.end());
  WriteFile(bankPath, MemoryBankBytes(list));

  CaptureReports quiet;
  // With persistent faults, the check for leftover files runs only on the run where no fault was
  // injected; with non-persistent ones it runs after every run.
  for (bool persistent : {true, false}) {
    // Entry name mapped to whether its job came back without an error.
    std::map<std::string, bool> written;
    bool opened = false;
    int64_t runs = faults::SweepFileFaults(
        [&] {
          Platform::RemoveTree(out.c_str());
          ASSERT_TRUE(Platform::CreateFolders(out.c_str()));
          written.clear();
        },
        [&] {
          QFBank bank;
          // If the open or the load fails, no job runs, and the check then expects every entry to
          // be absent.
          opened = bank.OpenRange(bankPath.c_str()) && bank.Load();
          if (!opened) return;
          std::vector<const FileInfo*> infos;
          // A read fault inside the entry table can end the table early (the
          // reader's affair): entries it lost are not asked for.
          for (const auto& [name, bytes] : entries) {
            if (const FileInfo* info = bank.Find(name.c_str())) infos.push_back(info);
          }
          BankExtractor x(bank, out);
          // Jobs without an info are not recorded, so the check treats them as not written.
          for (const BankExtractor::Job& job : x.ExtractAll(infos))
            if (job.info) written[job.info->name.Data()] = job.error.empty();
        },
        [&](bool injected) {
          std::vector<std::string> expected;
          for (const auto& [name, bytes] : entries) {
            // operator[] inserts false for any name that was never reported, so such an entry must
            // not exist on disk.
            if (written[name]) {
              EXPECT_EQ(ReadFile(target(name)), bytes) << name;
              expected.push_back(target(name));
            } else {
              EXPECT_FALSE(Platform::FileExists(target(name).c_str())) << name;
            }
            // A run with no fault injected must have written every entry.
            if (!injected) {
              EXPECT_TRUE(written[name]) << name;
            }
          }
          if (!persistent || !injected) {
            // Every file still under the output folder is compared, sorted, against the files
            // reported written, so any partial or temporary file fails the test.
            std::vector<std::string> found = filesUnder(out, filesUnder);
            std::sort(found.begin(), found.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(found, expected);  // no temporary file left behind
          }
        },
        persistent);
    // Fewer than six runs would mean the sweep reached almost no fault points.
    EXPECT_GT(runs, 5);
  }
}

}  // namespace
