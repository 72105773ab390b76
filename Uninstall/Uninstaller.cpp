/*
 * Removes what an uninstall log lists, within a scope worked out first: the installation folder,
 * taken from the log's location or from a product key's MAIN value, and the system's shortcut
 * folders. Run goes through the records in reverse and removes most of them at once. Folders
 * follow, longest path first, and the installed-programs entries come last. Each record goes
 * through Remove, which refuses paths with "..", places files and folders against the scope, and
 * dispatches by kind to the file, folder and registry removers. Refused and failed records collect
 * in _problems with a reason; removed and already missing ones count in _removed.
 */
#include "Uninstall/Uninstaller.h"

#include <algorithm>

#include "El/Install/FileTypes.h"
#include "El/Install/GameExplorer.h"
#include "El/Install/SafePath.h"
#include "El/WindowsFirewall/WindowsFirewall.h"
#include "Es/RString.h"
#include "Platform/File.h"
#include "Platform/Registry.h"
#include "Platform/Shell.h"

// The trailing backslash keeps a prefix match from taking a sibling key whose name merely begins
// with "Uninstall".
const char* const kUninstallEntriesKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

namespace {

using Platform::RegRoot;

bool IsInstalledProgramsEntry(const UninstallRecord& r) {
  // Such machine keys are held back until the very end of Run.
  return r.kind == UninstallRecordKind::MachineKey && StartsWithIgnoringCase(r.argument, kUninstallEntriesKey);
}

bool SamePath(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only separators and ASCII case are ignored: "C:/Games/a.exe" equals "c:\games\A.EXE", but
    // paths of different lengths never match.
    char x = a[i] == '/' ? '\\' : ToLowerAscii(a[i]), y = b[i] == '/' ? '\\' : ToLowerAscii(b[i]);
    if (x != y) return false;
  }
  return true;
}

std::string Lower(std::string text) { return LowerAscii(std::move(text)); }

// A key path as the registry compares it.
std::string KeyName(const std::string& key) {
  // "Software\Foo\" and "software\foo" give the same name, so map lookups agree however the log
  // spelled the key.
  std::string name = Lower(key);
  while (!name.empty() && name.back() == '\\') name.pop_back();
  return name;
}

bool IsAbsolutePath(const std::string& path) {
  // A path counts as absolute when it starts with a separator or has a colon at index 1: "\x",
  // "/x" and "C:x" count, "x\y" does not.
  return (!path.empty() && (path[0] == '\\' || path[0] == '/')) || (path.size() >= 2 && path[1] == ':');
}

std::string Unquoted(const std::string& text) {
  // "\"C:\Games\Uninstall.exe\" -silent" gives C:\Games\Uninstall.exe; unquoted text, or text with
  // an unclosed quote, comes back whole.
  if (text.size() >= 2 && text.front() == '"') {
    const size_t end = text.find('"', 1);
    if (end != std::string::npos) return text.substr(1, end - 1);
  }
  return text;
}

}  // namespace

bool ClimbsOut(const std::string& path) {
  // Each part between separators is checked, including an empty last one; only a part that is
  // exactly ".." counts, so "a\..\b" climbs out while "a\..b" and "...\x" do not.
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

void Uninstaller::FindScope(const UninstallLog& log) {
  // The scope is rebuilt on each call, so nothing carries over from an earlier log.
  _installFolder.clear();
  _shortcutFolders.clear();
  _namedValues.clear();
  for (const UninstallRecord& r : log.records) {
    // The listed value names are grouped under their normalized key, lowercased, so OwnValues can
    // tell the log's values from others in the same key.
    const size_t colon = r.argument.find(':');
    if (r.kind == UninstallRecordKind::MachineValue && colon != std::string::npos)
      _namedValues[KeyName(r.argument.substr(0, colon))].insert(Lower(r.argument.substr(colon + 1)));
  }
  if (!log.path.empty()) {
    // A relative log path is taken from the current folder.
    const std::string path =
        IsAbsolutePath(log.path) ? log.path : Platform::CurrentFolder() + Platform::Separator() + log.path;
    const size_t cut = path.find_last_of("\\/");
    std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut);
    // For "C:\remove.log" the cut leaves "C:", so the separator is put back to give "C:\";
    // likewise "\remove.log" gives "\".
    if (cut != std::string::npos && (cut == 0 || path[cut - 1] == ':')) folder += path[cut];  // a drive's root
    // A log in a folder of the installation (Uninst\remove.log): the
    // product key, out of the players' reach, says where the installation
    // begins.
    std::string main;  // as the key holds it
    for (const UninstallRecord& r : log.records) {
      Platform::RegKey key;
      std::string text;
      if (r.kind != UninstallRecordKind::MachineKey || !key.Open(Platform::RegRoot::LocalMachine, r.argument) ||
          !key.GetText("MAIN", &text) || text.empty() || !PathIsInside(folder, text))
        continue;
      // Among product keys whose MAIN holds the log's folder, the longest normalized MAIN, the
      // deepest one, wins; with none, the log's own folder is the installation folder.
      if (main.empty() || NormalPath(text).size() > NormalPath(main).size()) main = text;
    }
    _installFolder = main.empty() ? folder : main;
  }
  using Platform::SpecialFolder;
  for (SpecialFolder f : {SpecialFolder::Programs, SpecialFolder::CommonPrograms, SpecialFolder::Desktop,
                          SpecialFolder::CommonDesktop, SpecialFolder::SendTo}) {
    std::string folder = Platform::GetSpecialFolder(f);
    if (!folder.empty()) _shortcutFolders.push_back(folder);
  }
}

