// The package's resources, file list, volumes and installer data.
#include "Setup/PackageSources.h"

#include <cstdio>
#include <cstring>

#include "El/Install/BankExtractor.h"
#include "El/Install/SafePath.h"
#include "El/QStream/FileBuffer.h"
#include "El/QStream/QFBank.h"
#include "Es/AppFrame.h"
#include "Platform/File.h"
#include "Platform/Process.h"
#include "Setup/SetupNames.h"

namespace {

// Keeps the trailing separator: "D:\pkg\setup.exe" gives "D:\pkg\"; a bare name gives an empty
// string.
std::string FolderOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Stores pointers into the bank's own entries; they stay valid only while that bank lives.
void CollectEntry(const FileInfo& info, void* context) {
  static_cast<std::vector<const FileInfo*>*>(context)->push_back(&info);
}

}  // namespace

bool ParsePackageFileList(Platform::ByteRange bytes, std::vector<PackageFile>* files) {
  return PackageLayout::ParseFileList(bytes.data, bytes.size, files);
}

std::vector<VolumeRange> ReadVolumeTrailer(const std::string& path) {
  std::vector<VolumeRange> volumes = PackageLayout::ReadVolumeTable(path.c_str());
  for (size_t i = 0; i < volumes.size(); ++i)
    LogLine("setup%02d.bin start=%u size=%u", int(i + 1), unsigned(volumes[i].start), unsigned(volumes[i].size));
  return volumes;
}

std::string InstallerDataFolderName(const std::string& productName) {
  std::string name = productName;
  // "Game: Gold" becomes "Game  Gold - Installer".
  for (char& c : name)
    if (c == ':') c = ' ';
  return name + " - Installer";
}

std::string InstallerDataFolder(const std::string& productName) {
  std::string temp = Platform::TempFolder();
  const std::string name = InstallerDataFolderName(productName);
  // An empty temporary folder, or a name that would leave it, gives an empty path.
  if (temp.empty() || UnsafeRelativePath(name)) return std::string();
  return temp + name;
}

std::string PackageSources::ModuleFile() const {
  return _modulePath.empty() ? Platform::ExecutablePath() : _modulePath;
}

bool PackageSources::OpenModule() {
  // The module is opened at most once; after a failure _module stays null and every lookup fails.
  if (!_moduleTried) {
    _moduleTried = true;
    _module = std::make_unique<Platform::ResourceModule>();
    if (!(_modulePath.empty() ? _module->OpenSelf() : _module->Open(_modulePath.c_str()))) _module.reset();
  }
  return _module != nullptr;
}

bool PackageSources::FindSetupResource(const std::string& name, Platform::ByteRange* bytes) {
  return OpenModule() && _module->Find(name.c_str(), bytes);
}

void PackageSources::LoadPackageFileList() {
  if (_filesLoaded) return;
  _filesLoaded = true;
  Platform::ByteRange bytes;
  // No resource leaves _hasList false and _files empty.
  if (!FindSetupResource("SETUP_FILE_LIST", &bytes)) return;
  _hasList = true;
  // A list that ends early still counts as present; only the error is reported.
  if (!ParsePackageFileList(bytes, &_files)) ReportError("The package file list ends early");
}

const std::vector<std::string>& PackageSources::EmptyFolders() {
  // Loaded once; without the resource the list stays empty.
  if (_emptyFoldersLoaded) return _emptyFolders;
  _emptyFoldersLoaded = true;
  Platform::ByteRange bytes;
  if (FindSetupResource(PackageLayout::kFolderListResource, &bytes))
    _emptyFolders = PackageLayout::ParseFolderList(std::string(reinterpret_cast<const char*>(bytes.data), bytes.size));
  return _emptyFolders;
}

const std::vector<PackageFile>& PackageSources::Files() {
  LoadPackageFileList();
  return _files;
}

bool PackageSources::HasFileList() {
  LoadPackageFileList();
  return _hasList;
}

int PackageSources::FindPackageFile(const std::string& name) {
  // Indexed on first use: the script may name each of thousands of files.
  if (_volumeByName.empty() && !Files().empty()) {
    _volumeByName.reserve(_files.size());
    for (const PackageFile& file : _files)  // the first entry of a name counts
      _volumeByName.emplace(LowerAscii(file.name), file.volume == 255 ? -1 : file.volume);
  }
  auto found = _volumeByName.find(LowerAscii(name));
  return found == _volumeByName.end() ? -1 : found->second;
}

bool PackageSources::ListUsesVolumes() {
  for (const PackageFile& file : Files())
    if (file.volume >= 1 && file.volume <= 127) return true;
  return false;
}

void PackageSources::LoadVolumeTable() {
  if (_volumesLoaded) return;
  _volumesLoaded = true;
  _volumes = ReadVolumeTrailer(ModuleFile());
}

VolumeRange PackageSources::SelectVolume(int volume) const {
  // With three volumes, 3 gives _volumes[2], while 0 and 4 give the default range.
  if (volume < 1 || size_t(volume) > _volumes.size()) return VolumeRange();
  return _volumes[size_t(volume) - 1];
}

bool PackageSources::FindVolumeDirectory(const std::string& sourceDirectory, std::string* volumeDirectory) {
  // The source directory is tried before the module's folder, and the directory found carries a
  // trailing separator.
  for (const std::string& folder : {sourceDirectory, FolderOf(ModuleFile())}) {
    if (!folder.empty() && Platform::FileExists((WithSeparator(folder) + VolumeFileName(1)).c_str())) {
      *volumeDirectory = WithSeparator(folder);
      return true;
    }
  }
  return false;
}

bool PackageSources::ExtractBankResource(const std::string& resource, const std::string& folder, std::string* error) {
  Platform::ByteRange bytes;
  // A missing resource is a success: nothing is unpacked and no folder is made.
  if (!FindSetupResource(resource, &bytes)) return true;  // nothing to unpack
  QFBank bank;
  bank.SetPlainFileOverrides(false);
  Ref<IFileBuffer> buffer(new FileBufferFromMemory(bytes.data, QFileSize(bytes.size)));
  if (folder.empty() || !bank.OpenBuffer(buffer.GetRef()) || !bank.Load()) {
    *error = resource + ": not a bank";
    return false;
  }
  if (!Platform::CreateFolders(folder.c_str())) {
    *error = folder + ": " + Platform::LastErrorText();
    return false;
  }
  std::vector<const FileInfo*> entries;
  bank.ForEachFile(CollectEntry, &entries);
  BankExtractor extractor(bank, folder);
  bool ok = true;
  // Every job runs; *error keeps the first failure and ok turns false on any.
  for (const BankExtractor::Job& job : extractor.ExtractAll(entries)) {
    if (job.error.empty()) continue;
    if (ok) *error = std::string(job.info->name.Data()) + ": " + job.error;
    ok = false;
  }
  return ok;
}
