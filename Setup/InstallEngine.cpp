// The installation engine: the copy loop, a worker thread per batch of files, the
// uninstall logs and the rollback. A file the installation replaces is
// kept aside until the end, so that a rollback puts it back.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "El/Install/BankExtractor.h"
#include "El/Install/SafePath.h"
#include "El/QStream/FileBuffer.h"
#include "El/QStream/QFBank.h"
#include "El/QStream/QIGzStream.h"
#include "Platform/File.h"
#include "Platform/Registry.h"
#include "Platform/System.h"
#include "Setup/SetupObject.h"
#include "Setup/SetupNames.h"
#include "Setup/SetupText.h"

namespace {

constexpr size_t kMaxPath = 260;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAbsolute(const std::string& path) {
  return (!path.empty() && IsSeparator(path[0])) || (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]));
}

std::string ErrorText(const char* key, const std::string& path) { return InsertPath(LocalizeSetupText(key), path); }

bool HasGzExtension(const std::string& name) {
  const size_t slash = name.find_last_of("\\/");
  const size_t dot = name.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) && EqualIgnoringCase(name.substr(dot), ".gz");
}

// The destination opened for writing, made writable first when it exists
// and refuses (a new file, the usual case, costs one open).
Platform::FileHandle OpenDestination(const std::string& path) {
  Platform::FileHandle h = Platform::Files().OpenWrite(path.c_str(), false);
  if (Platform::IsValid(h) || !Platform::FileExists(path.c_str()) || !Platform::MakeWritable(path.c_str())) return h;
  return Platform::Files().OpenWrite(path.c_str(), false);
}

class GzFile {
 public:
  explicit GzFile(const std::string& path) {
    int fd = Platform::OpenReadDescriptor(path.c_str());
    if (fd >= 0 && !(_file = gzdopen(fd, "rb"))) Platform::CloseDescriptor(fd);
    if (_file) gzbuffer(_file, unsigned(kCopyBlock));
  }
  ~GzFile() {
    if (_file) gzclose(_file);
  }
  bool IsOpen() const { return _file != nullptr; }
  int Read(void* dst, size_t size) { return gzread(_file, dst, unsigned(size)); }

 private:
  gzFile _file = nullptr;
};

// The checks of a batch's stored entries, made on other processors while
// the worker copies: each range is read again from the package (it is in
// the cache, the copy has just read it or is about to) and summed there.
// A file is started only once the files before it are checked, so nothing
// is written after a damaged file, and the batch is not done before every
// range is checked.
class RangeChecks {
 public:
  struct Range {
    size_t index;  // in the batch
    Platform::FileHandle file;
    uint64_t start;
    uint64_t size;
    const CopyState* job;
  };

  ~RangeChecks() {
    Stop();
    Finish();
  }

  void Add(size_t index, Platform::FileHandle file, uint64_t start, uint64_t size, const CopyState* job) {
    _ranges.push_back({index, file, start, size, job});
  }
  bool Empty() const { return _ranges.empty(); }
  // The range of batch entry `index`, null when it is no stored entry.
  const Range* Find(size_t index) const {
    auto at = std::lower_bound(_ranges.begin(), _ranges.end(), index,
                               [](const Range& r, size_t i) { return r.index < i; });
    return at != _ranges.end() && at->index == index ? &*at : nullptr;
  }

  void Start(unsigned threads) {
    _state = std::make_unique<std::atomic<char>[]>(_ranges.size());
    size_t wanted = 0;
    for (size_t i = 0; i < _ranges.size(); ++i) {
      const CopyState& job = *_ranges[i].job;
      const bool sums = job.hasCrc || !job.expectedSha256.empty();
      _state[i].store(sums ? kPending : kMatched);
      wanted += sums;
    }
    if (wanted == 0) _next.store(_ranges.size());  // a package without sums: nothing to read again
    for (unsigned i = 0; i < threads && i < wanted; ++i) {
      auto thread = std::make_unique<Platform::Thread>();
      if (!thread->Start(&RangeChecks::Entry, this)) break;  // the worker checks the rest itself
      _threads.push_back(std::move(thread));
    }
  }
  void Stop() { _stop.store(true); }

  // Waits until every range of an entry before batch entry `index` is
  // checked, checking ranges itself meanwhile; false when one of them
  // did not match.
  bool CheckedBefore(size_t index) {
    for (;;) {
      _progress.Reset();
      while (_checked < _ranges.size() && _ranges[_checked].index < index && _state[_checked].load() != kPending) {
        if (_state[_checked].load() == kFailed) return false;
        ++_checked;
      }
      if (_checked >= _ranges.size() || _ranges[_checked].index >= index || _stop.load()) return true;
      if (!WorkOne()) _progress.Wait(20);
    }
  }

  // Checks what is left on the calling thread, waits for the others and
  // returns the first range (in batch order) that did not match, or null.
  const Range* Finish() {
    while (WorkOne()) {
    }
    for (auto& thread : _threads) thread->Join();
    _threads.clear();
    for (size_t i = 0; i < _ranges.size() && _state; ++i)
      if (_state[i].load() == kFailed) return &_ranges[i];
    return nullptr;
  }