bool Uninstaller::InInstallationFolder(const std::string& path) const {
  // An empty installation folder, as with a log without a path, puts nothing inside.
  return !_installFolder.empty() && PathIsInside(path, _installFolder);
}

Uninstaller::Place Uninstaller::Where(const std::string& path, bool folder, std::string* root) const {
  if (InInstallationFolder(path)) {
    *root = _installFolder;
    return Place::Inside;
  }
  // Below a shortcut folder, never the folder itself; of its files only
  // shortcuts (a desktop holds the player's own files too).
  auto endsWith = [&](const std::string& end) {
    // The path must be strictly longer than the ending, so a bare ".lnk" does not count; the
    // endings passed in are already lowercase.
    return path.size() > end.size() && Lower(path).compare(path.size() - end.size(), end.size(), end) == 0;
  };
  // Besides ".lnk", the ending is whatever ShortcutFile makes of "a.lnk" minus its first
  // character, lowercased.
  const bool shortcut = endsWith(".lnk") || endsWith(Lower(Platform::ShortcutFile("a.lnk").substr(1)));
  for (const std::string& shortcuts : _shortcutFolders)
    if ((folder || shortcut) && PathIsInside(path, shortcuts) && !PathIsInside(shortcuts, path)) {
      *root = shortcuts;
      return Place::Inside;
    }
  if (folder) {
    // A folder that holds the installation or a shortcut folder is OnTheWay: with C:\Games\X
    // installed, C:\Games is skipped without a problem.
    if (!_installFolder.empty() && PathIsInside(_installFolder, path)) return Place::OnTheWay;
    for (const std::string& shortcuts : _shortcutFolders)
      if (PathIsInside(shortcuts, path)) return Place::OnTheWay;
  }
  return Place::Outside;
}

std::set<std::string> Uninstaller::OwnValues(const std::string& keyPath) const {
  // The value names listed for this key in the log, plus, when the key exists, the installer's own
  // values whose contents point into this installation.
  std::set<std::string> own;
  auto named = _namedValues.find(KeyName(keyPath));
  if (named != _namedValues.end()) own = named->second;
  // Logs written before H records: the values the installer writes in
  // these keys count when they point into this installation.
  Platform::RegKey key;
  if (!key.Open(Platform::RegRoot::LocalMachine, keyPath)) return own;
  std::string text;
  // Both tests together hold only when MAIN names the installation folder itself.
  if (key.GetText("MAIN", &text) && InInstallationFolder(text) && PathIsInside(_installFolder, text)) own.insert("main");
  // Under the installed-programs key, an UninstallString whose program, with quotes stripped, lies
  // in the installation folder makes DisplayName count as ours too; the names are lowercase to
  // match the lookup.
  if (StartsWithIgnoringCase(keyPath, kUninstallEntriesKey) && key.GetText("UninstallString", &text) &&
      InInstallationFolder(Unquoted(text))) {
    own.insert("uninstallstring");
    own.insert("displayname");
  }
  return own;
}

bool Uninstaller::Run(const UninstallLog& log) {
  FindScope(log);
  // Everything but folders and the installed-programs entry, last first;
  // then the folders, deepest first, once their files are gone; the entry
  // goes last.
  std::vector<UninstallRecord> folders, entries;
  // Going backwards undoes the installation in the reverse order of the log's records.
  for (auto it = log.records.rbegin(); it != log.records.rend(); ++it) {
    if (it->kind == UninstallRecordKind::Folder)
      folders.push_back(*it);
    else if (IsInstalledProgramsEntry(*it))
      entries.push_back(*it);
    else
      Remove(*it);
  }
  // A child path is always longer than its parent, so children go first; stable_sort keeps the
  // reverse log order among paths of equal length.
  std::stable_sort(folders.begin(), folders.end(), [](const UninstallRecord& a, const UninstallRecord& b) {
    return a.argument.size() > b.argument.size();
  });
  for (const UninstallRecord& r : folders) Remove(r);
  for (const UninstallRecord& r : entries) Remove(r);
  // True only when no record was refused or failed; records already gone count as removed.
  return _problems.empty();
}

