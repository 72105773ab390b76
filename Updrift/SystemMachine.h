// The patch run's machine on the platform services: the registry, version
// resources, processes, shell links and the built-in VCDIFF decoder.
#pragma once

#include <string>
#include <utility>

#include "Updrift/PatchMachine.h"

// Decodes VCDIFF deltas in process; the output appears whole or not at all.
class VcdiffDeltaDecoder : public IDeltaDecoder {
 public:
  bool Decode(const char* source, const char* delta, const char* output, std::string* error) override;
  bool DecodesFromMemory() const override { return true; }
  bool DecodeBytes(const char* source, const uint8_t* delta, size_t size, const char* output,
                   std::string* error) override;
};

// Decodes deltas with an xdelta3 program. "-D" keeps xdelta3 from taking a
// game file that starts like a compressed archive for one.
class XDelta3Decoder : public IDeltaDecoder {
 public:
  explicit XDelta3Decoder(std::string tool) : _tool(std::move(tool)) {}
  bool Decode(const char* source, const char* delta, const char* output, std::string* error) override;

 private:
  std::string _tool;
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
  void UpdateDisplayVersion(const std::string& gameFolder, const std::string& logName, const std::string& version,
                            InstallRecords& records) override;
  void RunCommands(ParamFile& description, const std::string& folder) override;
  std::unique_ptr<IDeltaDecoder> MakeDeltaDecoder(const std::string& toolPath) override;
};
