// Files and folders: the table in force and the whole tasks built on it.
#include "Platform/File.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Platform/System.h"

#ifdef _WIN32
#include "Win32/File.inc"
#else
#include "Posix/File.inc"
#endif

namespace Platform {

namespace {

// The hook holding the table in force. It is constant-initialized, so it is ready before any
// dynamic initialization.
constinit FileFunctionsHook g_files;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A separator is added only between a non-empty folder and the name: "a/" with "b" gives "a/b",
// and "" with "b" gives "b".
std::string Join(const std::string& folder, const std::string& name) {
  std::string p = folder;
  if (!p.empty() && !IsSeparator(p.back())) p += kSeparator;
  return p + name;
}

// Cleanup after a failed step calls the table again; the caller must still
// see the error of the step that failed.
class KeepError {
 public:
  // The error is captured when the object is made and restored when it dies, so it must be
  // declared after the failing step and before the cleanup calls.
  KeepError() : _code(LastError()) {}
  ~KeepError() { SetLastError(_code); }
  KeepError(const KeepError&) = delete;
  KeepError& operator=(const KeepError&) = delete;

 private:
  uint32_t _code;
};

// Process id plus a counter: unique among concurrent writers, and the clock
// bits keep a recycled process id from meeting a leftover of its namesake.
std::string UniqueSuffix() {
  static std::atomic<uint64_t> counter{0};
  // Relaxed order is enough because only the distinct values of n matter. The name has three hex
  // fields: process id, counter, and the low 24 bits of the clock.
  uint64_t n = counter.fetch_add(1, std::memory_order_relaxed);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%llx-%llx-%llx", (unsigned long long)CurrentProcessId(),
                (unsigned long long)n, (unsigned long long)(MonotonicNanoseconds() & 0xffffff));
  return buf;
}

bool DeleteWith(const FileFunctions& f, const char* path) {
  if (f.Delete(path)) return true;
  uint32_t err = LastError();
  FileInfo info;
  // Only a delete refused on a read-only file that is not a folder is retried. Every other failure
  // hands back the delete's own error, which StatPath may have overwritten.
  if (err != ErrAccessDenied || !f.StatPath(path, &info) || !info.readOnly || info.isFolder) {
    SetLastError(err);
    return false;
  }
  // If clearing the flag fails, its own error is returned.
  if (!f.SetReadOnly(path, false)) return false;
  if (f.Delete(path)) return true;
  KeepError keep;
  f.SetReadOnly(path, true);  // leave it as it was found
  return false;
}

void NoteFailure(uint32_t* first) {
  // Only the first failure is kept. A failure that left no code is recorded as ErrGenFailure, so
  // it never reads as success.
  if (*first == ErrNone) *first = LastError() != ErrNone ? LastError() : uint32_t(ErrGenFailure);
}

bool IsNotFound(uint32_t code) { return code == ErrFileNotFound || code == ErrPathNotFound; }

// A link goes with Delete on POSIX and for file links on Windows; a folder
// link on Windows needs RemoveFolder.
bool RemoveLink(const FileFunctions& f, const std::string& path) {
  if (f.Delete(path.c_str())) return true;
  uint32_t err = LastError();
  if (f.RemoveFolder(path.c_str())) return true;
  // Counts as success only when both the delete and the folder removal say not found. Otherwise
  // the delete's error is returned.
  if (IsNotFound(LastError()) && IsNotFound(err)) return true;  // already gone
  SetLastError(err);
  return false;
}

// Carries on past failures so as much as possible goes; keeps the first error.
void RemoveTreeAt(const FileFunctions& f, const std::string& path, bool readOnly, uint32_t* first) {
  // A read-only folder loses no entries on POSIX and cannot be removed on Windows.
  if (readOnly && !f.SetReadOnly(path.c_str(), false)) NoteFailure(first);
  std::vector<std::string> names;
  // After a failed listing the list is empty, but removing the folder is still tried.
  if (!ListFolder(path.c_str(), &names)) NoteFailure(first);
  for (const std::string& name : names) {
    std::string child = Join(path, name);
    FileInfo info;
    bool ok;
    // An entry that is a link, or that answers no information, is removed as a link and not
    // descended into.
    if (!f.StatPath(child.c_str(), &info) || info.isLink) {
      ok = RemoveLink(f, child);  // a link, maybe dangling
    } else if (info.isFolder) {
      // The child notes its own failures into the same first error, so continue skips the note
      // below.
      RemoveTreeAt(f, child, info.readOnly, first);
      continue;
    } else {
      ok = DeleteWith(f, child.c_str());
    }
    if (!ok) NoteFailure(first);
  }
  // The folder itself goes last, once its entries are gone.
  if (!f.RemoveFolder(path.c_str())) NoteFailure(first);
}

}  // namespace

