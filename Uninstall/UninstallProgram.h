// The uninstaller's run: which log it reads (the one named on its command
// line, or the one beside the program with its name and ".log"), the
// question before anything is removed (skipped with "-silent"), the removal
// and the closing message. Exit codes: 0 done, 1 incomplete (records that
// were refused or could not be removed; the rest went), 2 cancelled, 3
// error (no log, a wrong command line).
#pragma once

#include <string>
#include <vector>

#include "Es/AppFrame.h"
#include "Ui/Dialogs.h"

enum UninstallExitCode { kUninstallDone = 0, kUninstallIncomplete = 1, kUninstallCancelled = 2, kUninstallError = 3 };

// The reporting object of the uninstaller's programs: a silent run tells
// a script why it failed on standard error; the engine's informational
// lines stay out of it.
class UninstallReports : public AppFrameFunctions {
 public:
  void LogLine(const char*, va_list) override {}

 protected:
  void Output(const char* line) override;
};

struct UninstallProgramInput {
  std::vector<std::string> arguments;  // after the program's name
  std::string programPath;             // the running uninstaller's file
  Ui::IDialogs* dialogs = nullptr;
  std::string language;  // of the texts ("German"); empty: the user's
};

// A text of the uninstaller's table (Texts/Uninstall.csv) in `language`
// (empty: the user's), English where that language lacks it, with "%0"
// replaced by `first` and "%1" by `second`.
std::string UninstallText(const char* key, const std::string& language, const std::string& first = std::string(),
                          const std::string& second = std::string());

int RunUninstallProgram(const UninstallProgramInput& input);

// The program's path with the part from the last "." of its name replaced
// by ".log" (".log" appended when its name has no "." after the first
// character), as the installer names the log of an uninstaller.
std::string LogBesideProgram(const std::string& programPath);
