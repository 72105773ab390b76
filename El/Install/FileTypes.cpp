#include "El/Install/FileTypes.h"

#include <cstdlib>

#include "Platform/Registry.h"

namespace FileTypes {
namespace {

using Platform::RegKey;
using Platform::RegRoot;

// `count` parts split at ":", the last one running to the end; missing
// parts are empty.
std::vector<std::string> SplitParts(const std::string& entry, size_t count) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() + 1 < count) {
    size_t colon = entry.find(':', start);
    if (colon == std::string::npos) break;
    parts.push_back(entry.substr(start, colon - start));
    start = colon + 1;
  }
  parts.push_back(start <= entry.size() ? entry.substr(start) : std::string());
  parts.resize(count);
  return parts;
}

bool SetDefaultText(const std::string& path, const std::string& text) {
  RegKey key;
  return key.Create(RegRoot::ClassesRoot, path) && key.SetText("", text);
}

std::string Icon(const std::string& programPath, const std::string& iconIndex) { return programPath + "," + iconIndex; }

// The association of the extension's class: its open command and icon.
void SetAssociation(const std::string& className, const std::string& programPath, const std::string& icon) {
  SetDefaultText(className + "\\shell\\open\\command", OpenCommand(programPath));
  SetDefaultText(className + "\\DefaultIcon", icon);
}

struct Winner {
  std::string name;
  uint32_t version = 0;
  uint64_t time = 0;
  bool found = false;
};

// The AppsTable entry with the highest version; among equals the later
// written, and among equal times the later one in enumeration order.
Winner FindWinner(const std::string& table, const std::vector<std::string>& names) {
  Winner best;
  for (const std::string& name : names) {
    RegKey app;
    if (!app.Open(RegRoot::ClassesRoot, table + "\\" + name)) continue;
    uint32_t version = 0;
    uint64_t time = 0;
    app.GetDword("fileVersion", &version);
    app.LastWriteTime(&time);
    if (!best.found || version > best.version || (version == best.version && time >= best.time))
      best = {name, version, time, true};
  }
  return best;
}

}  // namespace

SimpleFileType ParseSimpleFileType(const std::string& entry) {
  std::vector<std::string> p = SplitParts(entry, 4);
  return {p[0], p[1], p[2], p[3]};
}

SharedFileType ParseSharedFileType(const std::string& entry) {
  std::vector<std::string> p = SplitParts(entry, 6);
  return {p[0], p[1], p[2], p[3], p[4], uint32_t(strtoul(p[5].c_str(), nullptr, 10))};
}

std::string OpenCommand(const std::string& programPath) { return "\"" + programPath + "\" \"%1\""; }

std::vector<std::string> RegisterSimpleFileType(const SimpleFileType& type) {
  const std::pair<std::string, std::string> keys[] = {
      {type.extension, type.className},
      {type.className + "\\shell\\open\\command", OpenCommand(type.programPath)},
      {type.className + "\\DefaultIcon", Icon(type.programPath, type.iconIndex)},
  };
  std::vector<std::string> written;
  for (const auto& [path, text] : keys)
    if (SetDefaultText(path, text)) written.push_back(path);
  return written;
}

void RegisterSharedFileType(const SharedFileType& type, size_t maxClassLength) {
  std::string className = type.className;
  uint32_t installed = type.version;
  bool hasDefault = false;
  RegKey existing;
  if (existing.Open(RegRoot::ClassesRoot, type.extension)) {
    std::string current;
    if (existing.GetText("", &current) && current.size() <= maxClassLength) {
      className = current;
      hasDefault = true;
    }
    existing.GetDword("fileVersion", &installed);
    existing.Close();
  }
  if (!hasDefault || installed < type.version) {
    RegKey key;
    if (key.Create(RegRoot::ClassesRoot, type.extension)) {
      if (!hasDefault) key.SetText("", type.className);
      key.SetDword("fileVersion", type.version);
    }
  }
  const std::string icon = Icon(type.programPath, type.iconIndex);
  RegKey app;
  if (app.Create(RegRoot::ClassesRoot, type.extension + "\\AppsTable\\" + type.applicationName)) {
    app.SetText("", type.programPath);
    app.SetDword("fileVersion", type.version);
    app.SetText("defaultIcon", icon);
  }
  if (type.version >= installed) SetAssociation(className, type.programPath, icon);
}

void RemoveSharedFileType(const std::string& extension, const std::string& applicationName) {
  const std::string table = extension + "\\AppsTable";
  Platform::DeleteRegKey(RegRoot::ClassesRoot, table + "\\" + applicationName);
  std::string className;
  {
    RegKey key;
    if (!key.Open(RegRoot::ClassesRoot, extension)) return;
    if (!key.GetText("", &className)) {
      // No class to hand on; other products' AppsTable entries stay.
      key.Close();
      Platform::DeleteRegKey(RegRoot::ClassesRoot, table);
      Platform::DeleteRegKey(RegRoot::ClassesRoot, extension);
      return;
    }
  }
  std::vector<std::string> names;
  RegKey tableKey;
  if (tableKey.Open(RegRoot::ClassesRoot, table)) tableKey.Subkeys(&names);
  tableKey.Close();
  Winner winner = FindWinner(table, names);
  if (winner.found) {
    RegKey app;
    std::string program, icon;
    if (!app.Open(RegRoot::ClassesRoot, table + "\\" + winner.name) || !app.GetText("", &program) ||
        !app.GetText("defaultIcon", &icon))
      return;
    RegKey key;
    if (key.Open(RegRoot::ClassesRoot, extension, true)) key.SetDword("fileVersion", winner.version);
    SetAssociation(className, program, icon);
    return;
  }
  if (!names.empty()) return;  // entries that cannot be read are not ours to remove
  for (const std::string& path : {table, extension, className + "\\shell\\open\\command", className + "\\shell\\open",
                                  className + "\\shell", className + "\\DefaultIcon", className})
    Platform::DeleteRegKey(RegRoot::ClassesRoot, path);
}

void RemoveEmptyParentKeys(const std::string& path) {
  using Platform::RegRoot;
  std::string parent = path;
  for (size_t cut; (cut = parent.rfind('\\')) != std::string::npos;) {
    parent.resize(cut);
    Platform::RegKey key;
    std::vector<std::string> subkeys, values;
    if (!key.Open(RegRoot::ClassesRoot, parent) || !key.Subkeys(&subkeys) || !subkeys.empty() ||
        !key.ValueNames(&values) || !values.empty())
      return;
    key.Close();
    if (!Platform::DeleteRegKey(RegRoot::ClassesRoot, parent)) return;
  }
}

}  // namespace FileTypes