FileFunctionsHook& GFileFunctionsHook() { return g_files; }

const char* ErrorText(uint32_t code) {
  switch (code) {
    case ErrNone: return "Success";
    case ErrFileNotFound:
    case ErrPathNotFound: return "No such file or directory";
    case ErrAccessDenied:
    case ErrNetAccessDenied: return "Permission denied";
    case ErrInvalidHandle: return "Bad file descriptor";
    case ErrNotEnoughMemory: return "Cannot allocate memory";
    case ErrWriteProtect: return "Read-only file system";
    case ErrCrc:
    case ErrWriteFault:
    case ErrReadFault:
    case ErrGenFailure: return "Input/output error";
    case ErrSharingViolation:
    case ErrLockViolation: return "File in use by another program";
    case ErrHandleDiskFull:
    case ErrDiskFull: return "No space left on device";
    case ErrFileExists:
    case ErrAlreadyExists: return "File exists";
    case ErrInvalidParameter: return "Invalid argument";
    case ErrDirNotEmpty: return "Directory not empty";
    case ErrFileTooLarge: return "File too large";
    default: return "Unknown error";
  }
}

const FileFunctions& Files() { return g_files.Get(); }

const FileFunctions* SetFileFunctions(const FileFunctions* table) {
  // The system table is stored as null, so a previous value of null means the system table was in
  // force, and that is what is returned then.
  const FileFunctions* previous = g_files.Set(table == &kSystemFiles ? nullptr : table);
  return previous ? previous : &kSystemFiles;
}

const FileFunctions& SystemFileFunctions() { return kSystemFiles; }

bool FileExists(const char* path) {
  FileInfo info;
  return Files().StatPath(path, &info) && !info.isFolder;
}

bool FolderExists(const char* path) {
  FileInfo info;
  return Files().StatPath(path, &info) && info.isFolder;
}

bool GetFileInfo(const char* path, FileInfo* info) { return Files().StatPath(path, info); }

uint32_t WriteBlocker(const char* path) {
  FileInfo info;
  std::string folder = path ? path : "";
  // An existing file is asked first, because something on the file itself can block the write.
  if (Files().StatPath(folder.c_str(), &info) && !info.isFolder) {
    const uint32_t file = FileWriteBlockerNative(folder.c_str());
    if (file != ErrNone) return file;
  }
  // The replacement or the new file is made in the folder, which must exist
  // by then or be made below the nearest one that does.
  do {
    // Walks up to the nearest existing folder. For "/a/b/c.txt" where only "/a" exists, it tries
    // "/a/b" and then "/a". A bare "c.txt" gives ".", and "/x" stops at "/".
    const size_t cut = folder.find_last_of("\\/");
    if (cut == std::string::npos) {
      folder = ".";
      break;
    }
    // A separator at the start is kept, so the root stays "/".
    folder.erase(cut == 0 ? 1 : cut);
  } while (!FolderExists(folder.c_str()) && folder.size() > 1 && folder.find_first_of("\\/") != std::string::npos);
  return FolderWriteBlockerNative(folder.c_str());
}

bool MakeWritable(const char* path) {
  const FileFunctions& f = Files();
  FileInfo info;
  if (!f.StatPath(path, &info)) return false;
  // A file that is already writable succeeds without any change.
  return !info.readOnly || f.SetReadOnly(path, false);
}

bool DeleteFile(const char* path) { return DeleteWith(Files(), path); }

bool StartsLikeProgram(const void* bytes, size_t size) {
  const unsigned char* b = static_cast<const unsigned char*>(bytes);
  // The ELF magic bytes or a "#!" script line.
  if (size >= 4 && b[0] == 0x7f && b[1] == 'E' && b[2] == 'L' && b[3] == 'F') return true;
  return size >= 2 && b[0] == '#' && b[1] == '!';
}

