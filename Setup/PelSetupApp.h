// The installer program: the command line, the language and its texts, and
// the loop that runs the steps of one installation to the end.
#pragma once

#include <string>
#include <vector>

#include "Setup/SetupObject.h"

// The command line: the options of unattended installs, then the one
// argument ("-debug" or the file holding the package) when exactly one
// word is left.
struct SetupCommandLine {
  bool debug = false;
  std::string resourceModule;
  bool silent = false;
  std::string destination;  // -dir=PATH
  std::string language;     // -lang=NAME
  std::string logFile;      // -log=FILE
  // -tasks=NAME,...: the finishing actions an unattended run carries out.
  std::vector<std::string> tasks;
};
SetupCommandLine ParseSetupCommandLine(const std::vector<std::string>& arguments);

// The language suffix of finishing actions: ".german" and so on; empty for
// English.
std::string LanguageSuffix(const std::string& language);

class CPelSetupApp {
 public:
  CPelSetupApp(ISetupFrontEnd& frontEnd, ISetupIntegration& integration);
  // The whole run; the process exit code (see ExitCodeOfResult).
  int Run(const std::vector<std::string>& arguments, bool installRights);
  CSetupObject& Setup() { return _setup; }

 private:
  void LoadTexts();

  CSetupObject _setup;
};
