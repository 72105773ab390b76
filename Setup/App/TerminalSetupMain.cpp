// The terminal front end for the Setup program: the Linux build, and the
// Windows build's SetupTerminal.exe for scripts.
#include "Setup/TerminalSetupFrontEnd.h"
#include "Ui/Terminal/TerminalFrontEnd.h"

ISetupFrontEnd& ProgramSetupFrontEnd() {
  static Ui::TerminalFrontEnd terminal(Ui::TerminalFrontEnd::StandardStreams());
  static TerminalSetupFrontEnd frontEnd(terminal, terminal);
  return frontEnd;
}