bool CreateFolders(const char* path) {
  const FileFunctions& f = Files();
  std::string p = path ? path : "";
  while (p.size() > 1 && IsSeparator(p.back())) p.pop_back();
  if (p.empty()) {
    SetLastError(ErrPathNotFound);
    return false;
  }
  FileInfo info;
  if (f.StatPath(p.c_str(), &info)) {
    if (info.isFolder) return true;
    SetLastError(ErrAlreadyExists);  // a file is in the way
    return false;
  }
  size_t cut = p.find_last_of("/\\");
  // Parents are made first, by recursion. A leading separator or a drive root such as "C:" is
  // never created.
  if (cut != std::string::npos && cut > 0) {
    std::string parent = p.substr(0, cut);
    bool driveRoot = parent.size() == 2 && parent[1] == ':';
    if (!driveRoot && !CreateFolders(parent.c_str())) return false;
  }
  if (f.CreateFolder(p.c_str())) return true;
  uint32_t err = LastError();
  // A folder made by someone else in the meantime counts as success. Otherwise CreateFolder's
  // error is returned.
  if (f.StatPath(p.c_str(), &info) && info.isFolder) return true;  // made by someone else meanwhile
  SetLastError(err);
  return false;
}

bool LinkOnTheWay(const char* root, const char* path) {
  // The root's components are skipped by count, so that "C:\\Games" and
  // "c:/games/" mean the same root.
  auto components = [](const std::string& text) {
    size_t n = 0;
    bool in = false;
    for (char c : text) {
      if (IsSeparator(c)) in = false;
      else if (!in) in = ++n > 0;
    }
    return n;
  };
  // Only folders below the root are checked. With the root "C:\Games" (2 components) and the path
  // "C:\Games\a\b\f", "C:\Games\a" and "C:\Games\a\b" are checked. The last component has no
  // separator after it and is never checked.
  const size_t skip = components(root);
  const std::string p = path;
  const FileFunctions& f = Files();
  size_t seen = 0;
  bool in = false;
  for (size_t i = 0; i < p.size(); ++i) {
    if (IsSeparator(p[i])) {
      FileInfo info;
      if (in && seen > skip && f.StatPath(p.substr(0, i).c_str(), &info) && info.isLink) return true;
      in = false;
    } else if (!in) {
      in = true;
      ++seen;
    }
  }
  return false;
}

bool DeleteNoFollow(const char* root, const char* path, bool folder) {
  // The native removal is tried only with the system table. When it does not handle the request,
  // the generic steps below run.
  if (&Files() == &kSystemFiles) {
    bool handled = false;
    const bool ok = NativeDeleteNoFollow(root, path, folder, &handled);
    if (handled) return ok;
  }
  // A link in any folder between the root and the target refuses the delete.
  if (LinkOnTheWay(root, path)) {
    SetLastError(ErrAccessDenied);
    return false;
  }
  const FileFunctions& f = Files();
  FileInfo info;
  if (!f.StatPath(path, &info)) {
    // A dangling link answers no information on POSIX, and goes all the same.
    KeepError keep;
    // The result is Delete's, while LastError stays StatPath's.
    return f.Delete(path);
  }
  if (info.isLink) return RemoveLink(f, path);
  if (folder != info.isFolder) {
    // A file where a folder was expected answers not found. A folder where a file was expected
    // answers access denied.
    SetLastError(folder ? ErrPathNotFound : ErrAccessDenied);
    return false;
  }
  return folder ? f.RemoveFolder(path) : DeleteWith(f, path);
}

bool RemoveTree(const char* path) {
  const FileFunctions& f = Files();
  FileInfo info;
  if (!f.StatPath(path, &info)) return false;
  // A link is removed itself, never what it points to. Anything else that is not a folder fails as
  // not found.
  if (info.isLink) return RemoveLink(f, path);
  if (!info.isFolder) {
    SetLastError(ErrPathNotFound);
    return false;
  }
  uint32_t first = ErrNone;
  // Removal carries on past failures, and the first failure becomes the answer.
  RemoveTreeAt(f, path, info.readOnly, &first);
  if (first == ErrNone) return true;
  SetLastError(first);
  return false;
}

namespace {
bool WriteAtomic(const char* path, const void* data, size_t size, bool ownerOnly,
                 const std::function<bool(const std::string&)>& noteTemp) {
  const FileFunctions& f = Files();
  // The temp file sits beside the target, so the final rename replaces within one folder.
  std::string temp = std::string(path) + "." + UniqueSuffix() + ".tmp";
  // noteTemp runs before the temp file exists. False stops here with nothing created.
  if (noteTemp && !noteTemp(temp)) return false;
  FileHandle h = f.OpenWrite(temp.c_str(), false);
  if (!IsValid(h)) return false;
  // Owner-only access is set before any data is written.
  if (ownerOnly && !OwnerOnlyNative(temp.c_str())) {
    KeepError keep;
    f.Close(h);
    f.Delete(temp.c_str());
    return false;
  }
  int64_t written = f.Write(h, data, size);
  bool ok = written == int64_t(size);
  // A negative count keeps Write's own error.
  if (!ok && written >= 0) SetLastError(ErrDiskFull);  // a short write means no room
  // Synced before the rename, so the target is replaced only by data already on disk.
  if (ok) ok = f.Sync(h);
  if (!ok) {
    KeepError keep;
    f.Close(h);
    f.Delete(temp.c_str());
    return false;
  }
  // If closing or the replacement fails, the temp file is deleted and the failing step's error is
  // kept.
  if (!f.Close(h) || !ReplaceFile(temp.c_str(), path)) {
    KeepError keep;
    f.Delete(temp.c_str());
    return false;
  }
  return true;
}
}  // namespace

