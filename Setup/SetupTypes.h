// The records an installation is made of: the result codes, the items the
// script lists, the discs, the CRC list and the uninstall logs.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

enum SetupResult : int32_t {
  ResultOk = 0,
  ResultInternalError = 1,
  ResultCancelled = 2,
  ResultError = 3,
  ResultRestart = -1,
  ResultDirectXFailed = -2,
};

// The process exit code of a result: 0 done, 1 internal error, 2 cancelled,
// 3 error, 4 restart needed, so that scripts can tell the outcome.
int ExitCodeOfResult(int result);

// A disc of a multi-disc package (one per C line).
struct CCdRom {
  std::string label;
  std::string testFile;  // relative to the disc's root
  std::string folder;    // relative to the disc's root; may be empty
};

// One file, folder, shortcut or program line of the script.
struct CSetupFileItem {
  std::string source;       // package-relative (a shortcut's name)
  std::string destination;  // relative to the destination directory (a shortcut's target)
  std::string arguments;    // shortcuts only
  uint32_t expectedCrc = 0;
  bool hasCrc = false;
  std::string expectedSha256;  // from "setup.sha256": 32 bytes, or empty
  std::vector<std::string> logNames;  // the open-log stack at the item's line
  int disc = -1;                      // index into the disc list, -1: none
  bool folder = false;                // a folder still to be expanded
  bool makeFolder = false;            // an empty folder of the game, made as it is
  int volume = -1;                    // -1 loose, 0 resource, 1.. a bank volume
};

// One line of "setup.crc".
struct CCrcFile {
  std::string name;
  uint32_t crc = 0;
};

// The lines of "setup.crc": a name, a blank and a hexadecimal CRC; lines
// without a blank are skipped.
std::vector<CCrcFile> ParseCrcList(const std::string& text);

// One uninstall log.
struct CSetupLogFileItem {
  std::vector<std::string> logNames;  // the open-log stack, ending with its own name
  std::string name;                   // relative to the destination directory
  std::vector<std::string> records;   // "K:argument", in insertion order, no duplicates
  // Hash of a record -> its index in `records`: a record is looked for
  // there, not in every record before it (an installation adds a few for
  // each of its thousands of files).
  std::unordered_multimap<size_t, size_t> recordIndex;
  bool uninstallerRelative = false;
  std::string uninstallerPath;
  std::string displayName;
  std::string displayText;
};

// One slide-show picture.
struct SetupPicture {
  std::string file;
  double weight = 0;
  uint64_t threshold = 0;  // copied bytes from which it is shown
};

enum class DirectXMode { Dialog = 0, Silent = 1, No = 2 };
enum class ForceInstall { No = 0, Yes = 1, Silent = 2 };
enum class ShortcutList { StartMenu = 0, Desktop = 1, SendTo = 2 };
