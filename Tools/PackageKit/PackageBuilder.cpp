/*
 * Turns the settings into an installer. Build clears the previous results, checks the three input
 * files, makes a work folder, then runs Collect, CheckScript, Prepare and AssignVolumes in that
 * order, each stopping the build on failure. Prepare leaves each file's compressed copy, CRC,
 * digest and size in that file's own slot, and AssignVolumes numbers the volumes. The banks are
 * then checked, and the program is written with the script, texts, file list and data bank as
 * resources, followed either by the appended banks and their trailer or by separate volume files.
 * The work folder lives until the builder is destroyed.
 */
#include "Tools/PackageKit/PackageBuilder.h"

#include <algorithm>
#include <cstdio>

#include "Es/Crc32.h"
#include "Es/RString.h"
#include "Platform/Crypto.h"
#include "Platform/File.h"
#include "Platform/Sync.h"
#include "Tools/PackageKit/FolderWalker.h"
#include "Tools/PackageKit/GzipWriter.h"
#include "Tools/PackageKit/ResourceWriter.h"
#include "Tools/PackageKit/WorkPool.h"

namespace PackageKit {
namespace {

// The last component of a path.
std::string BaseName(const std::string& path) {
  // Both separators count, so "a/b\c.exe" gives "c.exe"; a path without one is returned whole, and
  // a trailing separator gives an empty name.
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FileCrc(const std::string& path, uint32_t* crc, std::string* error) {
  if (ReadFileCrc32(path.c_str(), crc)) return true;
  *error = path + ": cannot read: " + Platform::LastErrorText();
  return false;
}

bool RequireFile(const std::string& path, const char* what, std::string* error) {
  Platform::FileInfo info;
  if (!Platform::GetFileInfo(path.c_str(), &info)) {
    *error = path + ": " + Platform::LastErrorText();
    return false;
  }
  if (info.isFolder) {
    *error = path + ": " + what + " must be a file, not a folder";
    return false;
  }
  return true;
}

// Every file under a folder, or a message naming the first problem.
bool WalkFolder(const std::string& folder, const std::string& exclude, std::vector<WalkedFile>* files,
                std::vector<std::string>* warnings, std::string* error,
                std::vector<std::string>* emptyFolders = nullptr) {
  // Collect passes the output path as `exclude`; the data folder is walked with an empty one.
  FolderWalker walker(false, exclude);
  if (!walker.Walk(folder, error)) return false;
  // The walker's warnings are kept even when the case check below fails.
  warnings->insert(warnings->end(), walker.Warnings().begin(), walker.Warnings().end());
  // Each group of clashing names goes on its own indented line of the message.
  std::vector<std::vector<std::string>> clashes = CaseClashes(walker.Files());
  if (!clashes.empty()) {
    *error = folder + ": names that differ only in case cannot go into one package (it ignores case):";
    for (const std::vector<std::string>& group : clashes) {
      *error += "\n  ";
      for (size_t k = 0; k < group.size(); ++k) *error += (k ? ", " : "") + group[k];
    }
    return false;
  }
  *files = std::move(walker.Files());
  // Filled only when the caller asks for them; DataBank does not.
  if (emptyFolders) *emptyFolders = walker.EmptyFolders();
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
  if (Platform::ReadWholeFile(path.c_str(), bytes)) return true;
  *error = path + ": cannot read: " + Platform::LastErrorText();
  return false;
}

// Adapts the compressor's byte count to the per-file progress function, always with `done` false.
// Prepare passes Reporter::Told as `progress`, so these calls are serialized by its mutex.
struct CompressReport {
  BankWriter::ProgressFunction progress;
  const std::string* name;
  void* context;
  static void Read(uint64_t bytes, void* self) {
    auto* r = static_cast<CompressReport*>(self);
    r->progress(*r->name, bytes, false, r->context);
  }
};

// The CRC list's reader cuts a line at its first blank and ends it at a
// line break: such a name cannot be listed (and a part of it could match
// another file).
bool Listable(const std::string& name) { return name.find_first_of(" \r\n") == std::string::npos; }

}  // namespace

PackageBuilder::~PackageBuilder() {
  // The compressed copies and data.bank are removed only here, so they remain until the builder is
  // destroyed, whether or not the build succeeded.
  if (!_workFolder.empty()) Platform::RemoveTree(_workFolder.c_str());
}

std::string PackageBuilder::HashListText(const std::vector<PackagedFile>& files) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const PackagedFile& f : files) {
    // Files whose digest is not exactly 32 bytes are left out as well as unlistable names.
    if (!Listable(f.name) || f.sha256.size() != Platform::kSha256Size) continue;
    // Drops the 3 bytes of ".gz" so the name matches the CRC list and the installed file.
    text += f.name.substr(0, f.name.size() - (f.compressed ? 3 : 0)) + " ";
    // Two lower-case digits per byte, high half first: 0xA7 becomes "a7".
    for (unsigned char b : f.sha256) text += {kDigits[b >> 4], kDigits[b & 15]};
    text += "\r\n";
  }
  return text;
}

