// The patch run's machine on the platform services: the registry, version
// resources, processes, shell links and the built-in VCDIFF decoder.
#pragma once

#include "Updrift/PatchMachine.h"

// Decodes VCDIFF deltas in process; the output appears whole or not at all.
class VcdiffDeltaDecoder : public IDeltaDecoder {
 public:
  bool Decode(const char* source, const char* delta, const char* output, std::string* error) override;
};

class SystemPatchMachine : public IPatchMachine {
 public:
  bool ReadMachineString(const std::string& key, const std::string& value, std::string* text) override;
  std::string ProgramFolder() override;
  std::string ReadExeFileVersion(const std::string& path) override;
  int FindRunningExecutable(const std::vector<std::string>& executables) override;
  void ApplyFileAssociations(ParamFile& description, const std::string& installFolder,
                             InstallRecords& records) override;
  void ApplyRegistryUpdates(ParamFile& description, const std::string& selectedDistribution) override;
  void CreateShortcuts(ParamFile& description, const std::string& gameFolder, InstallRecords& records,
                       const std::string& selectedDistribution) override;
  void RunCommands(ParamFile& description, const std::string& folder) override;
  std::unique_ptr<IDeltaDecoder> MakeDeltaDecoder(const std::string& toolPath) override;
};
