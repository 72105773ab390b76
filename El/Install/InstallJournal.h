// The journal of an installation in progress: a file in the destination
// that says, before each change is made, what the change is (a file made,
// a player's file moved aside, a folder created, a registry value or key
// written). When the run is killed, the next start of the installer or of
// the installed uninstaller reads it and undoes the run; a run that ended
// well marks it finished and removes it.
//
// The journal lies in a folder players may write to, while the programs
// that read it may run with every right: its records are claims, acted on
// only inside the scope the reader gives (the folder, the shortcut folders,
// the registry keys the product writes), never through a link.
#pragma once

#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include "Platform/File.h"
#include "Platform/Registry.h"

class InstallJournal {
 public:
  static constexpr const char* kFileName = "setup.journal";

  InstallJournal() = default;
  ~InstallJournal() { Close(); }
  InstallJournal(const InstallJournal&) = delete;
  InstallJournal& operator=(const InstallJournal&) = delete;

  // Starts a new journal in `folder` (which must exist); false when it
  // cannot be written.
  bool Begin(const std::string& folder);
  bool IsOpen() const { return Platform::IsValid(_file); }
  const std::string& Path() const { return _path; }

  // Each note is on its way to the disc before the change it names is made.
  bool NoteBackup(const std::string& original, const std::string& backup);
  bool NoteFile(const std::string& path);
  bool NoteFolder(const std::string& path);
  bool NoteValue(Platform::RegRoot root, const std::string& key, const std::string& name, bool existed,
                 const Platform::RegValue& old);
  bool NoteKey(Platform::RegRoot root, const std::string& key);

  // The run is done: whatever a later reader finds is kept. The backups
  // may then go, and Finish removes the journal.
  bool MarkDone();
  void Finish();
  // The run was undone by its own rollback: the journal goes.
  void Discard() { Finish(); }
  // Closes the file and leaves it (what a killed run leaves).
  void Close();

 private:
  bool Write(const std::string& line, bool sync);

  Platform::FileHandle _file = Platform::InvalidFile;
  std::string _path;
};

// Where an interrupted run's records may act.
struct JournalScope {
  std::string folder;                    // where the journal lies (the destination)
  std::vector<std::string> otherFolders;  // shortcut folders
  // The registry keys whose values the product writes: values are put
  // back only in these, and created keys go only when they are one of
  // these or lie on the way to one (and are empty).
  std::vector<std::pair<Platform::RegRoot, std::string>> registryKeys;
};

struct JournalRecovery {
  bool found = false;        // there was a journal
  bool rolledBack = false;   // it was an interrupted run, now undone
  std::vector<std::string> refused;   // records outside the scope
  std::vector<std::string> failures;  // records that could not be undone
};

// Undoes the run whose journal lies in `scope.folder`, last change first,
// or finishes one that was marked done (its backups go); then removes the
// journal. Without a journal nothing happens.
JournalRecovery RecoverInterruptedRun(const JournalScope& scope);
