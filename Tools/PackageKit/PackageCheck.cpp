/*
 * Checks a built installer's script against the package's contents. CheckPackage reads the
 * program's resources, where the script and texts are required, and passes the file list, empty
 * folders and data bank names to CheckSetupScript. For ".gz" entries, Volumes opens each volume
 * once, from the package itself or from the volume files beside it, so that the gzip trailer can
 * give the size the installer will write. The texts are copied to a temporary file because their
 * preprocessor reads from disk.
 */
#include "Tools/PackageKit/PackageCheck.h"

#include <map>
#include <memory>

#include "El/Install/PackageLayout.h"
#include "El/QStream/FileBuffer.h"
#include "El/QStream/QFBank.h"
#include "Platform/File.h"
#include "Platform/Resource.h"

namespace PackageKit {
namespace {

bool EndsWithGz(const std::string& name) {
  // Letter case is ignored by setting bit 0x20 ('G' | 0x20 is 'g'); a name of just ".gz" does not
  // count.
  return name.size() > 3 && name[name.size() - 3] == '.' && (name[name.size() - 2] | 0x20) == 'g' &&
         (name[name.size() - 1] | 0x20) == 'z';
}

// The banks of a package's volumes, each opened once.
class Volumes {
 public:
  Volumes(const std::string& package)
      : _package(package), _appended(PackageLayout::ReadVolumeTable(package.c_str())) {}

  QFBank* Bank(int volume) {
    // A volume that fails to open is also kept, closed, so it is not tried again and keeps
    // returning null.
    std::unique_ptr<QFBank>& bank = _banks[volume];
    if (!bank) {
      bank = std::make_unique<QFBank>();
      bank->SetPlainFileOverrides(false);
      bool open = false;
      // Volumes up to the count in the appended table are ranges inside the package; higher
      // numbers are volume files. `volume` must be at least 1, as the caller checks.
      if (size_t(volume) <= _appended.size()) {
        const PackageLayout::AppendedVolume& v = _appended[size_t(volume) - 1];
        open = bank->OpenRange(_package.c_str(), v.start, v.size);
      } else {
        const std::string path = PackageLayout::VolumeFolder(_package) + Platform::Separator() +
                                 PackageLayout::VolumeFileName(volume);
        open = Platform::FileExists(path.c_str()) && bank->OpenRange(path.c_str(), 0, 0);
      }
      if (!open || !bank->Load()) bank->Close();
    }
    return bank->IsLoaded() ? bank.get() : nullptr;
  }

 private:
  std::string _package;
  std::vector<PackageLayout::AppendedVolume> _appended;
  std::map<int, std::unique_ptr<QFBank>> _banks;
};

// The bytes the installer writes for a ".gz" entry: the size its gzip
// trailer records (modulo 4 GiB, as gzip keeps it).
uint64_t GzipWrittenSize(QFBank& bank, const std::string& name, uint64_t stored) {
  const FileInfo* info = bank.Find(name.c_str());
  if (!info || info->length < 4) return stored;
  Ref<IFileBuffer> tail = bank.Read(name.c_str(), info->length - 4, 4);
  unsigned char bytes[4];
  if (!tail || tail->GetSize() != 4 || tail->Read(bytes, 0, 4) != 4) return stored;
  // The last four bytes read little-endian: 10 27 00 00 gives 10000. A missing entry or a short
  // read falls back to the stored size.
  return uint64_t(bytes[0]) | uint64_t(bytes[1]) << 8 | uint64_t(bytes[2]) << 16 | uint64_t(bytes[3]) << 24;
}

void AddName(const FileInfo& info, void* context) {
  std::string name = info.tableName.Data();
  // Prefers the table name and falls back to the plain name when it is empty.
  static_cast<std::vector<std::string>*>(context)->push_back(name.empty() ? info.name.Data() : name);
}

}  // namespace

bool CheckPackage(const std::string& package, ScriptCheckResult* result, std::string* error) {
  Platform::ResourceModule module;
  if (!module.Open(package.c_str(), Platform::ResourceModule::Reader::Portable)) {
    *error = package + ": cannot read its resources (not a PE or ELF program, or unreadable)";
    return false;
  }
  Platform::ByteRange script, texts, list, data;
  if (!module.Find(PackageLayout::kScriptResource, &script) || !module.Find(PackageLayout::kTextsResource, &texts)) {
    *error = package + ": no " + PackageLayout::kScriptResource + " or " + PackageLayout::kTextsResource +
             " resource: not an installer package";
    return false;
  }
  ScriptCheckInput input;
  input.script.assign(reinterpret_cast<const char*>(script.data), script.size);

  std::vector<PackageLayout::FileEntry> entries;
  // A package without a file list is checked as having no game files; one that cannot be parsed
  // fails.
  if (module.Find(PackageLayout::kFileListResource, &list) &&
      !PackageLayout::ParseFileList(list.data, list.size, &entries)) {
    *error = package + ": the file list " + PackageLayout::kFileListResource + " is damaged";
    return false;
  }
  Volumes volumes(package);
  for (const PackageLayout::FileEntry& e : entries) {
    uint64_t size = e.size;
    if (EndsWithGz(e.name)) {
      input.gzip = true;
      if (e.volume >= 1 && e.volume <= PackageLayout::kMaxVolume)
        if (QFBank* bank = volumes.Bank(e.volume)) size = GzipWrittenSize(*bank, e.name, e.size);
    }
    input.gameFiles.push_back({e.name, size});
  }
  Platform::ByteRange folders;
  if (module.Find(PackageLayout::kFolderListResource, &folders))
    input.emptyFolders =
        PackageLayout::ParseFolderList(std::string(reinterpret_cast<const char*>(folders.data), folders.size));
  if (module.Find(PackageLayout::kInstallerDataResource, &data)) {
    QFBank bank;
    bank.SetPlainFileOverrides(false);
    Ref<IFileBuffer> buffer(new FileBufferFromMemory(data.data, data.size));
    // A data bank that cannot be loaded leaves the list of data files empty, without failing.
    if (bank.OpenBuffer(buffer.GetRef()) && bank.Load())
      bank.ForEachFile(AddName, &input.dataFiles);
  }

  // The texts go through the preprocessor, which reads files.
  const std::string folder = Platform::MakeTempFolder("setupkit-check");
  if (folder.empty()) {
    *error = std::string("cannot create a temporary folder: ") + Platform::LastErrorText();
    return false;
  }
  input.textsPath = folder + Platform::Separator() + "Setup.csv";
  input.textsName = PackageLayout::kTextsResource;
  bool written = Platform::WriteFileAtomic(input.textsPath.c_str(), texts.data, texts.size);
  // `result` is set only when the texts were written; the folder is removed either way.
  if (written) *result = CheckSetupScript(input);
  else *error = input.textsPath + ": cannot write: " + Platform::LastErrorText();
  Platform::RemoveTree(folder.c_str());
  return written;
}

}  // namespace PackageKit