 private:
  static constexpr char kPending = 0, kMatched = 1, kFailed = 2;

  static void Entry(void* self) {
    auto* checks = static_cast<RangeChecks*>(self);
    while (checks->WorkOne()) {
    }
  }

  // Checks the next range no one has taken; false when none is left.
  bool WorkOne() {
    if (_stop.load()) return false;
    const size_t i = _next.fetch_add(1);
    if (i >= _ranges.size()) return false;
    const Range& r = _ranges[i];
    FileCheck check(r.job->hasCrc, r.job->expectedCrc, r.job->expectedSha256);
    bool good = true;
    if (check.Wanted()) {
      PageBuffer& buffer = Buffer();
      good = !buffer.empty();
      for (uint64_t at = 0; good && at < r.size && !_stop.load();) {
        const size_t n = size_t(std::min<uint64_t>(buffer.size(), r.size - at));
        good = Platform::Files().ReadAt(r.file, buffer.data(), n, r.start + at) == int64_t(n);
        if (good) check.Update(buffer.data(), n);
        at += n;
      }
      good = good && (_stop.load() || check.Matches());
    }
    _state[i].store(good ? kMatched : kFailed);
    _progress.Set();
    return true;
  }
  // A block for each thread, for as long as it lives.
  static PageBuffer& Buffer() {
    thread_local PageBuffer block;
    if (block.empty()) block.Resize(kCopyBlock);
    return block;
  }

  std::vector<Range> _ranges;  // by batch index
  std::unique_ptr<std::atomic<char>[]> _state;
  size_t _checked = 0;  // the worker's: ranges before it are checked
  std::atomic<size_t> _next{0};
  std::atomic<bool> _stop{false};
  Platform::Event _progress;  // set as each range is checked
  std::vector<std::unique_ptr<Platform::Thread>> _threads;
};

}  // namespace

// --- the copy loop (main thread) ---

int CSetupObject::FailCopy(const std::string& text, Ui::MessageIcon icon) {
  ShowSetupMessage(text, {icon});
  result = ResultError;
  return 100;
}

int CSetupObject::CopyLoopStep() {
  if (IsCopyRunning()) {
    // While the worker copies, the files after its batch are made ready.
    if (_nextBatch.empty()) PrepareBatch(&_nextBatch, 0);
    return 11;
  }
  std::string error;
  {
    Platform::MutexLock lock(_copyLock);
    error.swap(_copy.errorText);
  }
  // A batch made ready is in the journal and the records: the rollback
  // takes it back with the rest.
  if (!error.empty()) return FailCopy(error, Ui::MessageIcon::Error);
  if (!_nextBatch.empty()) {
    std::vector<CopyState> batch;
    batch.swap(_nextBatch);
    if (!LaunchBatch(&batch)) {
      result = ResultError;
      return 100;
    }
    return 11;
  }
  if (items.empty()) return 12;
  CSetupFileItem item = items.front();
  items.pop_front();
  if (item.disc >= 0 && item.disc != currentDisc && !ChangeDisc(item.disc)) {
    result = ResultError;
    return 100;
  }
  if (item.folder) {
    const size_t before = items.size();
    ExpandFolder(item, SourceBase(item.disc), true);
    AssignExpectedCrcs(0, items.size() - before);
    return 11;
  }
  if (item.makeFolder) return MakeEmptyFolder(item);
  // An entry that would land outside the destination (a package file list
  // naming "data\..\..\x", say) makes the package damaged.
  if (const char* why = UnsafeRelativePath(item.destination)) {
    Log("refused: " + item.destination + ": " + why);
    return FailCopy(ErrorText("SETUP_STR_ERR_FILE_CRC", item.source), Ui::MessageIcon::Error);
  }
  // Nor is a file written through a link (a folder of the destination made
  // to point elsewhere, or the file's own name).
  std::string link;
  if (LinkOnTheWay(item.destination, &link)) {
    Log("refused: " + item.destination + ": " + link + " is a link");
    return FailCopy(ErrorText("SETUP_STR_ERR_CREATE_FILE", WithSeparator(DestinationPath()) + item.destination),
                    Ui::MessageIcon::Error);
  }
  const std::string full = WithSeparator(DestinationPath()) + item.destination;
  if (!StartCopy(item, full)) {
    result = ResultError;
    return 100;
  }
  return 11;
}

// An empty folder of the game: made, journalled and recorded like the
// folders of a copied file, so a rollback or the uninstaller takes it away
// again when it is still empty.
int CSetupObject::MakeEmptyFolder(const CSetupFileItem& item) {
  if (const char* why = UnsafeRelativePath(item.destination)) {
    Log("refused: " + item.destination + ": " + why);
    return FailCopy(ErrorText("SETUP_STR_ERR_FILE_CRC", item.source), Ui::MessageIcon::Error);
  }
  const std::string full = WithSeparator(DestinationPath()) + item.destination;
  std::string link;
  if (Platform::FindLinkBelow(DestinationPath(), item.destination, &link)) {
    Log("refused: " + item.destination + ": " + link + " is a link");
    return FailCopy(ErrorText("SETUP_STR_UNABLE_CREATE_PATH", full), Ui::MessageIcon::Error);
  }
  for (size_t i = 0; i < std::max<size_t>(item.logNames.size(), 1); ++i)
    if (!CreateFolders(item.logNames.empty() ? nullptr : &item.logNames[i], full, false))
      return FailCopy(ErrorText("SETUP_STR_UNABLE_CREATE_PATH", full), Ui::MessageIcon::Error);
  return 11;
}