void Uninstaller::Fail(const UninstallRecord& record, const std::string& reason) {
  _problems.push_back({record, reason});
}

void Uninstaller::Remove(const UninstallRecord& r) {
  // An empty argument is skipped and counted neither way.
  if (r.argument.empty()) return;
  // An earlier value may well hold a path with "..": only the key counts.
  if (ClimbsOut(r.kind == UninstallRecordKind::DefaultValue ? FileTypes::DefaultValueRecordKey(r.argument)
                                                            : r.argument)) {
    Fail(r, "refused: the path climbs out with \"..\"");
    return;
  }
  switch (r.kind) {
    case UninstallRecordKind::File:
    case UninstallRecordKind::Folder: {
      std::string root;
      const Place place = Where(r.argument, r.kind == UninstallRecordKind::Folder, &root);
      if (place == Place::OnTheWay) return;  // a folder above the installation's: it stays
      if (place == Place::Outside) {
        Fail(r, "refused: outside the installation folder" +
                    (_installFolder.empty() ? std::string() : " " + _installFolder));
        return;
      }
      // Nothing is removed through a link that lies between the scope's root and the target.
      if (Platform::LinkOnTheWay(root.c_str(), r.argument.c_str())) {
        Fail(r, "refused: a link is on the way");
        return;
      }
      if (r.kind == UninstallRecordKind::File)
        RemoveFile(r, root);
      else
        RemoveFolder(r, root);
      break;
    }
    case UninstallRecordKind::MachineKey: RemoveMachineKey(r); break;
    case UninstallRecordKind::MachineValue: RemoveMachineValue(r); break;
    case UninstallRecordKind::ClassesKey:
      RemoveKey(r);
      // Parent keys left empty by this removal are then removed as well.
      FileTypes::RemoveEmptyParentKeys(r.argument);
      break;
    case UninstallRecordKind::UserValue: RemoveUserValue(r); break;
    case UninstallRecordKind::DefaultValue: RestoreDefaultValue(r); break;
    case UninstallRecordKind::SharedFileType: {
      size_t colon = r.argument.find(':');
      if (colon == std::string::npos) {
        Fail(r, "not an extension and an application name");
        return;
      }
      // Counted as removed whatever RemoveSharedFileType does.
      FileTypes::RemoveSharedFileType(r.argument.substr(0, colon), r.argument.substr(colon + 1));
      ++_removed;
      break;
    }
    case UninstallRecordKind::GameExplorer: {
      // The helper library is loaded and run: only the installation's own.
      const size_t colon = r.argument.find(':');
      // The text after the first ":" is the helper's path, which must lie inside the installation
      // folder; the whole record text is handed on.
      if (colon == std::string::npos || !InInstallationFolder(r.argument.substr(colon + 1))) {
        Fail(r, "refused: the Game Explorer helper is not in the installation folder");
        return;
      }
      // Without the helper library (or on a system without Game Explorer)
      // there is nothing to remove.
      RemoveGameExplorerInstance(r.argument);
      ++_removed;
      break;
    }
    case UninstallRecordKind::Firewall:
      if (!InInstallationFolder(r.argument))
        Fail(r, "refused: the program is not in the installation folder");
      else if (WindowsFirewallRemoveApp(r.argument.c_str()))
        ++_removed;
      else
        Fail(r, "the firewall did not let the program go (see the log)");
      break;
    default:  // P and Q texts name nothing to remove
      break;
  }
}

void Uninstaller::RemoveFile(const UninstallRecord& r, const std::string& root) {
  Platform::FileInfo info;
  // An entry that GetFileInfo cannot read is taken as gone; one delete without following links is
  // still tried for a link whose target is missing, and its result is ignored.
  if (!Platform::GetFileInfo(r.argument.c_str(), &info)) {
    Platform::DeleteNoFollow(root.c_str(), r.argument.c_str(), false);  // a dangling link
    ++_removed;  // gone already
    return;
  }
  // A real folder is refused, while a link to a folder is deleted as a link.
  if (info.isFolder && !info.isLink) {
    Fail(r, "a folder, not a file");
    return;
  }
  if (Platform::DeleteNoFollow(root.c_str(), r.argument.c_str(), false)) {
    ++_removed;
  } else if (!_ownProgram.empty() && SamePath(r.argument, _ownProgram)) {
    // The running uninstaller: the system keeps its file while it runs.
  } else {
    Fail(r, Platform::LastErrorText());
  }
}