std::string PackageBuilder::CrcListText(const std::vector<PackagedFile>& files) {
  std::string text;
  for (const PackagedFile& f : files) {
    if (!Listable(f.name)) continue;
    char crc[16];
    // Eight upper-case digits, zero-padded: 0x1A2B becomes "00001A2B".
    snprintf(crc, sizeof crc, "%08X", f.crc);
    // Named like the game file: the reader ignores a final ".gz" on both sides.
    text += f.name.substr(0, f.name.size() - (f.compressed ? 3 : 0)) + " " + crc + "\r\n";
  }
  return text;
}

bool PackageBuilder::Build(const std::string& output, std::string* error) {
  // Every result is reset, so the accessors describe only this build; Problems keeps what the
  // check found even when a later step fails.
  _files.clear();
  _warnings.clear();
  _volumes = 0;
  _sourceBytes = 0;
  _volumeSizes.clear();
  _problems.clear();
  _script.clear();
  _scriptTotal = 0;
  _totalAdded = false;
  if (!RequireFile(_settings.program, "the installer program", error) ||
      !RequireFile(_settings.script, "the setup script", error) ||
      !RequireFile(_settings.texts, "the string table", error))
    return false;
  _workFolder = Platform::MakeTempFolder("setupkit-package");
  if (_workFolder.empty()) {
    *error = "cannot create a temporary folder: " + Platform::LastErrorText();
    return false;
  }
  if (!Collect(output, error) || !CheckScript(error) || !Prepare(error) || !AssignVolumes(error)) return false;
  // Each bank is checked and the stored total is reported to the phase callback before anything is
  // written.
  std::vector<BankWriter> banks = VolumeBanks();
  uint64_t stored = 0;
  for (const BankWriter& bank : banks) {
    if (!bank.Check(error)) return false;
    _volumeSizes.push_back(bank.StoredSize());
    stored += bank.StoredSize();
  }
  if (_phase) _phase("writing", stored, _files.size(), _progressContext);
  // Volume files are written only with a volume size; WriteProgram runs in both cases and appends
  // the banks when there is none.
  if (_settings.volumeSize && !WriteVolumeFiles(banks, PackageLayout::VolumeFolder(output), error)) return false;
  return WriteProgram(banks, output, error);
}

