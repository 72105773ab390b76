// Where the pieces of a package are found: the named resources of the
// resource module, the package file list, the banks appended to the
// module's file (found through the "BANK" trailer at its end), the numbered
// volume files "setupNN.bin", the discs, and the installer data bank that
// is unpacked into a folder of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Resource.h"
#include "Platform/ResourceName.h"

// One entry of the package file list.
struct PackageFile {
  std::string name;  // relative to the package root, "\" separators
  uint32_t size = 0;
  int volume = 255;  // 0 resource, 1..127 bank volume, 255 loose
};

// One appended volume: a byte range of the module's file.
struct VolumeRange {
  uint64_t start = 0;
  uint64_t size = 0;
};

// The package file list of "SETUP_FILE_LIST": a u32 count, then per entry a
// zero-ended name, a u32 size and a volume byte. False when the bytes end
// before the entries do (the entries read so far are kept).
bool ParsePackageFileList(Platform::ByteRange bytes, std::vector<PackageFile>* files);

// The appended volumes named by the trailer at the end of `path`; empty when
// the file has none (no exact "BANK" magic where the trailer says).
std::vector<VolumeRange> ReadVolumeTrailer(const std::string& path);

// "setup%02d.bin".
std::string VolumeFileName(int volume);

class PackageSources {
 public:
  // The file whose resources hold the package; empty: the program itself.
  void SetResourceModulePath(const std::string& path) { _modulePath = path; }
  // The resource module's file (the program's own when none was given).
  std::string ModuleFile() const;

  // The resource `name` (UTF-8, any case); the module is opened on first use.
  bool FindSetupResource(const std::string& name, Platform::ByteRange* bytes);

  // The package file list, read once on first use.
  void LoadPackageFileList();
  const std::vector<PackageFile>& Files();
  bool HasFileList();
  // The volume of a listed file; -1 when absent, loose, or without a list.
  int FindPackageFile(const std::string& name);

  // The appended volumes of the module's file, read once.
  void LoadVolumeTable();
  bool VolumeTableLoaded() const { return _volumesLoaded; }
  // (0, 0) for a volume that is not appended.
  VolumeRange SelectVolume(int volume) const;
  size_t AppendedVolumes() const { return _volumes.size(); }
  // The list names a file in a bank volume.
  bool ListUsesVolumes();

  // The folder with "setup01.bin": the source directory, else the module's
  // folder; false when neither has it.
  bool FindVolumeDirectory(const std::string& sourceDirectory, std::string* volumeDirectory);

  // Unpacks a bank resource into `folder`, refusing names that would land
  // outside it; false when something could not be written.
  bool ExtractBankResource(const std::string& resource, const std::string& folder, std::string* error);

 private:
  bool OpenModule();

  std::string _modulePath;
  std::unique_ptr<Platform::ResourceModule> _module;
  bool _moduleTried = false;
  std::vector<PackageFile> _files;
  bool _filesLoaded = false;
  bool _hasList = false;
  std::vector<VolumeRange> _volumes;
  bool _volumesLoaded = false;
};

// The installer data folder of a product: the temporary folder + the
// product name with ":" turned into blanks + " - Installer".
std::string InstallerDataFolder(const std::string& productName);