void CSetupObject::ExpandFolder(const CSetupFileItem& folder, const std::string& sourceBase, bool atFront) {
  std::vector<CSetupFileItem> found;
  auto add = [&](const std::string& source, const std::string& destination, int volume) {
    CSetupFileItem item;
    item.source = source;
    item.destination = destination;
    item.logNames = folder.logNames;
    item.disc = folder.disc;
    item.volume = volume;
    found.push_back(item);
  };
  auto addFolder = [&](const std::string& source, const std::string& destination) {
    add(source, destination, -1);
    found.back().makeFolder = true;
  };
  if (sources.HasFileList()) {
    for (const PackageFile& file : sources.Files()) {
      if (!StartsWithIgnoringCase(file.name, folder.source)) continue;
      add(file.name, folder.destination + WithoutGz(file.name.substr(folder.source.size())),
          file.volume == 255 ? -1 : file.volume);
    }
    for (const std::string& empty : sources.EmptyFolders()) {
      if (!StartsWithIgnoringCase(empty, folder.source)) continue;
      const std::string rest = empty.substr(folder.source.size());
      // "D:maps\:Maps\" takes "maps\custom", never "mapsettings".
      if (!rest.empty() && !folder.source.empty() && !IsSeparator(folder.source.back()) && !IsSeparator(rest[0]))
        continue;
      addFolder(empty, folder.destination + rest);
    }
  } else {
    // Depth first, as the folders are listed.
    struct Walk {
      static void Folder(const std::string& base, const std::string& source, const std::string& destination,
                         std::vector<std::pair<std::string, std::string>>* out) {
        std::vector<std::string> names;
        const std::string path = base + source;
        if (!Platform::ListFolder(path.c_str(), &names)) return;
        for (const std::string& name : names) {
          const std::string entry = path + "\\" + name;
          if (Platform::FolderExists(entry.c_str())) {
            if (name[0] == '.') continue;
            const size_t before = out->size();
            Folder(base, source + "\\" + name, destination + "\\" + name, out);
            // An empty folder of the game is made too (its source ends in "\\").
            if (out->size() == before) out->emplace_back(source + "\\" + name + "\\", destination + "\\" + name);
          } else {
            out->emplace_back(source + "\\" + name, destination + "\\" + WithoutGz(name));
          }
        }
      }
    };
    std::vector<std::pair<std::string, std::string>> files;
    Walk::Folder(sourceBase, folder.source, folder.destination, &files);
    for (const auto& file : files) {
      if (IsSeparator(file.first.back()))
        addFolder(file.first, file.second);
      else
        add(file.first, file.second, -1);
    }
  }
  if (atFront) {
    items.insert(items.begin(), found.begin(), found.end());
  } else {
    items.insert(items.end(), found.begin(), found.end());
  }
}

std::string CSetupObject::SourceBase(int disc) const {
  if (disc < 0) return sourceDirectory;
  const std::string& folder = discs[size_t(disc)].folder;
  return WithSeparator(currentDiscRoot) + (folder.empty() ? std::string() : WithSeparator(folder));
}

bool CSetupObject::PrepareCopy(const CSetupFileItem& item, const std::string& fullDestination, bool quiet,
                               CopyState* job) {
  // Just looked at by LinkOnTheWay.
  const bool knownAbsent = _knownAbsent == fullDestination;
  _knownAbsent.clear();
  job->itemSource = item.source;
  job->destinationPath = fullDestination;
  job->sourcePath = SourceBase(item.disc) + item.source;
  job->expectedCrc = item.expectedCrc;
  job->hasCrc = item.hasCrc;
  job->expectedSha256 = item.expectedSha256;
  job->volume = item.volume;
  if (item.volume < 0) {
    const std::string unpacked = WithSeparator(InstallerDataFolder()) + item.source;
    if (!InstallerDataFolder().empty() && Platform::FileExists(unpacked.c_str())) {
      job->sourcePath = unpacked;
    } else if (!Platform::FileExists(job->sourcePath.c_str())) {
      if (quiet) return false;
      ShowSetupMessage(ErrorText("SETUP_STR_ERR_FILE_NOT_FOUND", job->sourcePath), {Ui::MessageIcon::Error});
      result = ResultInternalError;
      return false;
    }
  }
  for (size_t i = 0; i < std::max<size_t>(item.logNames.size(), 1); ++i) {
    if (!CreateFolders(item.logNames.empty() ? nullptr : &item.logNames[i], fullDestination, true)) {
      if (quiet) return false;
      ShowSetupMessage(InsertPath(LocalizeSetupText("SETUP_STR_UNABLE_CREATE_PATH"), fullDestination),
                       {Ui::MessageIcon::Error});
      return false;
    }
  }
  if (!BackUpExisting(fullDestination, knownAbsent)) {
    if (!quiet) ShowSetupMessage(ErrorText("SETUP_STR_ERR_CREATE_FILE", fullDestination), {Ui::MessageIcon::Error});
    return false;
  }
  job->running = true;
  return true;
}