bool PackageBuilder::Collect(const std::string& output, std::string* error) {
  std::vector<WalkedFile> walked;
  // The output path is excluded so a package written inside the game folder is not packaged into
  // itself.
  if (!WalkFolder(_settings.gameFolder, output, &walked, &_warnings, error, &_emptyFolders)) return false;
  // The folder list is one name a line.
  for (size_t i = _emptyFolders.size(); i-- > 0;)
    if (_emptyFolders[i].find_first_of("\r\n") != std::string::npos) {
      _warnings.push_back(_emptyFolders[i] + ": an empty folder with a line break in its name is left out");
      _emptyFolders.erase(_emptyFolders.begin() + std::ptrdiff_t(i));
    }
  if (!_settings.uninstaller.empty()) {
    if (!RequireFile(_settings.uninstaller, "the uninstaller", error)) return false;
    std::string name = BaseName(_settings.uninstaller);
    for (const WalkedFile& w : walked) {
      // The uninstaller goes in under its base name; a game file with the same name in any letter
      // case would clash with it.
      if (LowerAscii(w.name) == LowerAscii(name)) {
        *error = w.path + ": the game files already hold a file named like the uninstaller (" + name + ")";
        return false;
      }
    }
    Platform::FileInfo info;
    Platform::GetFileInfo(_settings.uninstaller.c_str(), &info);
    walked.push_back({name, _settings.uninstaller, info.mtime, info.size});
    // Puts the uninstaller among the other names, ordered by byte-wise comparison.
    std::sort(walked.begin(), walked.end(), [](const WalkedFile& x, const WalkedFile& y) { return x.name < y.name; });
  }
  for (const WalkedFile& w : walked) {
    // Such files are still packaged; only their CRC and digest lines are missing.
    if (!Listable(w.name))
      _warnings.push_back(w.path + ": the CRC list cannot name a file with a blank or line break in its name;"
                          " the installer will not check it");
    PackagedFile f;
    f.compressed = _settings.gzip;
    // `stored` starts as the source; Prepare replaces it with the compressed copy.
    f.name = f.compressed ? w.name + ".gz" : w.name;
    f.source = f.stored = w.path;
    f.size = w.size;
    _sourceBytes += w.size;
    f.time = _settings.fixedTime ? _settings.time : BankWriter::EntryTime(w.mtime);
    _files.push_back(std::move(f));
  }
  return true;
}

bool PackageBuilder::CheckScript(std::string* error) {
  std::string script;
  if (!ReadWholeFile(_settings.script, &script, error)) return false;
  // Kept even when the check is off; then the script goes into the package unchanged.
  _script = script;
  if (!_settings.checkScript) return true;
  ScriptCheckInput input;
  input.script = script;
  input.gzip = _settings.gzip;
  input.textsPath = _settings.texts;
  // Prepare has not run yet, so the sizes are those of the uncompressed files, while the names
  // already carry ".gz".
  for (const PackagedFile& f : _files) input.gameFiles.push_back({f.name, f.size});
  input.emptyFolders = _emptyFolders;
  if (!_settings.dataFolder.empty()) {
    FolderWalker walker(false, std::string());
    if (!walker.Walk(_settings.dataFolder, error)) return false;
    for (const WalkedFile& w : walker.Files()) input.dataFiles.push_back(w.name);
  }
  ScriptCheckResult result = CheckSetupScript(input);
  _problems = std::move(result.problems);
  _scriptTotal = result.copiedBytes;
  if (HasErrors(_problems)) {
    *error = _settings.script + ": the setup script has errors; nothing was written";
    return false;
  }
  // A script without a total-size line gets one holding the bytes it copies, and TotalSizeAdded
  // reports it.
  if (!result.hasTotalSize) {
    _script = WithTotalSize(script, result.copiedBytes);
    _totalAdded = true;
  }
  return true;
}

