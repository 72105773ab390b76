#include "El/Install/BankExtractor.h"

#include <atomic>
#include <vector>

#include "El/Install/SafePath.h"
#include "Platform/File.h"
#include "Platform/Sync.h"
#include "Platform/System.h"

namespace {

std::vector<std::string> Components(const char* name) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = name;; ++p) {
    if (*p == '\\' || *p == '/' || *p == 0) {
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
      if (!*p) break;
    } else {
      part += *p;
    }
  }
  return parts;
}

}  // namespace

const char* UnsafeEntryName(const char* name) {
  if (!name[0]) return "the name is empty";
  // Bank entries never climb, not even to come back down.
  if (const char* why = UnsafeRelativePath(name, false)) return why;
  if (Components(name).empty()) return "the name has no file name";
  return nullptr;
}

bool BankExtractor::MakeFolders(const std::string& name, std::string* target, std::string* error) {
  std::vector<std::string> parts = Components(name.c_str());
  const char sep = Platform::Separator();
  std::string path = _folder;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    path += sep;
    path += parts[i];
    if (_folders.count(path)) continue;
    Platform::FileInfo info;
    if (Platform::GetFileInfo(path.c_str(), &info) || info.isLink) {
      if (info.isLink) {
        *error = "a link is in the way at " + path;
        return false;
      }
      if (!info.isFolder) {
        *error = "a file is in the way at " + path;
        return false;
      }
    } else if (!Platform::Files().CreateFolder(path.c_str())) {
      if (!Platform::GetFileInfo(path.c_str(), &info) || !info.isFolder || info.isLink) {
        *error = "cannot create the folder " + path;
        return false;
      }
    }
    _folders.insert(path);
  }
  *target = path + sep + parts.back();
  return true;
}

bool DiskRangeOf(const IFileBuffer* buffer, Platform::FileHandle* file, QFileSize* start) {
  *start = 0;
  const IFileBuffer* base = buffer;
  while (const auto* sub = dynamic_cast<const FileBufferSub*>(base)) {
    *start += sub->GetStart();
    base = sub->GetParent();
  }
  *file = base->GetFileHandle();
  return Platform::IsValid(*file);
}

bool BankExtractor::WriteBuffer(IFileBuffer* buffer, Platform::FileHandle out) {
  const Platform::FileFunctions& files = Platform::Files();
  QFileSize size = buffer->GetSize();
  // A window on a disk file: let the platform copy the byte range.
  QFileSize start = 0;
  Platform::FileHandle file;
  if (DiskRangeOf(buffer, &file, &start))
    return size == 0 || files.CopyRange(file, uint64_t(start), out, uint64_t(size)) == size;
  for (QFileSize pos = 0; pos < size;) {
    PosQIStreamBuffer chunk = buffer->ReadBuffer(pos);
    QFileSize from = pos - chunk.start;
    if (from < 0 || chunk.len <= from) return false;
    QFileSize n = std::min(chunk.len - from, size - pos);
    if (files.Write(out, chunk.Data() + from, size_t(n)) != n) return false;
    pos += n;
  }
  return true;
}

// Checks the name, makes the folders and reads (decodes) the entry.
bool BankExtractor::Prepare(const FileInfo& info, Job* job) {
  job->info = &info;
  // A cut table holds made-up entries: nothing of it is written as good.
  if (_bank.GetDamage() == QFBank::kTableCut) {
    job->error = "the bank's entry table is cut short";
    return false;
  }
  // Files get the names as the table spells them (the reader's are lower case).
  const RString& name = info.tableName.IsEmpty() ? info.name : info.tableName;
  if (const char* why = UnsafeEntryName(name)) {
    job->error = std::string("refused: ") + why;
    return false;
  }
  if (!MakeFolders(name.Data(), &job->target, &job->error)) return false;
  job->buffer = _bank.Read(info.name);
  if (!job->buffer) {
    job->error = "cannot be decoded";
    return false;
  }
  if (!info.loadFromFile && job->buffer->GetSize() != info.DecodedSize()) {
    job->error = "the bank is cut short: " + std::to_string(job->buffer->GetSize()) + " of " +
                 std::to_string(info.DecodedSize()) + " bytes";
    job->buffer.Free();
    return false;
  }
  return true;
}