bool CSetupObject::StartCopy(const CSetupFileItem& item, const std::string& fullDestination) {
  if (IsCopyRunning()) return false;
  CopyState job;
  if (!PrepareCopy(item, fullDestination, false, &job)) return false;
  std::vector<CopyState> batch(1, job);
  PrepareBatch(&batch, 1);
  for (const std::string& name : item.logNames) AddRecord(name, UninstallRecordKind::File, fullDestination);
  AddBatchRecords(batch, 1);
  return LaunchBatch(&batch);
}

void CSetupObject::PrepareBatch(std::vector<CopyState>* batch, size_t first) {
  // The files after it on the list go to the same worker, so that a small
  // file costs no thread of its own and no wait for the main thread. Only
  // what is ready now goes: a file whose preparation fails stays on the
  // list, and is met again (with its message) once these are copied.
  CopyState job;
  _batchLogNames.resize(first);
  while (batch->size() < std::max<size_t>(copyBatchFiles, 1) && !items.empty()) {
    const CSetupFileItem& next = items.front();
    // An entry that would land outside the destination, or be written
    // through a link, stays on the list: the copy loop refuses it with its
    // message.
    std::string link;
    if (next.folder || next.makeFolder || (next.disc >= 0 && next.disc != currentDisc) ||
        UnsafeRelativePath(next.destination) || LinkOnTheWay(next.destination, &link))
      break;
    const std::string full = WithSeparator(DestinationPath()) + next.destination;
    if (!PrepareCopy(next, full, true, &job)) break;
    batch->push_back(job);
    _batchLogNames.push_back(next.logNames);
    items.pop_front();
  }
  if (first == 0) AddBatchRecords(*batch, 0);
}

void CSetupObject::AddBatchRecords(const std::vector<CopyState>& batch, size_t first) {
  for (size_t i = first; i < batch.size() && i < _batchLogNames.size(); ++i)
    for (const std::string& name : _batchLogNames[i]) AddRecord(name, UninstallRecordKind::File, batch[i].destinationPath);
  _batchLogNames.clear();
}

bool CSetupObject::LaunchBatch(std::vector<CopyState>* batch) {
  if (_worker) {  // the last batch's thread has ended; collect it
    _worker->Join();
    delete _worker;
    _worker = nullptr;
  }
  _batch.swap(*batch);
  _copyDone.Reset();
  {
    Platform::MutexLock lock(_copyLock);
    const uint64_t copied = _copy.copiedBytes;
    _copy = _batch.front();
    _copy.copiedBytes = copied;
  }
  _worker = new Platform::Thread;
  if (!_worker->Start(&CSetupObject::CopyWorkerEntry, this)) {
    delete _worker;
    _worker = nullptr;
    {
      Platform::MutexLock lock(_copyLock);
      _copy.running = false;  // nobody else would ever clear it
    }
    _copyDone.Set();
    ShowSetupMessage("Cannot create Thread.", {Ui::MessageIcon::Error});
    return false;
  }
  return true;
}

bool CSetupObject::LinkOnTheWay(const std::string& relative, std::string* link) {
  size_t cut = relative.size();
  while (cut > 0 && !IsSeparator(relative[cut - 1])) --cut;
  // The folders of a file are those of the files before it, most often:
  // each is looked at once.
  if (cut > 0) {
    const std::string folder = relative.substr(0, cut - 1);
    if (!_linkFreeFolders.count(folder)) {
      if (Platform::FindLinkBelow(DestinationPath(), folder, link)) return true;
      _linkFreeFolders.insert(folder);
    }
  }
  const std::string name = relative.substr(cut);
  if (name.empty() || name == ".")
    return Platform::FindLinkBelow(WithSeparator(DestinationPath()) + relative.substr(0, cut), name, link);
  // The file itself: when nothing is there, its backup needs no second look.
  const std::string full = WithSeparator(DestinationPath()) + relative;
  bool exists = true;
  if (Platform::IsLink(full.c_str(), &exists)) {
    *link = full;
    return true;
  }
  _knownAbsent = exists ? std::string() : full;
  return false;
}

bool CSetupObject::IsCopyRunning() {
  Platform::MutexLock lock(_copyLock);
  return _copy.running;
}

bool CSetupObject::WaitForCopy(uint32_t milliseconds) {
  return !IsCopyRunning() || _copyDone.Wait(milliseconds);
}

void CSetupObject::StopCopy() {
  _nextBatch.clear();
  if (!_worker) {
    _banks.clear();
    return;
  }
  {
    Platform::MutexLock lock(_copyLock);
    if (_copy.running) _copy.cancel = true;
  }
  _worker->Join();
  delete _worker;
  _worker = nullptr;
  _banks.clear();
  Platform::MutexLock lock(_copyLock);
  _copy.cancel = false;
}

CopyState CSetupObject::CopyProgress() {
  Platform::MutexLock lock(_copyLock);
  return _copy;
}

