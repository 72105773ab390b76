// The shell: all of it is system-specific.
#include "Platform/Shell.h"

#include "Platform/File.h"
#include "Platform/Machine.h"
#include "Platform/Process.h"
#include "Platform/RegText.h"
#include "Platform/Registry.h"
#include "Platform/System.h"

#ifdef _WIN32
#include "Win32/Shell.inc"
#else
#include "Posix/Shell.inc"
#endif

namespace Platform {

bool RemoveShortcut(const std::string& linkPath) { return DeleteFile(ShortcutFile(linkPath).c_str()); }

}  // namespace Platform
