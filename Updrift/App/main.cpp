// Updrift: updates an installed game with the patch it carries. The patch
// logic lives in the updrift library; this is only the entry point, over
// the front end the build links it with.
#include <string>

#include "Platform/Security.h"
#include "Ui/FrontEnd.h"
#include "Updrift/PatchProgram.h"
#include "Updrift/SystemMachine.h"

namespace {

// The words after the program's name as one line, as the options and the
// payload file are looked for in it.
std::string CommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  Ui::FrontEnd frontEnd = Ui::ProgramFrontEnd();
  SystemPatchMachine machine;
  PatchProgramInput input;
  input.commandLine = CommandLine(argc, argv);
  input.view = &frontEnd.view;
  input.dialogs = &frontEnd.dialogs;
  input.machine = &machine;
  input.hasInstallRights = Platform::HasInstallRights();
  return RunPatchProgram(input);
}
