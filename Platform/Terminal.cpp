// The raw terminal; all of it is system-specific.
#include "Platform/Terminal.h"

#ifdef _WIN32
#include "Win32/Terminal.inc"
#else
#include "Posix/Terminal.inc"
#endif