void Uninstaller::RemoveFolder(const UninstallRecord& r, const std::string& root) {
  Platform::FileInfo info;
  const bool exists = Platform::GetFileInfo(r.argument.c_str(), &info);
  // A missing entry, or a file where a folder was listed, counts as removed; only the missing case
  // gets the dangling-link delete.
  if (!exists || (!info.isFolder && !info.isLink)) {
    if (!exists) Platform::DeleteNoFollow(root.c_str(), r.argument.c_str(), true);  // a dangling link
    ++_removed;
    return;
  }
  std::vector<std::string> names;
  // A link goes alone, whatever it leads to; a folder only when empty.
  if (!info.isLink && Platform::ListFolder(r.argument.c_str(), &names) && !names.empty()) return;
  if (Platform::DeleteNoFollow(root.c_str(), r.argument.c_str(), true))
    ++_removed;
  else
    Fail(r, Platform::LastErrorText());
}

void Uninstaller::RemoveKey(const UninstallRecord& r) {
  // Remove calls this only for ClassesKey records, so the root there is ClassesRoot.
  const RegRoot root = r.kind == UninstallRecordKind::ClassesKey ? RegRoot::ClassesRoot : RegRoot::LocalMachine;
  Platform::RegKey key;
  // A key that cannot be opened counts as already gone.
  if (!key.Open(root, r.argument)) {
    ++_removed;
    return;
  }
  std::vector<std::string> subkeys;
  key.Subkeys(&subkeys);
  key.Close();
  // A key with subkeys stays and counts neither way.
  if (!subkeys.empty()) return;  // keys below it are not in the log: it stays
  if (Platform::DeleteRegKey(root, r.argument))
    ++_removed;
  else
    Fail(r, Platform::LastErrorText());
}

void Uninstaller::RemoveMachineKey(const UninstallRecord& r) {
  Platform::RegKey key;
  if (!key.Open(RegRoot::LocalMachine, r.argument)) {
    ++_removed;
    return;
  }
  std::vector<std::string> subkeys, values;
  key.Subkeys(&subkeys);
  key.ValueNames(&values);
  key.Close();
  // The key goes whole only when it has no subkeys and every value is ours, so a key with no
  // values at all goes too.
  const std::set<std::string> own = OwnValues(r.argument);
  std::vector<std::string> ours;
  bool onlyOurs = subkeys.empty();  // keys below it are not in the log
  for (const std::string& value : values) {
    if (own.count(Lower(value)))
      ours.push_back(value);
    else
      onlyOurs = false;
  }
  if (onlyOurs) {
    if (Platform::DeleteRegKey(RegRoot::LocalMachine, r.argument))
      ++_removed;
    else
      Fail(r, Platform::LastErrorText());
    return;
  }
  // Someone else's values or keys are in it: the key stays, ours go.
  if (!ours.empty() && (!key.Open(RegRoot::LocalMachine, r.argument, true))) {
    Fail(r, Platform::LastErrorText());
    return;
  }
  // The first value that cannot be deleted stops the rest and records a single problem.
  for (const std::string& value : ours)
    if (!key.DeleteValue(value)) {
      Fail(r, Platform::LastErrorText());
      return;
    }
  ++_removed;
}

void Uninstaller::RemoveMachineValue(const UninstallRecord& r) {
  const size_t colon = r.argument.find(':');
  if (colon == std::string::npos) {
    Fail(r, "not a key and a value name");
    return;
  }
  Platform::RegKey key;
  Platform::RegValue value;
  const std::string name = r.argument.substr(colon + 1);
  // Counted as removed when the key will not open for writing, when the value is not there, or
  // when the delete works; only a failed delete records a problem.
  if (!key.Open(RegRoot::LocalMachine, r.argument.substr(0, colon), true) || !key.GetValue(name, &value) ||
      key.DeleteValue(name))
    ++_removed;
  else
    Fail(r, Platform::LastErrorText());
}

void Uninstaller::RestoreDefaultValue(const UninstallRecord& r) {
  FileTypes::DefaultValueBefore before;
  // The record's text is parsed back into the key and the value it held before, and that value is
  // then restored.
  if (!FileTypes::ParseDefaultValueRecord(r.argument, &before))
    Fail(r, "not a key with the value it had before");
  else if (FileTypes::RestoreDefaultValue(before))
    ++_removed;
  else
    Fail(r, Platform::LastErrorText());
}

void Uninstaller::RemoveUserValue(const UninstallRecord& r) {
  size_t colon = r.argument.find(':');
  if (colon == std::string::npos) {
    Fail(r, "not a key and a value name");
    return;
  }
  Platform::RegKey key;
  // Opened for writing; a key that will not open, or a value that is not there, counts as removed.
  if (!key.Open(RegRoot::CurrentUser, r.argument.substr(0, colon), true)) {
    ++_removed;
    return;
  }
  Platform::RegValue value;
  const std::string name = r.argument.substr(colon + 1);
  if (!key.GetValue(name, &value) || key.DeleteValue(name))
    ++_removed;
  else
    Fail(r, Platform::LastErrorText());
}
