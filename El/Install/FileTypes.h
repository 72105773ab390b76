// File types the installer and the patch program register under
// HKEY_CLASSES_ROOT, and their removal by the uninstaller.
//
// A simple file type owns its extension outright. A shared one lets several
// products use one extension: each lists itself in the extension's
// "AppsTable" with its program, icon and "fileVersion", and the highest
// version owns the association (class, open command, icon); removing a
// product hands the association to the best one left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Registry.h"

namespace FileTypes {

struct SimpleFileType {
  std::string extension;    // ".dem"
  std::string className;    // "Demo.Save"
  std::string programPath;  // full path
  std::string iconIndex;
};

struct SharedFileType {
  std::string extension;
  std::string className;
  std::string programPath;
  std::string iconIndex;
  std::string applicationName;
  uint32_t version = 0;
};

// The script's forms: "extension:class:program:icon index" and
// "extension:class:program:icon index:application name:version"; the last
// part runs to the end. `program` stays as written (relative).
SimpleFileType ParseSimpleFileType(const std::string& entry);
SharedFileType ParseSharedFileType(const std::string& entry);

// `"program" "%1"`: the open command of a program.
std::string OpenCommand(const std::string& programPath);

// A key under HKEY_CLASSES_ROOT and the text of its default value.
struct KeyText {
  std::string key, text;
};

// What a simple file type sets, in order: the extension's class, the
// class's open command and its icon.
std::vector<KeyText> SimpleFileTypeKeys(const SimpleFileType& type);

// Sets the keys of SimpleFileTypeKeys. The keys written, in order (for the
// uninstall log's C records); a key that cannot be created is left out.
std::vector<std::string> RegisterSimpleFileType(const SimpleFileType& type);

// A key that was there before a file type was registered keeps its place:
// only its default value, changed by the registration, goes back to what
// it was. The uninstall log carries this as a record of its own kind
// (UninstallRecordKind::DefaultValue), which programs that do not know it
// pass over.

struct DefaultValueBefore {
  std::string key;
  bool existed = false;  // false: the registration added the value
  Platform::RegValue old;
};

// The record's argument: the key alone when the value was added, else
// key ":" type name ":" text ("REG_SZ" or "REG_EXPAND_SZ"; the text runs
// to the end). Empty when the old value cannot ride in a log line: it is
// no text, or a line break or a NUL is in it.
std::string FormatDefaultValueRecord(const DefaultValueBefore& before);
// The key a record's argument names (what comes before the first ":").
std::string DefaultValueRecordKey(const std::string& argument);
// False for an argument FormatDefaultValueRecord cannot have written.
bool ParseDefaultValueRecord(const std::string& argument, DefaultValueBefore* before);
// Puts the old value back, or removes the added one; the key itself is
// never removed, nor made again when it has gone since. False when the
// key's value cannot be changed.
bool RestoreDefaultValue(const DefaultValueBefore& before);

// Lists the product in the extension's AppsTable and takes the
// association unless a product of a higher version owns it. A default
// value of the extension longer than `maxClassLength` bytes counts as
// absent (the programs' buffers held no more).
void RegisterSharedFileType(const SharedFileType& type, size_t maxClassLength);

// The undo of RegisterSharedFileType: drops the product from the
// AppsTable and hands the association to the highest version left (the
// later written among equals), or removes the extension and its class when
// no product is left.
void RemoveSharedFileType(const std::string& extension, const std::string& applicationName);

// After the undo of a key RegisterSimpleFileType wrote (a C record): the
// class keys above it were made for it, and go when nothing is left in
// them, nearest first.
void RemoveEmptyParentKeys(const std::string& path);

}  // namespace FileTypes
