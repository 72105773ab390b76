// Uninstall.exe: the uninstaller with its windows. The logic lives in the
// uninstall library and the Windows face in Uninstall/Win32; this is only
// the entry point.
#include <string>
#include <vector>

#include "Platform/System.h"
#include "Uninstall/Win32/WindowedUninstall.h"

int main(int argc, char** argv) {
  // Before anything loads a library: never from the folder it runs in.
  Platform::RestrictLibrarySearchPath();
  return RunWindowedUninstall(std::vector<std::string>(argv + 1, argv + argc));
}