bool ReadWholeFile(const char* path, std::string* bytes, uint64_t limit) {
  bytes->clear();
  const FileFunctions& f = Files();
  FileHandle h = f.OpenRead(path);
  if (!IsValid(h)) return false;
  char buffer[65536];
  int64_t n;
  // Reads in 64 KiB pieces. Going past the limit stops the loop with n = -1, so the result is
  // false and bytes hold only what was read. A file of exactly the limit succeeds: with a limit of
  // 100000, 65536 and 34464 add to 100000, which is not over it.
  while ((n = f.Read(h, buffer, sizeof buffer)) > 0) {
    if (bytes->size() + uint64_t(n) > limit) {
      n = -1;
      break;
    }
    bytes->append(buffer, size_t(n));
  }
  f.Close(h);
  // Only a clean end of file, a read of 0, succeeds.
  return n == 0;
}

bool WriteFileAtomic(const char* path, const void* data, size_t size) { return WriteAtomic(path, data, size, false, {}); }

bool WriteFileAtomic(const char* path, const void* data, size_t size,
                     const std::function<bool(const std::string& temp)>& noteTemp) {
  return WriteAtomic(path, data, size, false, noteTemp);
}

bool WritePrivateFileAtomic(const char* path, const void* data, size_t size) {
  return WriteAtomic(path, data, size, true, {});
}

bool ReplaceFile(const char* temp, const char* target) {
  const FileFunctions& f = Files();
  if (f.Rename(temp, target)) return true;
  uint32_t err = LastError();
  FileInfo info;
  // Windows refuses to replace a read-only file; POSIX does not care.
  if (err == ErrAccessDenied && f.StatPath(target, &info) && info.readOnly && !info.isFolder &&
      f.SetReadOnly(target, false)) {
    if (f.Rename(temp, target)) return true;
    KeepError keep;
    f.SetReadOnly(target, true);
    return false;
  }
  SetLastError(err);
  return false;
}

bool ListFolder(const char* path, std::vector<std::string>* names) {
  names->clear();
  if (!ListFolderNative(path, names)) {
    // A failed listing leaves no partial list behind.
    names->clear();
    return false;
  }
  // Names are sorted by byte value, so the order does not depend on the system.
  std::sort(names->begin(), names->end());
  return true;
}

std::string MakeTempFolder(const char* prefix) {
  std::string base = TempFolder() + (prefix ? prefix : "");
  // Up to 100 unique names are tried. Only a name that already exists leads to a retry, and any
  // other failure gives an empty string.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string p = base + UniqueSuffix();
    if (CreatePrivateFolder(p.c_str())) return p;
    uint32_t err = LastError();
    if (err != ErrAlreadyExists && err != ErrFileExists) break;
  }
  return std::string();
}

bool FindLinkBelow(const std::string& root, const std::string& relative, std::string* link) {
  std::string path = root;
  while (!path.empty() && IsSeparator(path.back())) path.pop_back();
  for (size_t start = 0; start < relative.size();) {
    size_t end = start;
    while (end < relative.size() && !IsSeparator(relative[end])) ++end;
    // Empty and "." components are skipped. For the root "/r/" and the relative path "a/./b",
    // "/r/a" and then "/r/a/b" are checked, and the first link found is reported.
    if (end > start && relative.compare(start, end - start, ".") != 0) {
      path += kSeparator;
      path.append(relative, start, end - start);
      if (IsLink(path.c_str())) {
        *link = path;
        return true;
      }
    }
    start = end + 1;
  }
  return false;
}

char Separator() { return kSeparator; }

std::string NativePath(const char* path) {
  std::string p = path ? path : "";
  // Both kinds of separator become the native one.
  std::replace_if(p.begin(), p.end(), IsSeparator, kSeparator);
  return p;
}

}  // namespace Platform
