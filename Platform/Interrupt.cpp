/*
 * Holds one process-wide atomic flag that RequestInterrupt sets, InterruptRequested reads and
 * ClearInterrupt resets, so any thread may poll it.
 */
#include "Platform/Interrupt.h"

#include <atomic>

namespace Platform {
namespace {

std::atomic<bool> gInterrupted{false};

}  // namespace

bool InterruptRequested() { return gInterrupted.load(); }
void ClearInterrupt() { gInterrupted = false; }
void RequestInterrupt() { gInterrupted = true; }

}  // namespace Platform

#ifdef _WIN32
#include "Win32/Interrupt.inc"
#else
#include "Posix/Interrupt.inc"
#endif