// --- the copy worker ---

void CSetupObject::CopyWorkerEntry(void* self) { static_cast<CSetupObject*>(self)->CopyWorker(); }

void CSetupObject::CopyWorker() {
  std::string error;
  // The stored entries' ranges are known before the copy: their checks go
  // to other processors and run beside it.
  RangeChecks checks;
  std::string notYet;  // met again, with its message, by the first file that needs the volumes
  if (PrepareVolumes(&notYet)) {
    for (size_t i = 0; i < _batch.size(); ++i) {
      const CopyState& job = _batch[i];
      Platform::FileHandle file;
      uint64_t start, size;
      if (StoredRange(job, &file, &start, &size)) checks.Add(i, file, start, size, &job);
    }
  }
  if (!checks.Empty()) checks.Start(std::min(Platform::ProcessorCount() - 1, 3u));
  for (size_t i = 0; i < _batch.size() && error.empty() && (checks.Empty() || checks.CheckedBefore(i)); ++i) {
    const CopyState& job = _batch[i];
    if (i > 0) {  // the next file of the batch becomes the one in progress
      Platform::MutexLock lock(_copyLock);
      if (_copy.cancel) break;
      _copy.itemSource = job.itemSource;
      _copy.sourcePath = job.sourcePath;
      _copy.destinationPath = job.destinationPath;
      _copy.expectedCrc = job.expectedCrc;
      _copy.hasCrc = job.hasCrc;
      _copy.volume = job.volume;
    }
    Log("copy " + job.sourcePath + " -> " + job.destinationPath);
    if (_buffer.empty() && !_buffer.Resize(kCopyBlock)) {
      error = ErrorText("SETUP_STR_ERR_FILE_READ", job.sourcePath);
    } else if (PrepareVolumes(&error)) {
      const RangeChecks::Range* range = checks.Find(i);
      bool copied;
      if (job.volume < 0) {
        copied = CopyLooseFile(job, &error);
      } else if (range) {  // its sums are the checks'; it is made executable as it is written
        CopyFileRange(job, range->file, range->start, range->size, true, &error);
        continue;
      } else {
        copied = CopyPackagedFile(job, &error);
      }
      // The game, its launcher, the uninstaller: what starts like a program
      // must run on systems that go by a file's mode.
      if (copied && error.empty() && !Platform::MakeExecutableIfProgram(job.destinationPath.c_str()))
        error = ErrorText("SETUP_STR_ERR_FILE_WRITE", job.destinationPath);
    }
  }
  {
    bool cancelled;
    {
      Platform::MutexLock lock(_copyLock);
      cancelled = _copy.cancel;
    }
    // A cancelled or failed copy is undone: its checks no longer matter.
    if (cancelled || !error.empty()) checks.Stop();
    const RangeChecks::Range* bad = checks.Finish();
    if (bad && error.empty() && !cancelled) {
      SubtractCopiedBytes(bad->size);
      error = ErrorText("SETUP_STR_ERR_FILE_CRC", bad->job->destinationPath);
    }
  }
  {
    Platform::MutexLock lock(_copyLock);
    if (!error.empty()) _copy.errorText = error;
    _copy.running = false;
  }
  _copyDone.Set();
}

bool CSetupObject::PrepareVolumes(std::string* error) {
  if (!sources.VolumeTableLoaded()) {
    sources.LoadVolumeTable();
    if (sources.AppendedVolumes() == 0 && sources.ListUsesVolumes())
      _volumesMissing = !sources.FindVolumeDirectory(sourceDirectory, &volumeDirectory);
  }
  if (_volumesMissing) *error = LocalizeSetupText("SETUP_STR_BIN_FILE_NOT_FOUND");
  return !_volumesMissing;
}

bool CSetupObject::AddCopiedBytes(uint64_t bytes) {
  Platform::MutexLock lock(_copyLock);
  _copy.copiedBytes += bytes;
  return _copy.cancel;
}

void CSetupObject::SubtractCopiedBytes(uint64_t bytes) {
  Platform::MutexLock lock(_copyLock);
  _copy.copiedBytes -= bytes;
}

bool CSetupObject::CopyLooseFile(const CopyState& job, std::string* error) {
  for (int attempt = 0; attempt < kLooseCopyAttempts; ++attempt) {
    FileCheck crc(job.hasCrc, job.expectedCrc, job.expectedSha256);
    GzFile in(job.sourcePath);
    if (!in.IsOpen()) {
      *error = ErrorText("SETUP_STR_ERR_FILE_READ", job.sourcePath);
      return false;
    }
    Platform::FileHandle out = OpenDestination(job.destinationPath);
    if (!Platform::IsValid(out)) {
      *error = ErrorText("SETUP_STR_ERR_CREATE_FILE", job.destinationPath);
      return false;
    }
    uint64_t count = 0;
    bool cancelled = false;
    int n;
    while (!cancelled && (n = in.Read(_buffer.data(), _buffer.size())) > 0) {
      crc.Update(_buffer.data(), size_t(n));
      count += uint64_t(n);
      if (Platform::Files().Write(out, _buffer.data(), size_t(n)) != n) {
        Platform::Files().Close(out);
        *error = ErrorText("SETUP_STR_ERR_FILE_WRITE", job.destinationPath);
        return false;
      }
      cancelled = AddCopiedBytes(uint64_t(n));
    }
    const bool closed = Platform::Files().Close(out);
    // Damaged gzip data must not pass for the whole file.
    if (!cancelled && n < 0) {
      *error = ErrorText("SETUP_STR_ERR_FILE_READ", job.sourcePath);
      return false;
    }
    if (!closed) {
      *error = ErrorText("SETUP_STR_ERR_FILE_WRITE", job.destinationPath);
      return false;
    }
    if (cancelled || crc.Matches()) return true;
    SubtractCopiedBytes(count);
  }
  *error = ErrorText("SETUP_STR_ERR_FILE_CRC", job.destinationPath);
  return false;
}

