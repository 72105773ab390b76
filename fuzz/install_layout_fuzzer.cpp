// The readers of what an installed or packaged game carries, on arbitrary
// bytes: the package file list (whatever it accepts must write back to the
// same bytes), uninstall logs, Game Explorer records and the earlier
// values of file types' keys (whatever is accepted writes back the same).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "El/Install/FileTypes.h"
#include "El/Install/GameExplorer.h"
#include "El/Install/PackageLayout.h"
#include "El/Install/UninstallLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<PackageLayout::FileEntry> entries;
  if (PackageLayout::ParseFileList(data, size, &entries) &&
      PackageLayout::FileListBytes(entries) != std::string(reinterpret_cast<const char*>(data), size))
    abort();
  const std::string text(reinterpret_cast<const char*>(data), size);
  UninstallLog log = ParseUninstallLog(text);
  for (const UninstallRecord& r : log.records) {
    GameExplorerGuid guid;
    if (r.kind == UninstallRecordKind::GameExplorer &&
        ParseGameExplorerGuid(r.argument.substr(0, r.argument.find(':')), &guid)) {
      GameExplorerGuid again;
      if (!ParseGameExplorerGuid(FormatGameExplorerGuid(guid), &again) || again.data1 != guid.data1) abort();
    }
    FileTypes::DefaultValueBefore before;
    if (r.kind == UninstallRecordKind::DefaultValue && FileTypes::ParseDefaultValueRecord(r.argument, &before)) {
      const std::string again = FileTypes::FormatDefaultValueRecord(before);
      if (!again.empty() && again != r.argument) abort();
    }
  }
  return 0;
}
