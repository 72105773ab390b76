// Setup: installs the product whose package it carries (or the package
// file named on its command line). The installation logic lives in the
// setup library; this is only the entry point, over the front end the
// build links it with.
#include <string>
#include <vector>

#include "Platform/Security.h"
#include "Platform/System.h"
#include "Setup/PelSetupApp.h"

int main(int argc, char** argv) {
  // Before anything loads a library: never from the download folder.
  Platform::RestrictLibrarySearchPath();
  SystemSetupIntegration integration;
  CPelSetupApp app(ProgramSetupFrontEnd(), integration);
  return app.Run(std::vector<std::string>(argv + 1, argv + argc), Platform::HasInstallRights());
}
