// Process-level services; all of it is system-specific.
#include "Platform/System.h"

#ifdef _WIN32
#include "Win32/System.inc"
#else
#include "Posix/System.inc"
#endif
