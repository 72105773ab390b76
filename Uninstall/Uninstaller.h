// Removes what an uninstall log lists, and nothing else: files, then the
// folders left empty (deepest first), registry values and keys without
// subkeys (a key that was there before the installation only gets its
// default value back), shared file types, Game Explorer instances and
// firewall exceptions, and last the product's entry in the list of
// installed programs, once everything it stands for has gone.
//
// A log lies in a folder anyone may write to, while the uninstaller runs
// with the rights to delete anything: its records are taken as claims.
// Files and folders must lie in the installation folder (the log's own
// folder, or the product key's "MAIN" when that holds it) or in the Start
// menu, desktop and Send To folders shortcuts are made in; nothing is
// deleted through a link, and a link itself goes alone. A machine key goes
// only when it holds nothing but values the log names (H records, and the
// "MAIN" and uninstall-entry values that point into the installation);
// otherwise only those values go. Records outside this scope are refused.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "El/Install/UninstallLog.h"

class Uninstaller {
 public:
  // One record that could not be removed, or that was refused.
  struct Problem {
    UninstallRecord record;
    std::string reason;
  };

  // `ownProgram`: the running uninstaller's file, which a system that
  // keeps running programs' files may refuse to delete; that is no failure.
  explicit Uninstaller(std::string ownProgram = std::string()) : _ownProgram(std::move(ownProgram)) {}

  // Works through the log; true when nothing failed.
  bool Run(const UninstallLog& log);
  const std::vector<Problem>& Problems() const { return _problems; }
  // How many records were acted on (removed, or already gone).
  int Removed() const { return _removed; }
  // The folder the log's files and folders must lie in; empty for a log
  // that was not read from a file.
  const std::string& InstallationFolder() const { return _installFolder; }

 private:
  enum class Place { Inside, OnTheWay, Outside };
  void FindScope(const UninstallLog& log);
  // Where a record's path lies: inside a folder of the installation
  // (`root` tells which), on the way down to one (a folder record only),
  // or elsewhere.
  Place Where(const std::string& path, bool folder, std::string* root) const;
  bool InInstallationFolder(const std::string& path) const;
  // The values of a machine key that are the installation's (lower case).
  std::set<std::string> OwnValues(const std::string& key) const;
  void Remove(const UninstallRecord& record);
  void RemoveFile(const UninstallRecord& record, const std::string& root);
  void RemoveFolder(const UninstallRecord& record, const std::string& root);
  void RemoveKey(const UninstallRecord& record);
  void RemoveMachineKey(const UninstallRecord& record);
  void RemoveMachineValue(const UninstallRecord& record);
  void RemoveUserValue(const UninstallRecord& record);
  // A key that was there before the installation: its default value goes
  // back to what it was.
  void RestoreDefaultValue(const UninstallRecord& record);
  void Fail(const UninstallRecord& record, const std::string& reason);

  std::string _ownProgram;
  std::vector<Problem> _problems;
  int _removed = 0;
  std::string _installFolder;
  std::vector<std::string> _shortcutFolders;
  // Value names of the log's H records, by key (lower case).
  std::map<std::string, std::set<std::string>> _namedValues;
};

// Whether a record's path climbs with a ".." component; such records are
// never acted on.
bool ClimbsOut(const std::string& path);

// The key of the entries in the list of installed programs.
extern const char* const kUninstallEntriesKey;
