// The uninstall log: what an installation (and every patch after it) made,
// for the uninstaller to take away. UTF-8 text, lines ended by CR LF, the
// display name first, then one record per line: the kind's letter, ":" and
// an argument. The installer writes it whole, the patch program appends to
// it, the uninstaller and the next installation read it.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The letter each kind has in the file.
enum class UninstallRecordKind : char {
  File = 'F',            // full path of a file
  Folder = 'D',          // full path of a folder
  MachineKey = 'K',      // key of HKEY_LOCAL_MACHINE
  MachineValue = 'H',    // key ":" value name, a value of HKEY_LOCAL_MACHINE the installation wrote
  UserValue = 'U',       // key ":" value name of HKEY_CURRENT_USER
  ClassesKey = 'C',      // key of HKEY_CLASSES_ROOT
  DefaultValue = 'V',    // the earlier default value of a key of HKEY_CLASSES_ROOT a file type changed
  SharedFileType = 'A',  // extension ":" application name
  GameExplorer = 'G',    // instance GUID ":" full path of the helper library
  Firewall = 'W',        // full path of a program with a firewall exception
  Text = 'P',            // a text of the script
  Protect = 'Q',         // "protect"
};

inline char KindLetter(UninstallRecordKind kind) { return static_cast<char>(kind); }

struct UninstallRecord {
  // Upper case; a letter no kind above has is kept as it is read (a later
  // version's kind, passed over by whoever does not know it). Zero until
  // it is set.
  UninstallRecordKind kind{};
  std::string argument;
};

struct UninstallLog {
  std::string path;  // where it was read from; empty for a log made in memory
  std::string displayName;
  std::vector<UninstallRecord> records;  // in the log's order
};

// --- reading ---

// One record line (without its line end). False for a line shorter than 3
// characters or without ":" after the kind: not a record. The kind is
// taken in either case.
bool ParseUninstallRecord(const std::string& line, UninstallRecord* record);
// Lines that are not records are skipped; a lone LF also ends a line, and
// a byte-order mark before the display name is dropped.
UninstallLog ParseUninstallLog(const std::string& text);
// False when the file cannot be read.
bool ReadUninstallLog(const std::string& path, UninstallLog* log);

// --- writing ---

// The line of one record, without its line end.
std::string FormatUninstallRecord(UninstallRecordKind kind, const std::string& argument);

// Puts a log's lines together, each ended by CR LF: the display name first
// when a whole log is written, then the records in the order they come.
class UninstallLogWriter {
 public:
  UninstallLogWriter() = default;  // records to append to an existing log
  explicit UninstallLogWriter(const std::string& displayName) { _text = displayName + "\r\n"; }

  void Add(UninstallRecordKind kind, const std::string& argument) { AddLine(FormatUninstallRecord(kind, argument)); }
  // A record already in its line form.
  void AddLine(const std::string& record) { _text += record + "\r\n"; }

  const std::string& Text() const { return _text; }
  bool Empty() const { return _text.empty(); }
  // Replaces the file at `path` with the log, atomically. False when that
  // failed. `noteTemp` is told the temporary file's name before it is made
  // (see Platform::WriteFileAtomic).
  bool Save(const std::string& path, const std::function<bool(const std::string& temp)>& noteTemp = {}) const;
  // Adds the lines at the end of the file at `path`, made when missing.
  // False when it could not be opened or written.
  bool AppendTo(const std::string& path) const;

 private:
  std::string _text;
};
