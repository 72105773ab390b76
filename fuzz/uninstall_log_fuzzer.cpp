// The uninstaller's log on hostile text: one record per line that has a
// kind and ":", kinds in upper case, no line end inside a record, and the
// check for climbing paths on every argument.
#include <cstddef>
#include <cstdint>
#include <string>

#include "El/Install/UninstallLogReader.h"
#include "Uninstall/Uninstaller.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const UninstallLog log = ParseUninstallLog(text);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  if (log.records.size() > lines) __builtin_trap();
  if (log.displayName.find('\n') != std::string::npos) __builtin_trap();
  for (const UninstallRecord& r : log.records) {
    if (r.kind >= 'a' && r.kind <= 'z') __builtin_trap();
    if (r.argument.empty() || r.argument.find('\n') != std::string::npos) __builtin_trap();
    const bool climbs = ClimbsOut(r.argument);
    if (climbs && r.argument.find("..") == std::string::npos) __builtin_trap();
  }
  return 0;
}
