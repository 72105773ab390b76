#include "Uninstall/UninstallProgram.h"

#include "El/Install/InstallJournal.h"
#include "El/Install/SafePath.h"
#include "El/Install/UninstallLogReader.h"
#include "Es/AppFrame.h"
#include "Es/RString.h"
#include "Platform/File.h"
#include "Platform/Registry.h"
#include "Platform/Shell.h"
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

std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? Platform::CurrentFolder() : path.substr(0, cut);
}

// An installation into this folder that was killed part way left its
// journal there: it is undone before anything else, with what the log
// (as it is found) says of the product's registry keys as the scope. False
// when part of it could not be undone.
bool UndoInterruptedInstallation(const std::string& logPath, const UninstallLog* log, std::string* failure) {
  JournalScope scope;
  std::vector<std::string> folders = {FolderOf(logPath)};
  using Platform::RegRoot;
  if (log) {
    for (const UninstallRecord& r : log->records) {
      const std::string key = r.argument.substr(0, r.argument.find(':'));
      if (r.kind == 'H' || r.kind == 'K') scope.registryKeys.emplace_back(RegRoot::LocalMachine, key);
      if (r.kind == 'U') scope.registryKeys.emplace_back(RegRoot::CurrentUser, key);
      if (r.kind == 'C') scope.registryKeys.emplace_back(RegRoot::ClassesRoot, r.argument);
      // A log in a folder of the installation: the product key says where it begins.
      Platform::RegKey product;
      std::string main;
      if (r.kind == 'K' && product.Open(RegRoot::LocalMachine, r.argument) && product.GetText("MAIN", &main) &&
          !main.empty() && PathIsInside(folders[0], main))
        folders.push_back(main);
    }
  }
  using Platform::SpecialFolder;
  for (SpecialFolder f : {SpecialFolder::Programs, SpecialFolder::CommonPrograms, SpecialFolder::Desktop,
                          SpecialFolder::CommonDesktop, SpecialFolder::SendTo}) {
    const std::string folder = Platform::GetSpecialFolder(f);
    if (!folder.empty()) scope.otherFolders.push_back(folder);
  }
  for (const std::string& folder : folders) {
    scope.folder = folder;
    const JournalRecovery r = RecoverInterruptedRun(scope);
    if (!r.failures.empty()) {
      *failure = r.failures.front();
      return false;
    }
  }
  return true;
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
  {
    const bool found = ReadUninstallLog(logPath, &log);
    std::string failure;
    if (!UndoInterruptedInstallation(logPath, found ? &log : nullptr, &failure)) {
      Tell(dialogs, silent, "An interrupted installation could not be undone: " + failure + ".", Ui::MessageIcon::Error);
      return kUninstallError;
    }
    // The undone run may have put an earlier log back, or taken its own away.
    if (found && !Platform::FileExists(logPath.c_str())) {
      if (!silent) dialogs.ShowMessage(kTitle, "Nothing of the installation was left to remove.", Ui::MessageIcon::Information);
      return kUninstallDone;
    }
    log = UninstallLog();
  }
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
