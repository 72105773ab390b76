// Reads an uninstall log: UTF-8 text, lines ended by CR LF, the display
// name first, then one record per line: a kind letter, ":" and an argument
// (F file, D folder, K key of HKEY_LOCAL_MACHINE, U key and value of
// HKEY_CURRENT_USER, C key of HKEY_CLASSES_ROOT, A shared file type, G Game
// Explorer instance, W firewall program, P text, Q "protect", V the earlier
// default value of a key of HKEY_CLASSES_ROOT that a file type changed, H
// key and value name of a value of HKEY_LOCAL_MACHINE the installation
// wrote).
#pragma once

#include <string>
#include <vector>

struct UninstallRecord {
  char kind = 0;  // upper case
  std::string argument;
};

struct UninstallLog {
  std::string path;  // where it was read from; empty for a log made in memory
  std::string displayName;
  std::vector<UninstallRecord> records;  // in the log's order
};

// Lines shorter than 3 characters or without ":" after the kind are not
// records and are skipped; a lone LF also ends a line, and a byte-order
// mark before the display name is dropped.
UninstallLog ParseUninstallLog(const std::string& text);
// False when the file cannot be read.
bool ReadUninstallLog(const std::string& path, UninstallLog* log);
