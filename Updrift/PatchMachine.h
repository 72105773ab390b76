// What a patch run needs of the machine beyond files: rights, the registry,
// processes, version resources, shell links, and the delta decoder. The
// program hands in the system's implementation; tests hand in their own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "El/ParamFile/ParamFile.h"
#include "Platform/File.h"
#include "Updrift/InstallRecords.h"
#include "Updrift/PatchAction.h"

class IPatchMachine {
 public:
  virtual ~IPatchMachine() = default;
  // A text value under HKEY_LOCAL_MACHINE; false when the key or value is
  // missing or longer than 259 bytes.
  virtual bool ReadMachineString(const std::string& key, const std::string& value, std::string* text) = 0;
  // The folder of the patch program itself, ending in a separator.
  virtual std::string ProgramFolder() = 0;
  // "\StringFileInfo\040904b0\FileVersion" of an executable; empty when none.
  virtual std::string ReadExeFileVersion(const std::string& path) = 0;
  // Index of the first executable some process has loaded, or -1.
  virtual int FindRunningExecutable(const std::vector<std::string>& executables) = 0;
  virtual void ApplyFileAssociations(ParamFile& description, const std::string& installFolder,
                                     InstallRecords& records) = 0;
  virtual void ApplyRegistryUpdates(ParamFile& description, const std::string& selectedDistribution) = 0;
  virtual void CreateShortcuts(ParamFile& description, const std::string& gameFolder, InstallRecords& records,
                               const std::string& selectedDistribution) = 0;
  // After a successful patch: the version the list of installed programs
  // shows for the game whose uninstall log is `logName` in `gameFolder`,
  // when that entry exists and points at this game; the value's record
  // goes to `records` for the uninstall log.
  virtual void UpdateDisplayVersion(const std::string& gameFolder, const std::string& logName,
                                    const std::string& version, InstallRecords& records) {
    (void)gameFolder, (void)logName, (void)version, (void)records;
  }
  // Runs the description's Commands in `folder` and waits for each.
  virtual void RunCommands(ParamFile& description, const std::string& folder) = 0;
  // Free bytes on the volume of `folder` (-1 when unknown), and why `path`
  // could not be written now (Platform::WriteBlocker): the checks before
  // the first write ask through here.
  virtual int64_t FreeSpace(const std::string& folder) { return Platform::FreeSpace(folder.c_str()); }
  virtual uint32_t WriteBlocker(const std::string& path) { return Platform::WriteBlocker(path.c_str()); }
  // The decoder for deltas: the given xdelta3 program, or (empty path) the
  // decoder built in.
  virtual std::unique_ptr<IDeltaDecoder> MakeDeltaDecoder(const std::string& toolPath) = 0;
};
