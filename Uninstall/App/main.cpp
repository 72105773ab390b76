// Uninstall: removes an installed product as its uninstall log lists it.
// The logic lives in the uninstall library; this is only the entry point
// with the terminal front end.
#include <string>
#include <vector>

#include "Es/AppFrame.h"
#include "Platform/Process.h"
#include "Ui/Terminal/TerminalFrontEnd.h"
#include "Uninstall/UninstallProgram.h"

int main(int argc, char** argv) {
  UninstallReports reports;
  SetAppFrameFunctions(&reports);
  Ui::TerminalFrontEnd frontEnd(Ui::TerminalFrontEnd::StandardStreams());
  UninstallProgramInput input;
  input.arguments.assign(argv + 1, argv + argc);
  input.programPath = Platform::ExecutablePath();
  input.dialogs = &frontEnd;
  const int status = RunUninstallProgram(input);
  SetAppFrameFunctions(nullptr);
  return status;
}
