// Setup: installs the product whose package it carries (or the package
// file named on its command line). The installation logic lives in the
// setup library; this is only the entry point with the terminal front end.
#include <string>
#include <vector>

#include "Platform/Security.h"
#include "Platform/System.h"
#include "Setup/PelSetupApp.h"
#include "Setup/TerminalSetupFrontEnd.h"
#include "Ui/Terminal/TerminalFrontEnd.h"

int main(int argc, char** argv) {
  // Before anything loads a library: never from the download folder.
  Platform::RestrictLibrarySearchPath();
  const Ui::TerminalFrontEnd::Streams streams = Ui::TerminalFrontEnd::StandardStreams();
  Ui::TerminalFrontEnd terminal(streams);
  TerminalSetupFrontEnd frontEnd(terminal, streams.inputIsTerminal && streams.outputIsTerminal);
  SystemSetupIntegration integration;
  CPelSetupApp app(frontEnd, integration);
  return app.Run(std::vector<std::string>(argv + 1, argv + argc), Platform::HasInstallRights());
}
