// Confinement of relative paths to their folder.
#include "El/Install/ConfinedPath.h"

#include "El/Install/BankExtractor.h"

bool IsInsideFolder(const std::string& relative) {
  if (!relative.empty() && (relative[0] == '\\' || relative[0] == '/')) return false;
  int depth = 0;
  for (size_t start = 0; start <= relative.size();) {
    size_t end = relative.find_first_of("\\/", start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (--depth < 0) return false;
      continue;
    }
    // A single component: drive letters, streams, devices, control
    // characters and names Windows would shorten to ".." are refused there.
    if (UnsafeEntryName(part.c_str())) return false;
    ++depth;
  }
  return true;
}
