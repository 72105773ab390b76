#include "Uninstall/UninstallProgram.h"

#include "El/Install/UninstallLogReader.h"
#include "Es/AppFrame.h"
#include "Es/RString.h"
#include "Uninstall/Uninstaller.h"

namespace {

constexpr const char* kTitle = "Uninstall";
// The closing message lists at most this many records left behind.
constexpr size_t kMaxProblemsShown = 20;

bool IsSilentOption(const std::string& argument) {
  static const char kSilent[] = "-silent";
  if (argument.size() != sizeof kSilent - 1) return false;
  for (size_t i = 0; i < argument.size(); ++i)
    if (ToLowerAscii(argument[i]) != kSilent[i]) return false;
  return true;
}

std::string ProblemLines(const std::vector<Uninstaller::Problem>& problems) {
  std::string text;
  for (size_t i = 0; i < problems.size() && i < kMaxProblemsShown; ++i)
    text += std::string("\n") + problems[i].record.kind + ":" + problems[i].record.argument + " (" +
            problems[i].reason + ")";
  if (problems.size() > kMaxProblemsShown)
    text += "\n... and " + std::to_string(problems.size() - kMaxProblemsShown) + " more";
  return text;
}

// A message box, or, in a silent run, a report: a script still learns why.
void Tell(Ui::IDialogs& dialogs, bool silent, const std::string& text, Ui::MessageIcon icon) {
  if (silent)
    ReportError("%s", text.c_str());
  else
    dialogs.ShowMessage(kTitle, text.c_str(), icon);
}

}  // namespace

std::string LogBesideProgram(const std::string& programPath) {
  size_t nameAt = programPath.find_last_of("\\/");
  nameAt = nameAt == std::string::npos ? 0 : nameAt + 1;
  size_t dot = programPath.rfind('.');
  if (dot == std::string::npos || dot <= nameAt) return programPath + ".log";
  return programPath.substr(0, dot) + ".log";
}

int RunUninstallProgram(const UninstallProgramInput& input) {
  Ui::IDialogs& dialogs = *input.dialogs;
  bool silent = false;
  std::string logPath;
  for (const std::string& a : input.arguments) {
    if (IsSilentOption(a)) {
      silent = true;
    } else if (logPath.empty()) {
      logPath = a;
    } else {
      Tell(dialogs, silent, "Usage: Uninstall [-silent] [LOG]", Ui::MessageIcon::Error);
      return kUninstallError;
    }
  }
  if (logPath.empty()) logPath = LogBesideProgram(input.programPath);

  UninstallLog log;
  if (!ReadUninstallLog(logPath, &log)) {
    Tell(dialogs, silent, "Cannot read the uninstall log " + logPath + ".", Ui::MessageIcon::Error);
    return kUninstallError;
  }
  const std::string product = log.displayName.empty() ? std::string("the product") : log.displayName;
  if (!silent &&
      !dialogs.AskYesNo(kTitle, ("Remove " + product + " and all of its components from this computer?").c_str()))
    return kUninstallCancelled;

  Uninstaller uninstaller(input.programPath);
  bool done = uninstaller.Run(log);
  if (!done)
    Tell(dialogs, silent, product + " was removed, except for:" + ProblemLines(uninstaller.Problems()),
         Ui::MessageIcon::Warning);
  else if (!silent)
    dialogs.ShowMessage(kTitle, (product + " was removed from this computer.").c_str(), Ui::MessageIcon::Information);
  return done ? kUninstallDone : kUninstallIncomplete;
}
