// The journal of a run on disc: begun before the first write, and read at
// the next start, when the run before was killed, to undo it.
#include "El/Install/FileTypes.h"
#include "El/Install/SafePath.h"
#include "El/Install/UninstallLog.h"
#include "Platform/File.h"
#include "Platform/Shell.h"
#include "Setup/SetupObject.h"
#include "Setup/SetupNames.h"
#include "Setup/SetupText.h"

namespace {

// Joined to a log's display name, gives the uninstall entry key under LocalMachine that the
// journal may touch.
const char kUninstallEntries[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// "name:HKLM:key:data" of a registry line: its root and key.
bool RegistryLineKey(const std::string& entry, Platform::RegRoot* root, std::string* key) {
  // Needs four colons, otherwise false; the third field is the root and the fourth the key, and
  // the data after the fourth colon may hold more colons. "Ver:string:R:Software\Game:1.0" gives
  // root text "R" and key "Software\Game".
  size_t cut[4];
  size_t at = 0;
  for (size_t& c : cut) {
    c = entry.find(':', at);
    if (c == std::string::npos) return false;
    at = c + 1;
  }
  *key = entry.substr(cut[2] + 1, cut[3] - cut[2] - 1);
  // *key is set even when the root does not parse.
  return Platform::ParseRegRoot(entry.substr(cut[1] + 1, cut[2] - cut[1] - 1), root);
}

}  // namespace

// Gathers every folder and registry key this installation may touch, which is then handed to the
// recovery; records it refuses are logged by RecoverInterruptedRun.
JournalScope CSetupObject::ScopeOfJournal() const {
  using Platform::RegRoot;
  JournalScope scope;
  scope.folder = TrimTrailingSeparator(DestinationPath());
  using Platform::SpecialFolder;
  for (SpecialFolder f : {SpecialFolder::Programs, SpecialFolder::CommonPrograms, SpecialFolder::Desktop,
                          SpecialFolder::CommonDesktop, SpecialFolder::SendTo}) {
    const std::string folder = Platform::GetSpecialFolder(f);
    // A special folder the system does not report is left out.
    if (!folder.empty()) scope.otherFolders.push_back(folder);
  }
  scope.registryKeys.emplace_back(RegRoot::LocalMachine, registryKey);
  for (const CSetupLogFileItem& log : logs) scope.registryKeys.emplace_back(RegRoot::LocalMachine, kUninstallEntries + log.displayName);
  for (const std::string& entry : registryEntries) {
    Platform::RegRoot root;
    std::string key;
    if (RegistryLineKey(entry, &root, &key)) scope.registryKeys.emplace_back(root, key);
  }
  for (const std::string& entry : fileTypes)
    for (const FileTypes::KeyText& key : FileTypes::SimpleFileTypeKeys(FileTypes::ParseSimpleFileType(entry)))
      scope.registryKeys.emplace_back(RegRoot::ClassesRoot, key.key);
  return scope;
}

// True when there was no journal or every record was handled; false only after a message naming
// the first record that could not be undone.
bool CSetupObject::RecoverInterruptedRun() {
  const JournalRecovery recovery = ::RecoverInterruptedRun(ScopeOfJournal());
  if (!recovery.found) return true;
  Log(recovery.rolledBack ? "an interrupted installation was undone" : "an interrupted installation was finished");
  for (const std::string& line : recovery.refused) Log("journal record refused: " + line);
  for (const std::string& line : recovery.failures) Log("journal record not undone: " + line);
  // Refused records are logged but do not stop the start.
  if (recovery.failures.empty()) return true;
  ShowSetupMessage(InsertPath(LocalizeSetupText("SETUP_STR_ERR_FILE_WRITE"), recovery.failures.front()), {Ui::MessageIcon::Error});
  return false;
}

// Returns at once once open; otherwise a killed earlier run is dealt with before this run's
// journal begins.
bool CSetupObject::BeginJournal() {
  if (journal.IsOpen()) return true;
  if (!RecoverInterruptedRun()) return false;
  const std::string dest = TrimTrailingSeparator(DestinationPath());
  // The folders made for the destination itself are the journal's first
  // records: it can only lie in them once they are there.
  std::vector<std::string> missing;
  // Walks up from the destination, collecting absent folders outermost first: with C:\Games
  // present and C:\Games\X\Y absent, missing becomes {C:\Games\X, C:\Games\X\Y}.
  for (std::string folder = dest; !folder.empty() && !Platform::FolderExists(folder.c_str());) {
    missing.insert(missing.begin(), folder);
    const size_t cut = folder.find_last_of("\\/");
    // Stops at a path with no separator, or at one cut at its first character, before the folder
    // would become empty.
    if (cut == std::string::npos || cut == 0) break;
    folder.resize(cut);
  }
  if (!CreateFolders(nullptr, dest, false) || !journal.Begin(dest)) {
    ShowSetupMessage(InsertPath(LocalizeSetupText("SETUP_STR_UNABLE_CREATE_PATH"), dest), {Ui::MessageIcon::Error});
    return false;
  }
  // Any failed note ends the start without a message.
  for (const std::string& folder : missing)
    if (!journal.NoteFolder(folder)) return false;
  // An earlier installation here: the folders its logs name stay the
  // installation's.
  for (const CSetupLogFileItem& log : logs) {
    UninstallLog earlier;
    // A log that cannot be read is skipped; folder records are kept normalized.
    if (!ReadUninstallLog(WithSeparator(dest) + log.name, &earlier)) continue;
    for (const UninstallRecord& record : earlier.records)
      if (record.kind == UninstallRecordKind::Folder) _earlierFolders.insert(NormalPath(record.argument));
  }
  return true;
}