// Compresses or sums every game file, the files spread over the threads.
// Each file's results go to its own slot and its own work file, so the
// package is the same whatever the number of threads and their order.
bool PackageBuilder::Prepare(std::string* error) {
  // Only the compressing phase is announced here; without gzip the files are only summed.
  if (_settings.gzip && _phase) _phase("compressing", _sourceBytes, _files.size(), _progressContext);
  // One message slot per file, so threads never write the same string.
  std::vector<std::string> errors(_files.size());
  Platform::Mutex reportLock;
  struct Reporter {
    BankWriter::ProgressFunction progress;
    void* context;
    Platform::Mutex* lock;
    // One file's progress, told one piece at a time.
    static void Told(const std::string& name, uint64_t bytes, bool done, void* self) {
      auto* r = static_cast<Reporter*>(self);
      // Progress from several threads reaches the caller's function one call at a time.
      Platform::MutexLock hold(*r->lock);
      r->progress(name, bytes, done, r->context);
    }
  } reporter{_progress, _progressContext, &reportLock};
  auto prepare = [&](size_t i) {
    PackagedFile& f = _files[i];
    std::string* fileError = &errors[i];
    if (f.compressed) {
      // Named by file index, so each thread writes its own work file and the names do not depend
      // on the game file names.
      f.stored = _workFolder + Platform::Separator() + std::to_string(i) + ".gz";
      Crc32Stream crc;
      CompressReport report{Reporter::Told, &f.name, &reporter};
      if (!GzipFile(f.source, f.stored, f.time, &crc, fileError, _progress ? CompressReport::Read : nullptr, &report))
        return false;
      // The compressor reports only byte counts; the end of each file is reported here.
      if (_progress) Reporter::Told(f.name, 0, true, &reporter);
      f.crc = crc.Value();
      Platform::FileInfo info;
      if (!Platform::GetFileInfo(f.stored.c_str(), &info)) {
        *fileError = f.stored + ": " + Platform::LastErrorText();
        return false;
      }
      // From here on `size` is the compressed size, the bytes the bank holds.
      f.size = info.size;
    } else if (!FileCrc(f.source, &f.crc, fileError)) {
      return false;
    }
    // The file list keeps each size as 32 bits (WriteProgram casts it), so any larger stored size
    // is refused.
    if (f.size > 0xFFFFFFFFu) {
      *fileError = f.source + ": a package file holds less than 4 GiB";
      return false;
    }
    uint8_t digest[Platform::kSha256Size];
    // The digest is taken over the source, not the compressed copy.
    if (!Platform::Sha256File(f.source.c_str(), digest, nullptr)) {
      *fileError = f.source + ": cannot read: " + Platform::LastErrorText();
      return false;
    }
    f.sha256.assign(reinterpret_cast<const char*>(digest), sizeof digest);
    return true;
  };
  // A result below the file count names the failing file whose message is returned.
  size_t failed = RunParallel(_files.size(), _settings.threads, prepare);
  if (failed < _files.size()) {
    *error = errors[failed];
    return false;
  }
  return true;
}

bool PackageBuilder::AssignVolumes(std::string* error) {
  // Without a volume size the banks are still limited to BankWriter::kMaxSize.
  const uint64_t limit = _settings.volumeSize ? std::min(_settings.volumeSize, BankWriter::kMaxSize) : BankWriter::kMaxSize;
  uint64_t used = 0;
  for (PackagedFile& f : _files) {
    uint64_t need = BankWriter::StoredEntrySize(f.name, f.size);
    // A file that cannot fit even into an empty volume fails instead of getting a volume of its
    // own.
    if (BankWriter::kStoredBaseSize + need > limit) {
      *error = f.source + ": " + std::to_string(f.size) + " bytes do not fit into a volume of " +
               std::to_string(limit) + " bytes";
      return false;
    }
    // Volumes are filled in file order; a new one starts when the next entry would pass the limit.
    // With a limit of 100, a base size of 10 and entries of 50, 30 and 40, the first two go into
    // volume 1 (used 90) and the third starts volume 2 (used 50).
    if (_volumes == 0 || used + need > limit) {
      ++_volumes;
      used = BankWriter::kStoredBaseSize;
    }
    if (_volumes > PackageLayout::kMaxVolume) {
      *error = "the game files need more than " + std::to_string(PackageLayout::kMaxVolume) +
               " volumes: choose a larger volume size";
      return false;
    }
    used += need;
    // Volumes are numbered from 1; VolumeBanks indexes them with `volume - 1`.
    f.volume = _volumes;
  }
  return true;
}

std::vector<BankWriter> PackageBuilder::VolumeBanks() const {
  // No game files give no volumes and so no banks.
  std::vector<BankWriter> banks(static_cast<size_t>(_volumes));
  for (const PackagedFile& f : _files) banks[size_t(f.volume - 1)].AddFile(f.name, f.stored, f.time);
  for (BankWriter& bank : banks) bank.SetProgress(_progress, _progressContext);
  return banks;
}

