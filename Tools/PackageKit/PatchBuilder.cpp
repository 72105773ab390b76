#include "Tools/PackageKit/PatchBuilder.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "El/Delta/FileDeltaCodec.h"
#include "Es/Crc32.h"
#include "Platform/File.h"
#include "Platform/Process.h"
#include "Platform/Sync.h"
#include "Platform/System.h"
#include "Tools/PackageKit/PatchSigner.h"
#include "Tools/PackageKit/ResourceWriter.h"
#include "El/Patch/CrcList.h"
#include "El/Patch/Manifest.h"
#include "Platform/Crypto.h"
#include "El/Patch/PatchDescription.h"
#include "El/Patch/Signature.h"
#include "El/Patch/Version.h"

namespace PackageKit {
namespace {

std::string Join(const std::string& folder, const std::string& relative) {
  return folder + Platform::Separator() + Platform::NativePath(relative.c_str());
}

// The files of one version: upper-case relative name (payload spelling,
// "\" separated) to the name as on disk.
struct VersionFiles {
  int number = 0;
  std::string folder;
  std::map<std::string, std::string> files;

  std::string PathOf(const std::string& key) const { return Join(folder, files.at(key)); }
};

bool Collect(const std::string& folder, const std::string& relative, VersionFiles* version, std::string* error) {
  const std::string here = relative.empty() ? folder : Join(folder, relative);
  std::vector<std::string> names;
  if (!Platform::ListFolder(here.c_str(), &names)) {
    *error = here + ": cannot read the folder";
    return false;
  }
  for (const std::string& name : names) {
    const std::string rel = relative.empty() ? name : relative + "\\" + name;
    Platform::FileInfo info;
    if (!Platform::GetFileInfo(Join(folder, rel).c_str(), &info)) {
      *error = Join(folder, rel) + ": cannot read it";
      return false;
    }
    if (info.isFolder) {
      if (!Collect(folder, rel, version, error)) return false;
    } else if (!version->files.emplace(UpperAscii(rel), rel).second) {
      *error = Join(folder, rel) + ": two files whose names differ only in case";
      return false;
    }
  }
  return true;
}

bool ReadVersion(const PatchVersionFolder& given, VersionFiles* version, std::string* error) {
  version->number = ParseVersionNumber(given.version.c_str());
  version->folder = given.folder;
  if (version->number <= 0) {
    *error = "'" + given.version + "' is not a version (major.minor, as 1.02)";
    return false;
  }
  if (!Platform::FolderExists(given.folder.c_str())) {
    *error = given.folder + ": no such folder";
    return false;
  }
  return Collect(given.folder, "", version, error);
}

// "MZ" starts a Windows program, "\x7fELF" a Linux one.
bool IsWindowsProgram(const std::string& path, bool* windows, std::string* error) {
  const Platform::FileFunctions& files = Platform::Files();
  Platform::FileHandle h = files.OpenRead(path.c_str());
  unsigned char magic[4] = {};
  int64_t got = Platform::IsValid(h) ? files.ReadAt(h, magic, sizeof magic, 0) : -1;
  if (Platform::IsValid(h)) files.Close(h);
  if (got >= 2 && magic[0] == 'M' && magic[1] == 'Z') return *windows = true;
  if (got == 4 && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F') {
    *windows = false;
    return true;
  }
  *error = path + (got < 0 ? ": cannot read the file" : ": not a Windows or Linux program");
  return false;
}

// One content of a file along the versions: its CRC and where it is
// (empty: no file, which reads as empty, CRC 0).
struct Content {
  uint32_t crc = 0;
  std::string path;
};

// Removes the temporary folder however the build ends.
class TempFolder {
 public:
  TempFolder() : _path(Platform::MakeTempFolder("gk-patch")) {}
  ~TempFolder() {
    if (!_path.empty()) Platform::RemoveTree(_path.c_str());
  }
  const std::string& Path() const { return _path; }

