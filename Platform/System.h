// Process-level services: debugger output, thread identity, timing.
#pragma once

#include <cstdint>

namespace Platform {

// Writes a text to the debugger output (Windows); elsewhere to standard
// error, and only when the environment variable GK_DEBUG_OUTPUT is set (and
// not "0").
void DebugOutput(const char* text);

// An id of the calling thread, stable while it runs.
uint64_t CurrentThreadId();

// The id of this process.
uint64_t CurrentProcessId();

// Suspends the calling thread.
void SleepMilliseconds(uint32_t milliseconds);

// Monotonic clock in nanoseconds.
uint64_t MonotonicNanoseconds();

// Value of an environment variable (UTF-8), or null. The text stays valid
// at least until the variable is changed.
const char* GetEnv(const char* name);

// The standard streams, and whether one is an interactive terminal (a
// console on Windows) rather than a file or a pipe.
enum class StandardStream { Input = 0, Output = 1, Error = 2 };
bool IsTerminal(StandardStream stream);

// Sets (value not null) or removes an environment variable of this process;
// programs it starts inherit it.
bool SetEnv(const char* name, const char* value);

// Libraries loaded by name come only from the system folder, never from
// the program's folder or the current one (a program run from a download
// folder must not load a library planted beside it). Windows only; true
// elsewhere.
bool RestrictLibrarySearchPath();

// Asks the system to restart, as an installer does when an installed
// component needs it. False when it refused, or on systems where a program
// does not restart the machine (everything but Windows).
bool RestartSystem();

}  // namespace Platform
