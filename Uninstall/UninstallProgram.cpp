/*
 * Runs one uninstall. It reads the command line into an optional log path and a silent flag, then
 * undoes any journal left by an interrupted installation, reads the log and asks the user. After
 * that it hands the log to Uninstaller and reports the outcome. Each message text comes from the
 * embedded table, parsed again on every UninstallText call and expanded for %0 and %1. Messages go
 * through Ui::IDialogs, or through ReportError in a silent run, and the result is one of the
 * UninstallExitCode values.
 */
#include "Uninstall/UninstallProgram.h"

#include <cstdio>
#include <cstring>

#include "El/Install/InstallJournal.h"
#include "El/Install/SafePath.h"
#include "El/Install/UninstallLog.h"
#include "El/QStream/QStream.h"
#include "El/Stringtable/Stringtable.h"
#include "Es/AppFrame.h"
#include "Es/RString.h"
#include "Platform/File.h"
#include "Platform/Locale.h"
#include "Platform/Machine.h"
#include "Platform/Registry.h"
#include "Platform/Shell.h"
#include "Uninstall/Uninstaller.h"

// The uninstaller's text table as one zero-terminated buffer in the form that ParseStringtable
// reads.
extern const char kUninstallTexts[];

namespace {

// "%0" and "%1" of a text replaced in one pass: a product name or path
// that holds such a marker itself stays as it is.
std::string Expanded(const std::string& text, const std::string& first, const std::string& second) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Any other character after "%", or a "%" at the very end, is copied unchanged. For example,
    // "%0 in %1" with "Game" and "C:\%1" gives "Game in C:\%1", because inserted text is not
    // scanned again.
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '0' || text[i + 1] == '1')) {
      out += text[++i] == '0' ? first : second;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The closing message lists at most this many records left behind.
constexpr size_t kMaxProblemsShown = 20;

bool IsSilentOption(const std::string& argument) { return EqualIgnoringCase(argument, "-silent"); }

std::string ProblemLines(const std::vector<Uninstaller::Problem>& problems, const std::string& language) {
  std::string text;
  // Each line is "\n", the formatted record and its reason in brackets; with 25 problems, 20 such
  // lines are followed by one "more" line that carries 5.
  for (size_t i = 0; i < problems.size() && i < kMaxProblemsShown; ++i) {
    // Files and folders as the player knows them; registry keys as they are.
    const UninstallRecord& r = problems[i].record;
    // Firewall records hold a program's path, so they get the display form as well.
    const bool path = r.kind == UninstallRecordKind::File || r.kind == UninstallRecordKind::Folder ||
                      r.kind == UninstallRecordKind::Firewall;
    text += "\n" + FormatUninstallRecord(r.kind, path ? Platform::DisplayPath(r.argument) : r.argument) + " (" +
            problems[i].reason + ")";
  }
  if (problems.size() > kMaxProblemsShown)
    text += "\n" + UninstallText("UNINSTALL_STR_MORE", language, "", std::to_string(problems.size() - kMaxProblemsShown));
  return text;
}

// A message box, or, in a silent run, a report: a script still learns why.
void Tell(Ui::IDialogs& dialogs, bool silent, const std::string& title, const std::string& text,
          Ui::MessageIcon icon) {
  // The text goes in as the argument of "%s", never as the format, so a "%" inside it is printed
  // as it stands.
  if (silent)
    ReportError("%s", text.c_str());
  else
    dialogs.ShowMessage(title.c_str(), text.c_str(), icon);
}

std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  // A name with no separator stands for the current folder; "C:\Games\remove.log" gives
  // "C:\Games".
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
  // Without a readable log, the scope is the log's folder and the shortcut folders only, with no
  // registry keys.
  if (log) {
    for (const UninstallRecord& r : log->records) {
      // Value records hold "key:value name", so the text before the first ":" is the key; a record
      // without ":" yields its whole text.
      const std::string key = r.argument.substr(0, r.argument.find(':'));
      if (r.kind == UninstallRecordKind::MachineValue || r.kind == UninstallRecordKind::MachineKey)
        scope.registryKeys.emplace_back(RegRoot::LocalMachine, key);
      if (r.kind == UninstallRecordKind::UserValue) scope.registryKeys.emplace_back(RegRoot::CurrentUser, key);
      if (r.kind == UninstallRecordKind::ClassesKey) scope.registryKeys.emplace_back(RegRoot::ClassesRoot, r.argument);
      // A log in a folder of the installation: the product key says where it begins.
      Platform::RegKey product;
      std::string main;
      // A folder is added only when the log's folder lies inside the product's MAIN folder:
      // "C:\Games\X\Uninst\remove.log" with MAIN "C:\Games\X" adds "C:\Games\X".
      if (r.kind == UninstallRecordKind::MachineKey && product.Open(RegRoot::LocalMachine, r.argument) &&
          product.GetText("MAIN", &main) && !main.empty() && PathIsInside(folders[0], main))
        folders.push_back(main);
    }
  }
  using Platform::SpecialFolder;
  for (SpecialFolder f : {SpecialFolder::Programs, SpecialFolder::CommonPrograms, SpecialFolder::Desktop,
                          SpecialFolder::CommonDesktop, SpecialFolder::SendTo}) {
    const std::string folder = Platform::GetSpecialFolder(f);
    // A special folder the system does not report comes back empty and is left out of the scope.
    if (!folder.empty()) scope.otherFolders.push_back(folder);
  }
  // The log's own folder is recovered first; the first folder whose recovery fails stops the rest
  // and hands back its first failure.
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

std::string UninstallText(const char* key, const std::string& language, const std::string& first,
                          const std::string& second) {
  // An empty language falls back to the name of the user's default language.
  const std::string name = language.empty() ? LanguageNameFromLangId(Platform::UserDefaultLanguageId()) : language;
  // The whole table is parsed again on each call, and a key the table lacks comes back as the key
  // itself.
  Stringtable table("uninstall", 0);
  QIStrStream in(kUninstallTexts, QFileSize(strlen(kUninstallTexts)));
  ParseStringtable(in, table, name.c_str());
  const LocalizedString* found = table.Find(key);
  std::string text = found ? std::string(found->_text.Data()) : std::string(key);
  return Expanded(text, first, second);
}

void UninstallReports::Output(const char* line) {
  // Each reported line goes to standard error behind a fixed prefix and is flushed at once.
  fputs("Uninstall: ", stderr);
  fputs(line, stderr);
  fflush(stderr);
}

std::string LogBesideProgram(const std::string& programPath) {
  // The "." is only looked for after the last separator: "C:\Games\Uninstall.exe" gives
  // "C:\Games\Uninstall.log", while "C:\My.Games\Uninstall" has its only dot in a folder name and
  // gives "C:\My.Games\Uninstall.log".
  size_t nameAt = programPath.find_last_of("\\/");
  nameAt = nameAt == std::string::npos ? 0 : nameAt + 1;
  size_t dot = programPath.rfind('.');
  if (dot == std::string::npos || dot <= nameAt) return programPath + ".log";
  return programPath.substr(0, dot) + ".log";
}

int RunUninstallProgram(const UninstallProgramInput& input) {
  Ui::IDialogs& dialogs = *input.dialogs;
  const std::string& language = input.language;
  const std::string title = UninstallText("UNINSTALL_STR_TITLE", language);
  bool silent = false;
  std::string logPath;
  // Arguments may come in any order: each "-silent" sets the flag, the first other argument is the
  // log path, and a second one is a usage error, told as silent only if a "-silent" came before
  // it.
  for (const std::string& a : input.arguments) {
    if (IsSilentOption(a)) {
      silent = true;
    } else if (logPath.empty()) {
      logPath = a;
    } else {
      Tell(dialogs, silent, title, UninstallText("UNINSTALL_STR_USAGE", language), Ui::MessageIcon::Error);
      return kUninstallError;
    }
  }
  if (logPath.empty()) logPath = LogBesideProgram(input.programPath);

  UninstallLog log;
  {
    // This first read only feeds the recovery's scope; a log that is missing or unreadable still
    // lets the recovery run over the log's folder.
    const bool found = ReadUninstallLog(logPath, &log);
    std::string failure;
    if (!UndoInterruptedInstallation(logPath, found ? &log : nullptr, &failure)) {
      Tell(dialogs, silent, title, UninstallText("UNINSTALL_STR_UNDO_FAILED", language, "", failure),
           Ui::MessageIcon::Error);
      return kUninstallError;
    }
    // The undone run may have put an earlier log back, or taken its own away.
    if (found && !Platform::FileExists(logPath.c_str())) {
      if (!silent)
        dialogs.ShowMessage(title.c_str(), UninstallText("UNINSTALL_STR_NOTHING_LEFT", language).c_str(),
                            Ui::MessageIcon::Information);
      return kUninstallDone;
    }
    // The log is read again from scratch, because the recovery may have put an earlier file in its
    // place.
    log = UninstallLog();
  }
  if (!ReadUninstallLog(logPath, &log)) {
    Tell(dialogs, silent, title, UninstallText("UNINSTALL_STR_NO_LOG", language, "", Platform::DisplayPath(logPath)),
         Ui::MessageIcon::Error);
    return kUninstallError;
  }
  const std::string product =
      log.displayName.empty() ? UninstallText("UNINSTALL_STR_PRODUCT", language) : log.displayName;
  // A silent run skips the question; a No answer returns cancelled before anything is removed.
  if (!silent &&
      !dialogs.AskYesNo(title.c_str(), UninstallText("UNINSTALL_STR_QUESTION", language, product).c_str()))
    return kUninstallCancelled;

  Uninstaller uninstaller(input.programPath);
  bool done = uninstaller.Run(log);
  // An incomplete run is told even when silent, through ReportError, with the records left behind;
  // a complete run only speaks when not silent.
  if (!done)
    Tell(dialogs, silent, title,
         UninstallText("UNINSTALL_STR_INCOMPLETE", language, product) + ProblemLines(uninstaller.Problems(), language),
         Ui::MessageIcon::Warning);
  else if (!silent)
    dialogs.ShowMessage(title.c_str(), UninstallText("UNINSTALL_STR_DONE", language, product).c_str(),
                        Ui::MessageIcon::Information);
  return done ? kUninstallDone : kUninstallIncomplete;
}
