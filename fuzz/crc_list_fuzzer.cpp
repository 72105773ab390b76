// The patch program's CRC lists on hostile text: no entry may name a file
// outside the destination, names are unique ignoring case, and the
// distribution and single-file filters hold (a single file is compared
// with the line's whole name, its ".#" suffix included).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "El/Install/BankExtractor.h"
#include "QuietReports.h"
#include "Updrift/CrcList.h"
#include "El/Patch/PathNames.h"

namespace {

void Check(const std::vector<CrcListEntry>& entries, const std::vector<std::string>* distributions,
           const char* singleFile) {
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string name = entries[i].name.Data();
    if (UnsafeEntryName(name.c_str())) __builtin_trap();
    if (std::string(entries[i].fullPath.Data()) != "G\\" + name) __builtin_trap();
    if (singleFile) {
      // The line's name is compared whole, its variant suffix is cut after.
      std::string line = singleFile;
      size_t variant = line.rfind(".#");
      if (!EqualIgnoringCase(name, line) &&
          (variant == std::string::npos || line.find_first_of("\\/", variant) != std::string::npos ||
           !EqualIgnoringCase(name, line.substr(0, variant))))
        __builtin_trap();
    }
    const int priority = entries[i].priority;
    if (distributions ? priority < 0 || (priority >= int(distributions->size()) && priority != kNoDistribution)
                      : priority != kNoDistribution)
      __builtin_trap();
    for (size_t j = 0; j < i; ++j)
      if (EqualIgnoringCase(entries[j].name.Data(), name)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SilenceReports();
  const std::string text(reinterpret_cast<const char*>(data), size);  // ends at its first zero, as a list does
  const std::vector<CrcListEntry> all = ParseCrcList(text.c_str(), "G\\", nullptr, nullptr);
  Check(all, nullptr, nullptr);
  const std::vector<std::string> distributions = {"Gold", "retail"};
  Check(ParseCrcList(text.c_str(), "G\\", nullptr, &distributions), &distributions, nullptr);
  if (!all.empty()) {
    const std::string single = all.back().name.Data();
    const std::vector<CrcListEntry> one = ParseCrcList(text.c_str(), "G\\", single.c_str(), nullptr);
    Check(one, nullptr, single.c_str());
    if (one.size() > 1) __builtin_trap();
  }
  return 0;
}