// Writes the prepared bytes through a temporary name. Touches no shared
// state but the failure flag: jobs run on two threads at once.
bool BankExtractor::Write(Job* job) {
  if (_writeFailed) {
    job->skipped = true;
    job->error = "not written: an earlier write failed";
    job->buffer.Free();
    return false;
  }
  const Platform::FileFunctions& files = Platform::Files();
  static const std::string suffix = ".~sk" + std::to_string(Platform::CurrentProcessId());
  std::string temp = job->target + suffix;
  Platform::FileHandle out = files.OpenWrite(temp.c_str(), false);
  bool ok = Platform::IsValid(out);
  if (ok) {
    ok = WriteBuffer(job->buffer.GetRef(), out);
    if (!ok) job->systemError = Platform::LastError();
    if (!files.Close(out) && ok) {
      ok = false;
      job->systemError = Platform::LastError();
    }
    if (ok) {
      // The time goes on before the rename: the file never shows another.
      Platform::SetModificationTime(temp.c_str(), int64_t(job->info->time));
      ok = Platform::ReplaceFile(temp.c_str(), job->target.c_str());
      if (!ok) job->systemError = Platform::LastError();
    }
    if (!ok) Platform::DeleteFile(temp.c_str());
  } else {
    job->systemError = Platform::LastError();
  }
  job->buffer.Free();
  if (!ok) {
    Platform::FileInfo existing;
    bool folder = Platform::GetFileInfo(job->target.c_str(), &existing) && existing.isFolder;
    job->error = folder ? "a folder is in the way at " + job->target
                        : "cannot write " + job->target + ": " + Platform::ErrorText(job->systemError);
    // One failure is told; those that raced it on the other thread count
    // as skipped.
    if (!folder && _writeFailed.exchange(true)) job->skipped = true;
  }
  return ok;
}

bool BankExtractor::Extract(const FileInfo& info, std::string* error) {
  Job job;
  bool ok = Prepare(info, &job) && Write(&job);
  *error = job.error;
  return ok;
}

namespace {
// Hands out the jobs of a list to the threads that copy them.
struct JobQueue {
  BankExtractor* extractor = nullptr;
  void (*done)(const BankExtractor::Job& job, void* context) = nullptr;
  void* context = nullptr;
  std::vector<BankExtractor::Job*> jobs;
  std::atomic<size_t> next{0};
  static void Run(void* self) {
    auto* q = static_cast<JobQueue*>(self);
    for (size_t i; (i = q->next.fetch_add(1)) < q->jobs.size();) q->Write(q->jobs[i]);
  }
  void Write(BankExtractor::Job* job) {
    if (extractor->Write(job) && done) done(*job, context);
  }
};
}  // namespace

std::vector<BankExtractor::Job> BankExtractor::ExtractAll(const std::vector<const FileInfo*>& entries,
                                                          void (*done)(const Job& job, void* context),
                                                          void* context) {
  std::vector<Job> jobs(entries.size());
  // Stored entries of a bank file are windows on it: cheap to prepare, and
  // their copies (file to file, in the kernel) go to a second thread while
  // this one decodes and writes the compressed ones. A decoded entry is
  // written at once so that only one is held in memory.
  JobQueue copies;
  copies.extractor = this;
  copies.done = done;
  copies.context = context;
  std::vector<Job*> decoded;
  for (size_t i = 0; i < entries.size(); ++i) {
    const FileInfo& info = *entries[i];
    if (info.compressedMagic == QFBank::kMethodStored || info.loadFromFile) {
      if (Prepare(info, &jobs[i])) copies.jobs.push_back(&jobs[i]);
    } else {
      jobs[i].info = &info;
      decoded.push_back(&jobs[i]);
    }
  }
  Platform::Thread helper;
  if (copies.jobs.size() > 1) helper.Start(JobQueue::Run, &copies);
  for (Job* job : decoded)
    if (Prepare(*job->info, job)) copies.Write(job);
  JobQueue::Run(&copies);
  helper.Join();
  return jobs;
}

