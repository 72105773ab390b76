// The bank writer under an I/O fault at every step: the bank on disk is the
// old one or a complete new one, never a part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaptureReports.h"
#include "El/QStream/QFBank.h"
#include "FileFaults.h"
#include "TempFolder.h"
#include "Tools/PackageKit/BankWriter.h"

namespace {

class BankWriterFaultTest : public TempFolderTest {};

TEST_F(BankWriterFaultTest, TheBankIsOldOrWholeAtEveryFault) {
  const std::string stored = RandomBytes(20000, 1), text = WordText(30000, 2);
  const std::string bankPath = Path("data.bank"), oldBank = "the old bank";
  // EXPECT inside, so a failed listing is reported without ending the run.
  auto names = [&] {
    std::vector<std::string> n;
    EXPECT_TRUE(Platform::ListFolder(_dir.c_str(), &n));
    return n;
  };
  // Opens the bank file anew on each call; the marker strings make a missing bank or entry fail
  // the comparison with a readable value.
  auto readBack = [&](const char* entry) {
    QFBank bank;
    if (!bank.OpenRange(bankPath.c_str()) || !bank.Load()) return std::string("<cannot open>");
    Ref<IFileBuffer> b = bank.Read(entry);
    if (!b) return std::string("<no entry>");
    std::string out(size_t(b->GetSize()), '\0');
    out.resize(size_t(b->Read(out.data(), 0, b->GetSize())));
    return out;
  };
  CaptureReports quiet;
  for (bool persistent : {true, false}) {
    bool ok = false;
    std::string error;
    // The first lambda restores the folder, the second writes the bank and the third checks the
    // result, told whether a fault was injected; the return value is the number of runs.
    int64_t runs = faults::SweepFileFaults(
        [&] {
          Platform::RemoveTree(_dir.c_str());
          ASSERT_TRUE(Platform::CreateFolders(_dir.c_str()));
          WriteFile(Path("stored.bin"), stored);
          WriteFile(Path("text.txt"), text);
          // Plain text, not a bank: after a failed write these exact bytes must still be there.
          WriteFile(bankPath, oldBank);
        },
        [&] {
          PackageKit::BankWriter w;
          w.SetPrefix("game\\data");
          w.SetCompress(true);
          w.AddFile("stored.bin", Path("stored.bin"), 1);
          w.AddFile("texts\\text.txt", Path("text.txt"), 2);
          w.AddData("small", "abc", 3);
          error.clear();
          ok = w.Write(bankPath, &error);
        },
        [&](bool injected) {
          // A successful write, even with a fault injected, must have produced a complete bank
          // with all three entries.
          if (ok) {
            EXPECT_EQ(readBack("stored.bin"), stored);
            EXPECT_EQ(readBack("texts\\text.txt"), text);
            EXPECT_EQ(readBack("small"), "abc");
          } else {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(ReadFile(bankPath), oldBank);
          }
          if (!injected) {
            EXPECT_TRUE(ok) << error;
          }
          // Apart from a persistent injected fault, no temporary or partial file may remain next
          // to the bank and its two inputs.
          if (!persistent || !injected) {
            EXPECT_EQ(names(), (std::vector<std::string>{"data.bank", "stored.bin", "text.txt"}));
          }
        },
        persistent);
    // More than five runs shows that faults were injected at several steps.
    EXPECT_GT(runs, 5);
  }
}

}  // namespace