QFBank* CSetupObject::VolumeBank(int volume) {
  std::unique_ptr<QFBank>& slot = _banks[volume];
  if (!slot) {
    auto bank = std::make_unique<QFBank>();
    bank->SetPlainFileOverrides(false);
    const VolumeRange range = sources.SelectVolume(volume);
    const bool opened = range.size > 0
                            ? bank->OpenRange(sources.ModuleFile().c_str(), range.start, range.size)
                            : bank->OpenRange((volumeDirectory + VolumeFileName(volume)).c_str(), 0, 0);
    if (!opened || !bank->Load()) return nullptr;
    slot = std::move(bank);
  }
  return slot.get();
}

bool CSetupObject::StoredRange(const CopyState& job, Platform::FileHandle* file, uint64_t* start, uint64_t* size) {
  if (job.volume <= 0 || HasGzExtension(job.itemSource)) return false;
  QFBank* bank = VolumeBank(job.volume);
  const FileInfo* info = bank ? bank->Find(job.itemSource.c_str()) : nullptr;
  if (!info || info->compressedMagic != QFBank::kMethodStored) return false;
  Ref<IFileBuffer> window = bank->Read(job.itemSource.c_str());
  QFileSize at;
  if (!window || !DiskRangeOf(window.GetRef(), file, &at)) return false;
  *start = uint64_t(at);
  *size = uint64_t(window->GetSize());
  return true;
}

bool CSetupObject::CopyPackagedFile(const CopyState& job, std::string* error) {
  std::unique_ptr<QIStream> stream;
  QFileSize expectedSize = -1;  // known for a bank entry
  if (job.volume == 0) {
    Platform::ByteRange bytes;
    if (sources.FindSetupResource(job.itemSource, &bytes))
      stream = std::make_unique<QIStrStream>(bytes.data, QFileSize(bytes.size));
  } else {
    // A stored entry: the platform copies the byte range file to file.
    Platform::FileHandle file;
    uint64_t start, size;
    if (StoredRange(job, &file, &start, &size)) return CopyFileRange(job, file, start, size, false, error);
    QFBank* bank = VolumeBank(job.volume);
    const FileInfo* info = bank ? bank->Find(job.itemSource.c_str()) : nullptr;
    if (info) {
      expectedSize = info->DecodedSize();
      auto entry = std::make_unique<QIFStreamB>();
      entry->OpenInBank(*bank, job.itemSource.c_str());
      if (!entry->Fail()) stream = std::move(entry);
    }
  }
  if (!stream) {
    *error = ErrorText("SETUP_STR_ERR_FILE_READ", job.sourcePath);
    return false;
  }
  QIGzStream* gz = nullptr;
  if (HasGzExtension(job.itemSource)) {
    auto wrapped = std::make_unique<QIGzStream>(std::move(stream));
    gz = wrapped.get();
    stream = std::move(wrapped);
  }
  FileCheck crc(job.hasCrc, job.expectedCrc, job.expectedSha256);
  Platform::FileHandle out = OpenDestination(job.destinationPath);
  if (!Platform::IsValid(out)) {
    *error = ErrorText("SETUP_STR_ERR_CREATE_FILE", job.destinationPath);
    return false;
  }
  uint64_t count = 0;
  bool cancelled = false;
  QFileSize n;
  while (!cancelled && (n = stream->Read(_buffer.data(), QFileSize(_buffer.size()))) > 0) {
    crc.Update(_buffer.data(), size_t(n));
    count += uint64_t(n);
    if (Platform::Files().Write(out, _buffer.data(), size_t(n)) != int64_t(n)) {
      Platform::Files().Close(out);
      *error = ErrorText("SETUP_STR_ERR_FILE_WRITE", job.destinationPath);
      return false;
    }
    cancelled = AddCopiedBytes(uint64_t(n));
  }
  const bool closed = Platform::Files().Close(out);
  // A bank cut short or damaged gzip data must not pass for the whole file.
  const bool damaged = gz ? gz->IsDamaged() : (expectedSize >= 0 && QFileSize(count) != expectedSize);
  if (!cancelled && (damaged || stream->GetError() != LSOK)) {
    *error = ErrorText("SETUP_STR_ERR_FILE_READ", job.sourcePath);
    return false;
  }
  if (!closed) {
    *error = ErrorText("SETUP_STR_ERR_FILE_WRITE", job.destinationPath);
    return false;
  }
  if (!cancelled && !crc.Matches()) {
    SubtractCopiedBytes(count);
    *error = ErrorText("SETUP_STR_ERR_FILE_CRC", job.destinationPath);
    return false;
  }
  return true;
}