 private:
  std::string _path;
};

// One delta to make; the deltas of different files are independent.
struct DeltaJob {
  std::string source, target, delta;
  uint64_t cost = 0;  // the bytes of both files: what the encoder holds is about that much
  bool ok = false;
  std::string error;
};

// Makes the deltas on several threads. A job starts only while the jobs
// running with it hold no more than the largest job alone would, so memory
// stays bounded by the largest file pair however many threads run; the
// deltas land in their own files, so their bytes do not depend on the
// order in which the threads finish.
class DeltaRunner {
 public:
  using MakeFunction = bool (*)(const PatchBuildInput& in, DeltaJob& job);
  DeltaRunner(const PatchBuildInput& in, std::vector<DeltaJob>& jobs, MakeFunction make)
      : _in(in), _jobs(jobs), _make(make) {
    for (const DeltaJob& job : jobs) _budget = std::max(_budget, job.cost);
  }

  // False with the message of the first job (in job order) that failed.
  bool Run(unsigned threads, std::string* error) {
    threads = std::max(1u, std::min<unsigned>(threads, unsigned(std::min<size_t>(_jobs.size(), 64))));
    std::vector<Platform::Thread> workers(threads - 1);
    for (Platform::Thread& t : workers)
      if (!t.Start(Work, this)) break;  // fewer threads: the others do the work
    Work(this);
    for (Platform::Thread& t : workers)
      if (t.Running()) t.Join();
    for (const DeltaJob& job : _jobs) {
      if (job.ok) continue;
      *error = job.error.empty() ? job.target + ": no delta made" : job.error;
      return false;
    }
    return true;
  }

 private:
  static void Work(void* self) { static_cast<DeltaRunner*>(self)->Loop(); }
  void Loop() {
    for (;;) {
      DeltaJob* job = nullptr;
      {
        Platform::MutexLock lock(_mutex);
        if (_next >= _jobs.size() || _failed) return;
        DeltaJob& candidate = _jobs[_next];
        if (_held == 0 || _held + candidate.cost <= _budget) {
          job = &candidate;
          ++_next;
          _held += job->cost;
        }
      }
      if (!job) {
        Platform::SleepMilliseconds(2);  // until a running job ends
        continue;
      }
      job->ok = _make(_in, *job);
      Platform::MutexLock lock(_mutex);
      _held -= job->cost;
      if (!job->ok) _failed = true;
    }
  }

  const PatchBuildInput& _in;
  std::vector<DeltaJob>& _jobs;
  MakeFunction _make;
  Platform::Mutex _mutex;
  size_t _next = 0;
  uint64_t _held = 0, _budget = 0;
  bool _failed = false;
};

uint64_t FileSize(const std::string& path) {
  Platform::FileInfo info;
  return !path.empty() && Platform::GetFileInfo(path.c_str(), &info) ? info.size : 0;
}

bool MakeDelta(const PatchBuildInput& in, DeltaJob& job) {
  const std::string& source = job.source;
  const std::string& target = job.target;
  const std::string& delta = job.delta;
  if (in.xdelta3.empty()) {
    Delta::EncoderOptions options;
    options.zlibSections = in.zlibSections;
    return Delta::MakeDelta(source.c_str(), target.c_str(), delta.c_str(), &job.error, options);
  }
  // -A: no application header, which would carry the (temporary) file names.
  std::string line = Platform::QuoteArgument(in.xdelta3) + " -e -D -S none -A -f";
  if (!source.empty()) line += " -s " + Platform::QuoteArgument(source);
  line += " " + Platform::QuoteArgument(target) + " " + Platform::QuoteArgument(delta);
  Platform::Process process;
  uint32_t code = 1;
  if (!process.Start(in.xdelta3, line)) {
    job.error = in.xdelta3 + ": cannot run it";
    return false;
  }
  if (!process.Wait() || !process.ExitCode(&code) || code != 0) {
    job.error = in.xdelta3 + " failed on " + target + " (exit code " + std::to_string(code) + ")";
    return false;
  }
  return true;
}

class Builder {
 public:
  Builder(const PatchBuildInput& in, PatchBuildSummary* summary, std::string* error, const PatchBuildProgress& progress)
      : _in(in), _summary(*summary), _error(*error), _progress(progress) {}
  bool Run();

 private:
  bool Fail(const std::string& text) {
    _error = text;
    return false;
  }
  bool ReadDescription();
  bool ReadVersions();
  bool OpenProgram();
  bool AddCrcLists();
  bool AddFile(const std::string& key);
  bool AddChain(const std::string& key, std::vector<Content> chain);
  bool AddRemovals();
  bool MakeDeltas();
  // The description with the manifest of every resource the patch carries.
  bool ManifestedDescription(std::string* description);
  uint32_t CrcOf(const std::string& path);
  std::string _unreadable;  // the first file CrcOf could not read, and why
  std::string DeltaName(const std::string& key, uint32_t crc) const {
    char suffix[16];
    snprintf(suffix, sizeof suffix, ".!%08X", crc);
    return "DFF\\" + _new.files.at(key) + suffix;
  }