bool PackageBuilder::DataBank(std::string* path, std::string* error) const {
  BankWriter bank;
  if (!_settings.dataFolder.empty()) {
    std::vector<WalkedFile> walked;
    std::vector<std::string> warnings;
    if (!WalkFolder(_settings.dataFolder, std::string(), &walked, &warnings, error)) return false;
    for (const WalkedFile& w : walked) {
      // The name is compared after lowering its ASCII letters.
      for (const char* own : {PackageLayout::kCrcListName, PackageLayout::kHashListName})
        if (LowerAscii(w.name) == own) {
          *error = w.path + ": the installer data must not hold " + own + " (the package builder writes it)";
          return false;
        }
      bank.AddFile(w.name, w.path,
                   _settings.fixedTime ? _settings.time : BankWriter::EntryTime(w.mtime));
    }
  }
  // The two lists always use the settings' time, even when fixedTime is off.
  bank.AddData(PackageLayout::kCrcListName, CrcListText(_files), _settings.time);
  bank.AddData(PackageLayout::kHashListName, HashListText(_files), _settings.time);
  *path = _workFolder + Platform::Separator() + "data.bank";
  return bank.Check(error) && bank.Write(*path, error);
}

bool PackageBuilder::WriteVolumeFiles(const std::vector<BankWriter>& banks, const std::string& folder,
                                      std::string* error) const {
  for (size_t i = 0; i < banks.size(); ++i) {
    // Volume file names count from 1, matching PackagedFile::volume.
    std::string path = folder + Platform::Separator() + PackageLayout::VolumeFileName(int(i) + 1);
    if (!banks[i].Write(path, error)) return false;
  }
  return true;
}

bool PackageBuilder::WriteProgram(std::vector<BankWriter>& banks, const std::string& output,
                                  std::string* error) const {
  std::string dataBank;
  if (!DataBank(&dataBank, error)) return false;
  std::vector<PackageLayout::FileEntry> list;
  // Prepare has kept every size below 4 GiB, so the cast loses nothing.
  for (const PackagedFile& f : _files) list.push_back({f.name, uint32_t(f.size), f.volume});
  ResourceWriter writer;
  if (!writer.Open(_settings.program, error)) return false;
  if (_settings.fixedTime) writer.SetFixedTime(_settings.time);
  if (!_settings.icon.empty()) {
    IconResource icon;
    if (!ReadIcon(_settings.icon, &icon, error) || !writer.SetIcon(icon, error)) return false;
  }
  if (!_settings.version.empty()) writer.SetVersion(_settings.version);
  if (!writer.AddData(PackageLayout::kScriptResource, _script, error) ||
      !writer.AddFile(PackageLayout::kTextsResource, _settings.texts, error) ||
      !writer.AddData(PackageLayout::kFileListResource, PackageLayout::FileListBytes(list), error) ||
      !writer.AddFile(PackageLayout::kInstallerDataResource, dataBank, error))
    return false;
  if (!_emptyFolders.empty() &&
      !writer.AddData(PackageLayout::kFolderListResource, PackageLayout::FolderListText(_emptyFolders), error))
    return false;
  const std::string product = PackageLayout::ProductInfoText({_settings.version, _settings.publisher});
  if (!product.empty() && !writer.AddData(PackageLayout::kProductResource, product, error)) return false;
  // With volume files the program carries only the resources.
  if (_settings.volumeSize) return writer.Write(output, error);
  // Resources first, then the volumes back to back, then their trailer.
  ResourceOutput tail;
  std::vector<uint32_t> sizes;
  for (BankWriter& bank : banks) {
    sizes.push_back(uint32_t(bank.StoredSize()));
    // The lambda keeps a reference to the bank, so `banks` must outlive writer.Write, as it does
    // here.
    tail.Custom(bank.StoredSize(), [&bank](Platform::FileHandle h, uint64_t start, std::string* e) {
      return bank.WriteStoredAt(h, start, e);
    });
  }
  // The trailer lists the bank sizes in volume order, which is how ReadVolumeTable finds the
  // appended volumes again.
  std::string trailer = PackageLayout::VolumeTrailer(sizes);
  tail.Bytes(std::vector<unsigned char>(trailer.begin(), trailer.end()));
  return writer.Write(output, error, &tail);
}

}  // namespace PackageKit
