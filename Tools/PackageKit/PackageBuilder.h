// Builds an installer package: a copy of the installer program carrying
// the script, the texts, the package file list and the installer data bank
// (with the CRC list of the game files) as resources, and the game files in
// banks, either appended behind the program (with their trailer) or
// written beside it as volume files of a maximum size. Game files may go in
// gzip-compressed (".gz" added to their names). The same inputs give the
// same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "El/Install/PackageLayout.h"
#include "Tools/PackageKit/BankWriter.h"
#include "Tools/PackageKit/ScriptCheck.h"

namespace PackageKit {

struct PackageSettings {
  std::string program;     // the installer program (PE or ELF)
  std::string gameFolder;  // every file under it is a game file
  std::string script;      // setup.dat
  std::string texts;       // Setup.csv
  std::string dataFolder;  // installer data (pictures, texts, sound); may be empty
  std::string uninstaller; // added as a game file under its own name; may be empty
  // 0: banks appended to the program; otherwise volume files beside the
  // output, each at most this many bytes.
  uint64_t volumeSize = 0;
  bool gzip = false;
  // The time stamp of every entry when set; otherwise each file's own.
  bool fixedTime = false;
  uint32_t time = 0;
  // The script is checked against the package first; a script with errors
  // stops the build before anything is written.
  bool checkScript = true;
  // The installer's icon: an .ico file or a Windows program whose icon it
  // takes (Windows installers only); may be empty.
  std::string icon;
  // The product's version for the installer's file version and the list
  // of installed programs; may be empty.
  std::string version;
  // Who makes the game, for the list of installed programs; may be empty.
  std::string publisher;
  // Threads that compress and sum the game files (0: one per processor);
  // the package is the same whatever the number.
  unsigned threads = 0;
};

// One game file as it goes into the package.
struct PackagedFile {
  std::string name;    // in the package: "\" separators, ".gz" added when compressed
  std::string source;  // the game file
  std::string stored;  // what goes into the bank: the source or its compressed copy
  uint64_t size = 0;   // bytes in the bank
  uint32_t crc = 0;    // of the game file's own bytes
  std::string sha256;  // the same bytes' SHA-256 (32 bytes)
  uint32_t time = 0;
  int volume = 0;
  bool compressed = false;
};

class PackageBuilder {
 public:
  explicit PackageBuilder(PackageSettings settings) : _settings(std::move(settings)) {}
  ~PackageBuilder();
  PackageBuilder(const PackageBuilder&) = delete;
  PackageBuilder& operator=(const PackageBuilder&) = delete;

  // Hears of the bytes of each game file as it is compressed (with
  // --gzip) and as it is written into its bank; each of these phases is
  // announced first with the bytes and files it will handle.
  using PhaseFunction = void (*)(const char* phase, uint64_t bytes, uint64_t files, void* context);
  void SetProgress(BankWriter::ProgressFunction progress, PhaseFunction phase, void* context) {
    _progress = progress;
    _phase = phase;
    _progressContext = context;
  }

  // Writes the installer to `output` and, with a volume size, the volume
  // files into its folder. False with a message; the installer is then
  // left as it was.
  bool Build(const std::string& output, std::string* error);

  // After Build: the game files in package order and what was left out of
  // the game folder.
  const std::vector<PackagedFile>& Files() const { return _files; }
  // The game's empty folders the package makes (resource SETUP_FOLDER_LIST).
  const std::vector<std::string>& EmptyFolders() const { return _emptyFolders; }
  const std::vector<std::string>& Warnings() const { return _warnings; }
  // The total of the game files' sizes (before compression).
  uint64_t SourceBytes() const { return _sourceBytes; }
  // The stored size of each volume, in volume order.
  const std::vector<uint64_t>& VolumeSizes() const { return _volumeSizes; }
  // What the script check found (also after a failed build), and the total
  // size the script copies; `TotalSizeAdded` when the script had no L line
  // and the package's script got one.
  const std::vector<CheckProblem>& Problems() const { return _problems; }
  uint64_t ScriptTotalSize() const { return _scriptTotal; }
  bool TotalSizeAdded() const { return _totalAdded; }

  // The CRC list of the installer data bank: "name crc" lines (hexadecimal,
  // upper case), CR LF ended. Names with a blank or a line break cannot be
  // listed and are left out (Build warns of them).
  static std::string CrcListText(const std::vector<PackagedFile>& files);
  // The digest list beside it: "name <64 hex digits>" lines, named as in
  // the CRC list (every listable file).
  static std::string HashListText(const std::vector<PackagedFile>& files);

 private:
  bool Collect(const std::string& output, std::string* error);
  bool CheckScript(std::string* error);
  bool Prepare(std::string* error);
  bool AssignVolumes(std::string* error);
  bool DataBank(std::string* path, std::string* error) const;
  std::vector<BankWriter> VolumeBanks() const;
  bool WriteVolumeFiles(const std::vector<BankWriter>& banks, const std::string& folder, std::string* error) const;
  bool WriteProgram(std::vector<BankWriter>& banks, const std::string& output, std::string* error) const;

  PackageSettings _settings;
  std::vector<PackagedFile> _files;
  std::vector<std::string> _emptyFolders;  // of the game folder, "\" separators
  std::vector<std::string> _warnings;
  std::string _workFolder;  // compressed copies
  int _volumes = 0;
  uint64_t _sourceBytes = 0;
  std::vector<uint64_t> _volumeSizes;
  std::vector<CheckProblem> _problems;
  std::string _script;  // the script as the package carries it
  uint64_t _scriptTotal = 0;
  bool _totalAdded = false;
  BankWriter::ProgressFunction _progress = nullptr;
  PhaseFunction _phase = nullptr;
  void* _progressContext = nullptr;
};

}  // namespace PackageKit
