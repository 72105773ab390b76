// The system's common controls (property sheets, progress bars), always
// from the system folder: a library of that name beside a downloaded
// program is never loaded.
#pragma once

namespace Ui {

// Registers the common control classes; safe to call more than once.
void InitCommonControlsFromSystem();

// A function of the system's common controls library, or null.
void (*CommonControlsFunction(const char* name))();

}  // namespace Ui