bool CSetupObject::CopyFileRange(const CopyState& job, Platform::FileHandle file, uint64_t start, uint64_t size,
                                 bool checkedElsewhere, std::string* error) {
  const Platform::FileFunctions& f = Platform::Files();
  Platform::FileHandle out = OpenDestination(job.destinationPath);
  if (!Platform::IsValid(out)) {
    *error = ErrorText("SETUP_STR_ERR_CREATE_FILE", job.destinationPath);
    return false;
  }
  FileCheck crc(job.hasCrc && !checkedElsewhere, job.expectedCrc, checkedElsewhere ? std::string() : job.expectedSha256);
  uint64_t count = 0;
  bool cancelled = false;
  while (!cancelled && count < size) {
    const uint64_t n = std::min<uint64_t>(kCopyBlock, size - count);
    const int64_t copied = f.CopyRange(file, start + count, out, n);
    // The CRC is of the bytes written; they are in the cache now.
    bool read = copied == int64_t(n);
    if (read && crc.Wanted()) {
      read = f.ReadAt(file, _buffer.data(), size_t(n), start + count) == int64_t(n);
      if (read) crc.Update(_buffer.data(), size_t(n));
    }
    if (!read) {
      f.Close(out);
      *error = copied < 0 ? ErrorText("SETUP_STR_ERR_FILE_WRITE", job.destinationPath)
                          : ErrorText("SETUP_STR_ERR_FILE_READ", job.sourcePath);
      return false;
    }
    count += n;
    cancelled = AddCopiedBytes(n);
  }
  // The game, its launcher, the uninstaller: what starts like a program
  // must run on systems that go by a file's mode.
  unsigned char head[4];
  const int64_t got = size > 0 ? f.ReadAt(file, head, size_t(std::min<uint64_t>(size, sizeof head)), start) : 0;
  if (got < 0 || !Platform::MakeExecutableIfProgram(out, head, size_t(got))) {
    f.Close(out);
    *error = ErrorText("SETUP_STR_ERR_FILE_WRITE", job.destinationPath);
    return false;
  }
  if (!f.Close(out)) {
    *error = ErrorText("SETUP_STR_ERR_FILE_WRITE", job.destinationPath);
    return false;
  }
  if (!cancelled && !crc.Matches()) {
    SubtractCopiedBytes(count);
    *error = ErrorText("SETUP_STR_ERR_FILE_CRC", job.destinationPath);
    return false;
  }
  return true;
}

// --- folders, records, logs ---

bool CSetupObject::CreateFolders(const std::string* logName, const std::string& pathIn, bool namesFile) {
  std::string path = IsAbsolute(pathIn) ? pathIn : WithSeparator(Platform::CurrentFolder()) + pathIn;
  if (path.size() > kMaxPath) path.resize(kMaxPath);
  if (namesFile) {
    const size_t cut = path.find_last_of("\\/");
    path = cut == std::string::npos ? std::string() : path.substr(0, cut);
  }
  size_t i = path.find_first_of("\\/");
  if (i == std::string::npos) return true;
  if (i + 1 < path.size() && IsSeparator(path[i + 1])) ++i;  // the root is not touched
  // Where the deepest folder is there, so is every folder above it: each
  // is still recorded, but none is looked at again.
  const bool allThere = _foldersThere.count(path) || Platform::FolderExists(path.c_str());
  for (++i; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) continue;
    const std::string folder = path.substr(0, i);
    if (folder.empty() || IsSeparator(folder.back())) continue;
    if (!allThere && !Platform::FolderExists(folder.c_str())) {
      if (journal.IsOpen() && !journal.NoteFolder(folder)) return false;
      if (!Platform::Files().CreateFolder(folder.c_str()) && !Platform::FolderExists(folder.c_str())) return false;
      _createdFolders.insert(folder);
    }
    // Only folders the installation made: an existing "Games" folder or
    // the system's shortcut folders are not the uninstaller's to remove.
    if (logName && OwnsFolder(folder)) AddRecord(*logName, UninstallRecordKind::Folder, folder);
  }
  _foldersThere.insert(path);
  return true;
}

bool CSetupObject::OwnsFolder(const std::string& folder) const {
  return _createdFolders.count(folder) || _earlierFolders.count(NormalPath(folder));
}

void CSetupObject::AddRecord(const std::string& logName, UninstallRecordKind kind, const std::string& argument) {
  for (CSetupLogFileItem& log : logs) {
    if (log.name != logName) continue;
    std::string record = FormatUninstallRecord(kind, argument);
    // Files made outside the copy loop (shortcuts): the journal hears of
    // them too, so a killed run takes them away.
    if (kind == UninstallRecordKind::File && journal.IsOpen() && _written.insert(argument).second)
      journal.NoteFile(argument);
    const size_t hash = std::hash<std::string>()(record);
    for (auto [at, end] = log.recordIndex.equal_range(hash); at != end; ++at)
      if (at->second < log.records.size() && log.records[at->second] == record) return;
    log.recordIndex.emplace(hash, log.records.size());
    log.records.push_back(std::move(record));
    return;
  }
}

