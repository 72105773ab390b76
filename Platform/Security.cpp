// Install rights; all of it is system-specific.
#include "Platform/Security.h"

#include "Platform/File.h"
#include "Platform/Registry.h"
#include "Platform/Shell.h"

#ifdef _WIN32
#include "Win32/Security.inc"
#else
#include "Posix/Security.inc"
#endif