  const PatchBuildInput& _in;
  PatchBuildSummary& _summary;
  std::string& _error;
  const PatchBuildProgress& _progress;
  bool _isPatch = true;
  std::vector<VersionFiles> _old;  // ascending
  VersionFiles _new;
  ResourceWriter _writer;
  TempFolder _temp;
  size_t _deltaCount = 0;
  std::vector<DeltaJob> _jobs;
  // Payload files in the order they are added, once their deltas are made.
  struct PayloadFile {
    std::string name, path;
    // A new file: `path` is its delta from nothing (DFF\...!00000000),
    // carried when it is smaller than the file, else the file itself.
    std::string wholeName, wholePath;
  };
  std::vector<PayloadFile> _files;
  std::map<std::string, uint32_t> _crcs;
  std::set<std::string> _added;  // delta names
};

bool Builder::ReadDescription() {
  ParamFile file;
  if (!ParsePatchDescription(_in.description.data(), _in.description.size(), &file))
    return Fail("the description cannot be read");
  PatchDescription d = ReadPatchDescription(file);
  int number = ParseVersionNumber(d.version.c_str());
  int wanted = ParseVersionNumber(_in.newVersion.version.c_str());
  if (number != wanted)
    return Fail("the description's version '" + d.version + "' is not the new version " + _in.newVersion.version);
  _isPatch = d.isPatch;
  return true;
}

bool Builder::ReadVersions() {
  if (!ReadVersion(_in.newVersion, &_new, &_error)) return false;
  for (const PatchVersionFolder& given : _in.oldVersions) {
    VersionFiles v;
    if (!ReadVersion(given, &v, &_error)) return false;
    if (v.number >= _new.number) return Fail("old version " + given.version + " is not older than the new one");
    _old.push_back(std::move(v));
  }
  std::sort(_old.begin(), _old.end(), [](const VersionFiles& a, const VersionFiles& b) { return a.number < b.number; });
  for (size_t i = 1; i < _old.size(); ++i)
    if (_old[i].number == _old[i - 1].number) return Fail("version " + VersionText(_old[i].number / 100, _old[i].number % 100) + " is given twice");
  return true;
}

bool Builder::OpenProgram() {
  if (!_writer.Open(_in.program, &_error)) return false;
  for (const ResourceItem& item : _writer.Items())
    if (item.name == "VERSION.CFG")
      return Fail(_in.program + ": already carries a patch; give the patch program itself");
  _writer.SetFixedTime(0);  // the same contents give the same program
  if (_in.xdelta3.empty()) return true;
  bool windows = false;
  if (!IsWindowsProgram(_in.xdelta3, &windows, &_error)) return false;
  if (windows != _writer.IsPe())
    return Fail(_in.xdelta3 + ": a " + (windows ? "Windows" : "Linux") + " program cannot run beside the " +
                (_writer.IsPe() ? "Windows" : "Linux") + " patch program");
  return _writer.AddFile("XDELTA3.EXE", _in.xdelta3, &_error);
}

uint32_t Builder::CrcOf(const std::string& path) {
  auto found = _crcs.find(path);
  if (found != _crcs.end()) return found->second;
  uint32_t crc = 0;
  // A file that cannot be read whole has no CRC to list: the build fails
  // (AddCrcLists, which asks first for every file) rather than list a wrong one.
  if (!ReadFileCrc32(path.c_str(), &crc) && _unreadable.empty())
    _unreadable = path + ": cannot read (" + Platform::LastErrorText() + ")";
  return _crcs[path] = crc;
}

// One line per file; an empty file cannot be told from a missing one by
// the check, so it is listed as optional.
bool Builder::AddCrcLists() {
  std::vector<const VersionFiles*> versions;
  for (const VersionFiles& v : _old) versions.push_back(&v);
  versions.push_back(&_new);
  for (const VersionFiles* v : versions) {
    std::string text;
    for (const auto& [key, name] : v->files) {
      const std::string path = v->PathOf(key);
      Platform::FileInfo info;
      Platform::GetFileInfo(path.c_str(), &info);
      char crc[16];
      snprintf(crc, sizeof crc, " %08x\n", CrcOf(path));
      text += (info.size == 0 ? "+" : "") + name + crc;
    }
    if (!_unreadable.empty()) return Fail(_unreadable);
    if (!_writer.AddData(CrcListResourceName(v->number), text, &_error)) return false;
    ++_summary.crcLists;
  }
  return true;
}

bool Builder::MakeDeltas() {
  // An outside xdelta3 runs one at a time: programs started at once from
  // several threads could inherit each other's handles.
  unsigned threads = _in.threads ? _in.threads : Platform::ProcessorCount();
  if (!_in.xdelta3.empty()) threads = 1;
  DeltaRunner runner(_in, _jobs, MakeDelta);
  if (!runner.Run(threads, &_error)) return false;
  for (const PayloadFile& f : _files) {
    bool whole = !f.wholePath.empty() && FileSize(f.path) >= FileSize(f.wholePath) - FileSize(f.wholePath) / 8;
    if (!f.wholePath.empty()) ++(whole ? _summary.wholeFiles : _summary.deltas);
    if (!_writer.AddFile(whole ? f.wholeName : f.name, whole ? f.wholePath : f.path, &_error)) return false;
  }
  return true;
}

// Of several versions with one content only the newest counts, so every
// step goes to a newer content and a chain always ends at the new file.
bool Builder::AddChain(const std::string& key, std::vector<Content> chain) {
  for (size_t i = 0; i < chain.size();) {
    bool later = std::any_of(chain.begin() + long(i) + 1, chain.end(),
                             [&](const Content& c) { return c.crc == chain[i].crc; });
    if (later) chain.erase(chain.begin() + long(i));
    else ++i;
  }
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    const std::string delta = Join(_temp.Path(), std::to_string(_deltaCount++) + ".vcdiff");
    DeltaJob job;
    job.source = chain[i].path;
    job.target = chain[i + 1].path;
    job.delta = delta;
    job.cost = FileSize(job.source) + FileSize(job.target);
    _jobs.push_back(std::move(job));
    const std::string name = DeltaName(key, chain[i].crc);
    _files.push_back({name, delta, {}, {}});
    _added.insert(name);
    ++_summary.deltas;
  }
  return true;
}

bool Builder::AddFile(const std::string& key) {
  const std::string path = _new.PathOf(key);
  if (_progress) {
    Platform::FileInfo info;
    Platform::GetFileInfo(path.c_str(), &info);
    _progress(_new.files.at(key), info.size);
  }
  bool inAnyOld = std::any_of(_old.begin(), _old.end(), [&](const VersionFiles& v) { return v.files.count(key) > 0; });
  if (!inAnyOld) {
    const std::string whole = (_isPatch ? "ALL\\" : "ADD\\") + _new.files.at(key);
    if (!_isPatch) {
      ++_summary.wholeFiles;
      _files.push_back({whole, path, {}, {}});
      return true;
    }
    // A patch applies a delta from nothing to a file that is not there, so
    // a new file may travel compressed that way.
    const std::string delta = Join(_temp.Path(), std::to_string(_deltaCount++) + ".vcdiff");
    DeltaJob job;
    job.target = path;
    job.delta = delta;
    job.cost = FileSize(path);
    _jobs.push_back(std::move(job));
    _files.push_back({DeltaName(key, 0), delta, whole, path});
    return true;
  }
  std::vector<Content> chain;
  bool absent = false;
  for (const VersionFiles& v : _old) {
    if (v.files.count(key)) chain.push_back({CrcOf(v.PathOf(key)), v.PathOf(key)});
    else absent = true;
  }
  const Content last{CrcOf(path), path};
  chain.push_back(last);
  if (!AddChain(key, std::move(chain))) return false;
  // Where a version lacks the file it reads as empty (CRC 0): one delta
  // from nothing makes it, unless an empty file already starts a chain.
  if (!absent || last.crc == 0 || _added.count(DeltaName(key, 0))) return true;
  return AddChain(key, {Content{0, std::string()}, last});
}

// Files the new version no longer has are deleted on the version step
// from each older version of the same major; a file a player removed
// already is no failure.
bool Builder::AddRemovals() {
  const std::string to = VersionText(_new.number / 100, _new.number % 100);
  for (const VersionFiles& v : _old) {
    if (v.number / 100 != _new.number / 100) continue;
    const std::string step = VersionText(v.number / 100, v.number % 100) + "-" + to + "\\";
    for (const auto& [key, name] : v.files) {
      if (_new.files.count(key)) continue;
      if (!_writer.AddData(step + name + ".del-silent", std::string(), &_error)) return false;
      ++_summary.removals;
    }
  }
  return true;
}

bool Builder::Run() {
  if (_temp.Path().empty()) return Fail("cannot make a temporary folder");
  if (!ReadDescription() || !ReadVersions() || !OpenProgram()) return false;
  if (!AddCrcLists()) return false;
  for (const auto& entry : _new.files)
    if (!AddFile(entry.first)) return false;
  if (!MakeDeltas() || !AddRemovals()) return false;
  for (const auto& [name, path] : _in.entries) {
    const std::string upper = UpperAscii(name);
    if (IsDescriptionResource(upper) || upper == kPatchKeyResource || upper == kPatchModernKeyResource)
      return Fail(name + ": the builder writes the description and its keys itself");
    if (!_writer.AddFile(name, path, &_error)) return false;
  }
  // The program checks the signatures against the keys it carries: those
  // that match the keys given here, so that a stock patch program serves
  // any game maker's keys.
  std::vector<uint8_t> key;
  if (!PatchPublicKeyBlob(_in.privateKeyPem, &key, &_error) ||
      !_writer.AddData(kPatchKeyResource, std::string(key.begin(), key.end()), &_error))
    return false;
  if (!_in.modernPrivateKeyPem.empty()) {
    std::vector<uint8_t> modernKey;
    if (!ModernPatchPublicKeyBlob(_in.modernPrivateKeyPem, &modernKey, &_error) ||
        !_writer.AddData(kPatchModernKeyResource, std::string(modernKey.begin(), modernKey.end()), &_error))
      return false;
  }
  // The description is signed last: its manifest lists every entry above.
  std::string description;
  if (!ManifestedDescription(&description)) return false;
  std::vector<uint8_t> signature;
  if (!SignPatchData(_in.privateKeyPem, description.data(), description.size(), &signature, &_error)) return false;
  if (!_writer.AddData("VERSION.CFG", description, &_error) ||
      !_writer.AddData("VERSION.CFG.SIGN", std::string(signature.begin(), signature.end()), &_error))
    return false;
  if (!_in.modernPrivateKeyPem.empty()) {
    std::vector<uint8_t> modern;
    if (!SignPatchDataModern(_in.modernPrivateKeyPem, description.data(), description.size(), &modern, &_error) ||
        !_writer.AddData("VERSION.CFG.SIGN256", std::string(modern.begin(), modern.end()), &_error))
      return false;
  }
  return _writer.Write(_in.output, &_error);
}

bool Builder::ManifestedDescription(std::string* description) {
  std::vector<ManifestEntry> entries;
  for (const ResourceItem& item : _writer.Items()) {
    if (IsDescriptionResource(item.name)) continue;
    ManifestEntry entry;
    entry.name = item.name;
    if (!item.path.empty()) {
      if (!Platform::Sha256File(item.path.c_str(), entry.sha256, &entry.size))
        return Fail(item.path + ": cannot read it");
      if (entry.size != item.size) return Fail(item.path + ": changed while the patch was built");
    } else {
      entry.size = item.memory.size;
      if (!Platform::Sha256Bytes(item.memory.data, item.memory.size, entry.sha256))
        return Fail("no SHA-256 from the system");
    }
    entries.push_back(std::move(entry));
  }
  return AddPayloadManifest(_in.description, entries, description, &_error);
}

}  // namespace

std::string CrcListResourceName(int versionNumber) {
  return "CRC\\" + VersionText(versionNumber / 100, versionNumber % 100) + "\\CRC.CRC";
}

bool BuildPatch(const PatchBuildInput& input, PatchBuildSummary* summary, std::string* error,
                const PatchBuildProgress& progress) {
  *summary = PatchBuildSummary();
  Builder builder(input, summary, error, progress);
  return builder.Run();
}

}  // namespace PackageKit
