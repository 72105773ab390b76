/*
 * Parses the script's colon-separated file type entries and writes, records and undoes their keys
 * under HKEY_CLASSES_ROOT. A simple type sets three default values directly. A shared type goes
 * through the extension's AppsTable: RegisterSharedFileType always lists the product but takes the
 * association only when its version is not below the extension's fileVersion. RemoveSharedFileType
 * hands the association to the entry FindWinner picks. The default value records let the
 * uninstaller put back or remove a default value that a registration changed, and
 * RemoveEmptyParentKeys prunes class keys left empty after an undo.
 */
#include "El/Install/FileTypes.h"

#include <cstdlib>

#include "Platform/File.h"
#include "Platform/Registry.h"

namespace FileTypes {
namespace {

using Platform::RegKey;
using Platform::RegRoot;

// `count` parts split at ":", the last one running to the end; missing
// parts are empty.
std::vector<std::string> SplitParts(const std::string& entry, size_t count) {
  // Example: "a:b:c" with count 4 gives "a", "b", "c", "" and "a:b:c:d:e" gives "a", "b", "c",
  // "d:e"; the loop stops one short of `count` so the rest lands whole in the last part.
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() + 1 < count) {
    size_t colon = entry.find(':', start);
    if (colon == std::string::npos) break;
    parts.push_back(entry.substr(start, colon - start));
    start = colon + 1;
  }
  parts.push_back(start <= entry.size() ? entry.substr(start) : std::string());
  // Pads missing parts with empty strings, so callers may index up to count - 1 without checking.
  parts.resize(count);
  return parts;
}

bool SetDefaultText(const std::string& path, const std::string& text) {
  RegKey key;
  // Both the created key and the set value must succeed; the empty name is the key's default
  // value.
  return key.Create(RegRoot::ClassesRoot, path) && key.SetText("", text);
}

// The names the registry tools give the two text types; null for others.
const char* TextTypeName(Platform::RegType type) {
  switch (type) {
    case Platform::RegSz: return "REG_SZ";
    case Platform::RegExpandSz: return "REG_EXPAND_SZ";
    default: return nullptr;
  }
}

// The "path,index" form, e.g. "game.exe" and "0" give "game.exe,0".
std::string Icon(const std::string& programPath, const std::string& iconIndex) { return programPath + "," + iconIndex; }

// The association of the extension's class: its open command and icon.
void SetAssociation(const std::string& className, const std::string& programPath, const std::string& icon) {
  // Both keys are tried; failures are not reported.
  SetDefaultText(className + "\\shell\\open\\command", OpenCommand(programPath));
  SetDefaultText(className + "\\DefaultIcon", icon);
}

struct Winner {
  std::string name;
  uint32_t version = 0;
  uint64_t time = 0;
  // Stays false until an entry's key opens, so unreadable entries never win.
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
    // The >= lets a later entry replace an equal one: two entries with version 3 and the same time
    // leave the second as the winner.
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
  // strtoul takes the leading decimal digits, so a version part with no digits parses as 0.
  return {p[0], p[1], p[2], p[3], p[4], uint32_t(strtoul(p[5].c_str(), nullptr, 10))};
}

// The quotes keep a program path with blanks whole, and "%1" is the file being opened.
std::string OpenCommand(const std::string& programPath) { return "\"" + programPath + "\" \"%1\""; }

std::vector<KeyText> SimpleFileTypeKeys(const SimpleFileType& type) {
  // This order is also the order of the list RegisterSimpleFileType returns.
  return {
      {type.extension, type.className},
      {type.className + "\\shell\\open\\command", OpenCommand(type.programPath)},
      {type.className + "\\DefaultIcon", Icon(type.programPath, type.iconIndex)},
  };
}

std::vector<std::string> RegisterSimpleFileType(const SimpleFileType& type) {
  std::vector<std::string> written;
  for (const KeyText& key : SimpleFileTypeKeys(type))
    if (SetDefaultText(key.key, key.text)) written.push_back(key.key);
  return written;
}

std::string FormatDefaultValueRecord(const DefaultValueBefore& before) {
  // Without a colon, ParseDefaultValueRecord reads the record as a value the registration added.
  if (!before.existed) return before.key;
  const char* type = TextTypeName(before.old.type);
  // The three-character string puts the NUL itself among the characters searched for; an empty
  // result means the old value cannot be recorded.
  if (!type || before.old.data.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return std::string();
  return before.key + ":" + type + ":" + before.old.data;
}

// Without a colon, find gives npos and the whole argument is the key.
std::string DefaultValueRecordKey(const std::string& argument) { return argument.substr(0, argument.find(':')); }

bool ParseDefaultValueRecord(const std::string& argument, DefaultValueBefore* before) {
  const size_t colon = argument.find(':');
  before->key = DefaultValueRecordKey(argument);
  before->existed = colon != std::string::npos;
  before->old = Platform::RegValue();
  // The key is filled in before the checks, so a caller can read it even when parsing fails.
  if (before->key.empty()) return false;
  if (!before->existed) return true;
  const size_t second = argument.find(':', colon + 1);
  if (second == std::string::npos) return false;
  // Only the text between the first two colons is the type name; everything after the second
  // colon, colons included, is the old text.
  const std::string typeName = argument.substr(colon + 1, second - colon - 1);
  for (Platform::RegType type : {Platform::RegSz, Platform::RegExpandSz})
    if (typeName == TextTypeName(type)) {
      before->old = Platform::RegValue::Text(argument.substr(second + 1), type);
      return true;
    }
  // An unknown type name fails, and `old` stays reset.
  return false;
}

bool RestoreDefaultValue(const DefaultValueBefore& before) {
  RegKey key;
  // A key that cannot be opened counts as restored only when it no longer exists, so it is never
  // made again.
  if (!key.Open(RegRoot::ClassesRoot, before.key, true)) return Platform::LastError() == Platform::ErrFileNotFound;
  if (before.existed) return key.SetValue("", before.old);
  Platform::RegValue now;
  // An added value already gone counts as success; otherwise it is deleted.
  return !key.GetValue("", &now) || key.DeleteValue("");
}

void RegisterSharedFileType(const SharedFileType& type, size_t maxClassLength) {
  std::string className = type.className;
  uint32_t installed = type.version;
  bool hasDefault = false;
  RegKey existing;
  // An existing class of acceptable length is reused, so the association goes to the class the
  // extension already names.
  if (existing.Open(RegRoot::ClassesRoot, type.extension)) {
    std::string current;
    if (existing.GetText("", &current) && current.size() <= maxClassLength) {
      className = current;
      hasDefault = true;
    }
    existing.GetDword("fileVersion", &installed);
    existing.Close();
  }
  // Example: the extension has fileVersion 5 and we bring 4, so nothing is written here; bringing
  // 6 raises fileVersion to 6 and keeps the existing class.
  if (!hasDefault || installed < type.version) {
    RegKey key;
    if (key.Create(RegRoot::ClassesRoot, type.extension)) {
      if (!hasDefault) key.SetText("", type.className);
      key.SetDword("fileVersion", type.version);
    }
  }
  const std::string icon = Icon(type.programPath, type.iconIndex);
  RegKey app;
  // Listed even when a higher version owns the association, so that product's removal can hand it
  // back to this one.
  if (app.Create(RegRoot::ClassesRoot, type.extension + "\\AppsTable\\" + type.applicationName)) {
    app.SetText("", type.programPath);
    app.SetDword("fileVersion", type.version);
    app.SetText("defaultIcon", icon);
  }
  // With no fileVersion read, `installed` equals our own version, so a fresh extension always
  // takes the association.
  if (type.version >= installed) SetAssociation(className, type.programPath, icon);
}

void RemoveSharedFileType(const std::string& extension, const std::string& applicationName) {
  const std::string table = extension + "\\AppsTable";
  // Our entry goes first so FindWinner does not pick it again.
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
    // If the winner's program or icon cannot be read, the association is left as it is.
    if (!app.Open(RegRoot::ClassesRoot, table + "\\" + winner.name) || !app.GetText("", &program) ||
        !app.GetText("defaultIcon", &icon))
      return;
    RegKey key;
    // The extension's fileVersion drops to the winner's, so a later registration compares against
    // it.
    if (key.Open(RegRoot::ClassesRoot, extension, true)) key.SetDword("fileVersion", winner.version);
    SetAssociation(className, program, icon);
    return;
  }
  if (!names.empty()) return;  // entries that cannot be read are not ours to remove
  // Children are deleted before their parents, the class itself last.
  for (const std::string& path : {table, extension, className + "\\shell\\open\\command", className + "\\shell\\open",
                                  className + "\\shell", className + "\\DefaultIcon", className})
    Platform::DeleteRegKey(RegRoot::ClassesRoot, path);
}

// Example: for "A\\B\\C" it checks "A\\B" and then "A"; the path itself is never touched, and the
// walk stops at the first key that is missing, holds anything, or cannot be deleted.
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
