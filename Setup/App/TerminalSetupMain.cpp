// The terminal front end for the Setup program: the Linux build, and the
// Windows build's SetupTerminal.exe for scripts. A person at a terminal
// gets the full-screen wizard, a pipe the plain questions.
#include "Setup/Terminal/TerminalSetupFrontEnd.h"
#include "Ui/Terminal/TerminalFrontEnd.h"

ISetupFrontEnd& ProgramSetupFrontEnd() {
  static const Ui::TerminalFrontEnd::Streams streams = Ui::TerminalFrontEnd::StandardStreams();
  static Ui::TerminalFrontEnd terminal(streams);
  static TerminalSetupFrontEnd frontEnd(terminal, streams.inputIsTerminal && streams.outputIsTerminal);
  return frontEnd;
}
