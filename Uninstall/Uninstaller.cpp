#include "Uninstall/Uninstaller.h"

#include <algorithm>

#include "El/Install/FileTypes.h"
#include "El/Install/GameExplorer.h"
#include "El/WindowsFirewall/WindowsFirewall.h"
#include "Es/RString.h"
#include "Platform/File.h"
#include "Platform/Registry.h"

const char* const kUninstallEntriesKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

namespace {

using Platform::RegRoot;

std::string Reason() { return Platform::ErrorText(Platform::LastError()); }

bool StartsWithIgnoringCase(const std::string& text, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i)
    if (i >= text.size() || ToLowerAscii(text[i]) != ToLowerAscii(prefix[i])) return false;
  return true;
}

bool IsInstalledProgramsEntry(const UninstallRecord& r) {
  return r.kind == 'K' && StartsWithIgnoringCase(r.argument, kUninstallEntriesKey);
}

bool SamePath(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] == '/' ? '\\' : ToLowerAscii(a[i]), y = b[i] == '/' ? '\\' : ToLowerAscii(b[i]);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool ClimbsOut(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

bool Uninstaller::Run(const UninstallLog& log) {
  // Everything but folders and the installed-programs entry, last first;
  // then the folders, deepest first, once their files are gone; the entry
  // goes last.
  std::vector<UninstallRecord> folders, entries;
  for (auto it = log.records.rbegin(); it != log.records.rend(); ++it) {
    if (it->kind == 'D')
      folders.push_back(*it);
    else if (IsInstalledProgramsEntry(*it))
      entries.push_back(*it);
    else
      Remove(*it);
  }
  std::stable_sort(folders.begin(), folders.end(), [](const UninstallRecord& a, const UninstallRecord& b) {
    return a.argument.size() > b.argument.size();
  });
  for (const UninstallRecord& r : folders) Remove(r);
  for (const UninstallRecord& r : entries) Remove(r);
  return _problems.empty();
}

void Uninstaller::Fail(const UninstallRecord& record, const std::string& reason) {
  _problems.push_back({record, reason});
}

void Uninstaller::Remove(const UninstallRecord& r) {
  if (r.argument.empty()) return;
  // An earlier value may well hold a path with "..": only the key counts.
  if (ClimbsOut(r.kind == FileTypes::kDefaultValueRecord ? FileTypes::DefaultValueRecordKey(r.argument) : r.argument)) {
    Fail(r, "refused: the path climbs out with \"..\"");
    return;
  }
  switch (r.kind) {
    case 'F': RemoveFile(r); break;
    case 'D': RemoveFolder(r); break;
    case 'K':
      RemoveKey(r);
      break;
    case 'C':
      RemoveKey(r);
      FileTypes::RemoveEmptyParentKeys(r.argument);
      break;
    case 'U': RemoveUserValue(r); break;
    case FileTypes::kDefaultValueRecord: RestoreDefaultValue(r); break;
    case 'A': {
      size_t colon = r.argument.find(':');
      if (colon == std::string::npos) {
        Fail(r, "not an extension and an application name");
        return;
      }
      FileTypes::RemoveSharedFileType(r.argument.substr(0, colon), r.argument.substr(colon + 1));
      ++_removed;
      break;
    }
    case 'G':
      // Without the helper library (or on a system without Game Explorer)
      // there is nothing to remove.
      RemoveGameExplorerInstance(r.argument);
      ++_removed;
      break;
    case 'W':
      if (WindowsFirewallRemoveApp(r.argument.c_str()))
        ++_removed;
      else
        Fail(r, "the firewall did not let the program go (see the log)");
      break;
    default:  // P and Q texts name nothing to remove
      break;
  }
}

void Uninstaller::RemoveFile(const UninstallRecord& r) {
  Platform::FileInfo info;
  if (!Platform::GetFileInfo(r.argument.c_str(), &info)) {
    ++_removed;  // gone already
    return;
  }
  if (info.isFolder) {
    Fail(r, "a folder, not a file");
    return;
  }
  if (Platform::DeleteFile(r.argument.c_str())) {
    ++_removed;
  } else if (!_ownProgram.empty() && SamePath(r.argument, _ownProgram)) {
    // The running uninstaller: the system keeps its file while it runs.
  } else {
    Fail(r, Reason());
  }
}

void Uninstaller::RemoveFolder(const UninstallRecord& r) {
  if (!Platform::FolderExists(r.argument.c_str())) {
    ++_removed;
    return;
  }
  std::vector<std::string> names;
  if (Platform::ListFolder(r.argument.c_str(), &names) && !names.empty()) return;  // not empty: it stays
  if (Platform::Files().RemoveFolder(r.argument.c_str()))
    ++_removed;
  else
    Fail(r, Reason());
}

void Uninstaller::RemoveKey(const UninstallRecord& r) {
  const RegRoot root = r.kind == 'C' ? RegRoot::ClassesRoot : RegRoot::LocalMachine;
  Platform::RegKey key;
  if (!key.Open(root, r.argument)) {
    ++_removed;
    return;
  }
  std::vector<std::string> subkeys;
  key.Subkeys(&subkeys);
  key.Close();
  if (!subkeys.empty()) return;  // keys below it are not in the log: it stays
  if (Platform::DeleteRegKey(root, r.argument))
    ++_removed;
  else
    Fail(r, Reason());
}

void Uninstaller::RestoreDefaultValue(const UninstallRecord& r) {
  FileTypes::DefaultValueBefore before;
  if (!FileTypes::ParseDefaultValueRecord(r.argument, &before))
    Fail(r, "not a key with the value it had before");
  else if (FileTypes::RestoreDefaultValue(before))
    ++_removed;
  else
    Fail(r, Reason());
}

void Uninstaller::RemoveUserValue(const UninstallRecord& r) {
  size_t colon = r.argument.find(':');
  if (colon == std::string::npos) {
    Fail(r, "not a key and a value name");
    return;
  }
  Platform::RegKey key;
  if (!key.Open(RegRoot::CurrentUser, r.argument.substr(0, colon), true)) {
    ++_removed;
    return;
  }
  Platform::RegValue value;
  const std::string name = r.argument.substr(colon + 1);
  if (!key.GetValue(name, &value) || key.DeleteValue(name))
    ++_removed;
  else
    Fail(r, Reason());
}
