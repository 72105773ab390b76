// Helper libraries; all of it is system-specific.
#include "Platform/Library.h"

#include "Platform/File.h"

#ifdef _WIN32
#include "Win32/Library.inc"
#else
#include "Posix/Library.inc"
#endif
