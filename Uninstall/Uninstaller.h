// Removes what an uninstall log lists, and nothing else: files, then the
// folders left empty (deepest first), registry values and keys without
// subkeys (a key that was there before the installation only gets its
// default value back), shared file types, Game Explorer instances and
// firewall exceptions, and last the product's entry in the list of
// installed programs, once everything it stands for has gone.
#pragma once

#include <string>
#include <vector>

#include "El/Install/UninstallLogReader.h"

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

 private:
  void Remove(const UninstallRecord& record);
  void RemoveFile(const UninstallRecord& record);
  void RemoveFolder(const UninstallRecord& record);
  void RemoveKey(const UninstallRecord& record);
  void RemoveUserValue(const UninstallRecord& record);
  // A key that was there before the installation: its default value goes
  // back to what it was.
  void RestoreDefaultValue(const UninstallRecord& record);
  void Fail(const UninstallRecord& record, const std::string& reason);

  std::string _ownProgram;
  std::vector<Problem> _problems;
  int _removed = 0;
};

// Whether a record's path climbs with a ".." component; such records are
// never acted on.
bool ClimbsOut(const std::string& path);

// The key of the entries in the list of installed programs.
extern const char* const kUninstallEntriesKey;
