// An interrupt from the user at a terminal (Ctrl+C; on POSIX also SIGTERM
// and a hang-up, on Windows Ctrl+Break and closing the console window) as
// a request the program answers its own way, such as undoing its work,
// instead of an end in the middle of it.
#pragma once

namespace Platform {

// From now on interrupts are caught and noted, not obeyed at once.
// Windows gives a program whose console window is closed a few seconds;
// the handler holds the process that long so the caller can finish.
void CatchInterrupts();
// An interrupt came since CatchInterrupts (or ClearInterrupt).
bool InterruptRequested();
void ClearInterrupt();
// Notes an interrupt as the handler does (tests; a front end's own key).
void RequestInterrupt();

}  // namespace Platform