void CSetupObject::AddRecords(const std::vector<std::string>& logNames, UninstallRecordKind kind,
                              const std::string& argument) {
  for (const std::string& name : logNames) AddRecord(name, kind, argument);
}

void CSetupObject::SaveLogs() {
  const std::string dest = WithSeparator(DestinationPath());
  // An earlier installation's log is kept aside while the run may still be
  // undone.
  if (journal.IsOpen())
    for (const CSetupLogFileItem& log : logs) BackUpExisting(dest + log.name);
  // AddRecord appends to the logs: copy what is read of each first.
  for (size_t i = 0; i < logs.size(); ++i)
    AddRecords(std::vector<std::string>(logs[i].logNames), UninstallRecordKind::File, dest + logs[i].name);
  for (const CSetupLogFileItem& log : logs) {
    UninstallLogWriter writer(log.displayName);
    for (const std::string& record : log.records)
      if (!record.empty()) writer.AddLine(record);
    const std::string path = dest + log.name;
    // A log that cannot be written does not keep the others from being.
    // Its temporary file is in the journal too: an interruption while it is
    // written leaves nothing behind after the undo.
    auto noteTemp = [this](const std::string& temp) { return !journal.IsOpen() || journal.NoteFile(temp); };
    if (!CreateFolders(nullptr, path, true) || !writer.Save(path, noteTemp))
      Log("cannot write the uninstall log " + path);
  }
}

void CSetupObject::Rollback() {
  _foldersThere.clear();
  _linkFreeFolders.clear();
  for (const CSetupLogFileItem& log : logs) {
    for (auto it = log.records.rbegin(); it != log.records.rend(); ++it) {
      UninstallRecord record;
      if (!ParseUninstallRecord(*it, &record)) continue;
      const std::string& argument = record.argument;
      switch (record.kind) {
        case UninstallRecordKind::File:
          if (Platform::FileExists(argument.c_str())) Platform::DeleteFile(argument.c_str());
          break;
        case UninstallRecordKind::Folder:
          // Only what this run made goes; an empty folder that was there stays.
          if (_createdFolders.count(argument)) Platform::Files().RemoveFolder(argument.c_str());
          break;
        // Keys and values, file types' among them: the registry journal
        // below puts back what was there and removes only the keys this
        // run created.
        case UninstallRecordKind::SharedFileType: {
          const size_t colon = argument.find(':');
          if (colon != std::string::npos)
            _integration.RemoveSharedFileType(argument.substr(0, colon), argument.substr(colon + 1));
          break;
        }
        case UninstallRecordKind::GameExplorer: _integration.RemoveGameExplorerInstance(argument); break;
        case UninstallRecordKind::Firewall: _integration.RemoveFirewallException(argument); break;
        default: break;
      }
    }
  }
  registry.Undo();
  RestoreBackups();
  journal.Discard();
  // The folders this run made, children first, now that the journal has
  // left the destination; one that holds something else stays.
  for (auto it = _createdFolders.rbegin(); it != _createdFolders.rend(); ++it)
    if (Platform::FolderExists(it->c_str())) Platform::Files().RemoveFolder(it->c_str());
}

// --- files the installation replaces ---

bool CSetupObject::BackUpExisting(const std::string& path, bool knownAbsent) {
  if (_written.count(path)) return true;  // ours already; the original is kept aside
  if (knownAbsent || !Platform::FileExists(path.c_str())) {
    if (journal.IsOpen() && !journal.NoteFile(path)) return false;
    _written.insert(path);
    return true;
  }
  std::string backup = path + ".setup-backup";
  for (int i = 1; Platform::FileExists(backup.c_str()) || Platform::FolderExists(backup.c_str()); ++i)
    backup = path + ".setup-backup" + std::to_string(i);
  if (journal.IsOpen() && !journal.NoteBackup(path, backup)) return false;
  // A file that cannot be moved aside is not written over: the rollback
  // could not bring it back.
  if (!Platform::Files().Rename(path.c_str(), backup.c_str())) {
    Log("cannot move aside " + path + ": " + Platform::LastErrorText());
    return false;
  }
  _written.insert(path);
  _backups.emplace_back(path, backup);
  return true;
}

void CSetupObject::RestoreBackups() {
  for (auto it = _backups.rbegin(); it != _backups.rend(); ++it) {
    if (Platform::FileExists(it->first.c_str())) Platform::DeleteFile(it->first.c_str());
    if (!Platform::Files().Rename(it->second.c_str(), it->first.c_str())) Log("cannot restore " + it->first);
  }
  _backups.clear();
}

void CSetupObject::DropBackups() {
  registry.Clear();
  // Done from here on: a run killed while the backups go is finished, not undone.
  // Without that mark the journal goes first: the installation stays.
  if (!journal.MarkDone()) journal.Finish();
  for (const auto& backup : _backups) Platform::DeleteFile(backup.second.c_str());
  _backups.clear();
  journal.Finish();
}
