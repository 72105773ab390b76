// The front end a program shows itself through: its progress window and its
// dialogs. Each front-end library (Ui/Terminal, Updrift/Win32) provides it, and
// the build links a program with the one it is made for.
#pragma once

#include "Ui/Dialogs.h"
#include "Ui/ProgressWindow.h"

namespace Ui {

struct FrontEnd {
  IProgressWindow& view;
  IDialogs& dialogs;
};

// The program's one front end, made on first use.
FrontEnd ProgramFrontEnd();

}  // namespace Ui
