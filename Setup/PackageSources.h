// Where the pieces of a package are found: the named resources of the
// resource module, the package file list, the banks appended to the
// module's file (found through the "BANK" trailer at its end), the numbered
// volume files "setupNN.bin", the discs, and the installer data bank that
// is unpacked into a folder of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "El/Install/PackageLayout.h"
#include "Platform/Resource.h"
#include "Platform/ResourceName.h"

// The file list and the appended volumes are laid out as the package
// builder writes them.
using PackageFile = PackageLayout::FileEntry;
using VolumeRange = PackageLayout::AppendedVolume;
using PackageLayout::VolumeFileName;

// The package file list of "SETUP_FILE_LIST"; false when the bytes do not
// hold exactly the entries they count.
bool ParsePackageFileList(Platform::ByteRange bytes, std::vector<PackageFile>* files);

// The appended volumes named by the trailer at the end of `path` (each one
// logged); empty when the file has none.
std::vector<VolumeRange> ReadVolumeTrailer(const std::string& path);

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
  // The game's empty folders the package names, read once on first use.
  const std::vector<std::string>& EmptyFolders();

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
  std::unordered_map<std::string, int> _volumeByName;  // folded name -> volume
  bool _filesLoaded = false;
  bool _hasList = false;
  std::vector<std::string> _emptyFolders;
  bool _emptyFoldersLoaded = false;
  std::vector<VolumeRange> _volumes;
  bool _volumesLoaded = false;
};

// The installer data folder of a product: the temporary folder + the
// product name with ":" turned into blanks + " - Installer"; empty when
// that name would leave the temporary folder (it is deleted with all it
// holds at the end).
std::string InstallerDataFolder(const std::string& productName);
// That folder's name, relative to the temporary folder.
std::string InstallerDataFolderName(const std::string& productName);
