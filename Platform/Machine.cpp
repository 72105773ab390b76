// The player's machine: what both systems share, then the system's part.
#include "Platform/Machine.h"

#include "Platform/File.h"
#include "Platform/System.h"

#ifdef _WIN32
#include "Win32/Machine.inc"
#else
#include "Posix/Machine.inc"
#endif

namespace Platform {

int64_t VolumeFreeSpace(const char* path) {
  // A destination is often checked before it is created: ask its nearest
  // existing folder, which lies on the same volume.
  std::string p = SystemPath(path);
  while (!p.empty() && !FolderExists(p.c_str())) {
    size_t cut = p.find_last_of("/\\");
    size_t keep = cut == std::string::npos ? 0 : (cut == 0 || (cut == 2 && p[1] == ':')) ? cut + 1 : cut;
    if (keep >= p.size()) keep = 0;  // a root that does not exist
    p.resize(keep);
  }
  if (p.empty()) p = CurrentFolder();
  return FreeSpace(p.c_str());
}

}  // namespace Platform
