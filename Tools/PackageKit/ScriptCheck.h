// Checks a setup script against the package it goes into, the way a
// compiler checks a source file: each problem with its line, as an error
// (the installer would fail, or do something else than the script says)
// or a warning (it works, but probably not as meant). The installer itself
// ignores most of these mistakes silently, so they would surface only on a
// player's machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace PackageKit {

struct CheckProblem {
  int line = 0;  // 1-based; 0 when the problem belongs to no line
  bool error = true;
  std::string message;
};

// "FILE:LINE: error: MESSAGE" (or "warning:"; without ":LINE" for line 0).
std::string FormatProblem(const std::string& file, const CheckProblem& problem);
bool HasErrors(const std::vector<CheckProblem>& problems);

struct ScriptCheckInput {
  std::string script;  // the bytes of setup.dat
  // The game files as the package file list names them ("\" separators,
  // ".gz" added when compressed) with the bytes the installer writes.
  struct GameFile {
    std::string name;
    uint64_t size = 0;
  };
  std::vector<GameFile> gameFiles;
  std::vector<std::string> emptyFolders;  // the game's folders without files, "\" separators
  bool gzip = false;                   // the game files went in compressed
  std::vector<std::string> dataFiles;  // names in the installer data bank, "\" separators
  std::string textsPath;               // Setup.csv, read as the installer reads it
  std::string textsName;               // how messages name it; the path when empty
};

struct ScriptCheckResult {
  std::vector<CheckProblem> problems;
  bool hasTotalSize = false;  // the script has an L line
  uint64_t copiedBytes = 0;   // what the script copies from the package
  size_t copiedFiles = 0;
};

ScriptCheckResult CheckSetupScript(const ScriptCheckInput& input);

// The script with the line "L:TOTAL" added at its end, for a script that
// leaves the total size out.
std::string WithTotalSize(const std::string& script, uint64_t total);

// The language columns of a string table's header, after preprocessing;
// empty when it has none or cannot be read.
std::vector<std::string> StringtableLanguages(const std::string& path, std::string* preprocessed = nullptr);

// The closest of `names` to `name` when it is a likely misspelling
// (ignoring case), else empty.
std::string ClosestName(const std::string& name, const std::vector<std::string>& names);

}  // namespace PackageKit
