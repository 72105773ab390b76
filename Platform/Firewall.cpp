// Firewall exceptions; all of it is system-specific.
#include "Platform/Firewall.h"

#ifdef _WIN32
#include "Win32/Firewall.inc"
#else
#include "Posix/Firewall.inc"
#endif
