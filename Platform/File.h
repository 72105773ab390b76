// Files and folders: the only door from the engine to the file system.
//
// Paths are 8-bit texts (UTF-8); "\" and "/" are both accepted as separators.
// Failures return false, -1 or an invalid handle and leave a Windows-style
// error code (ERROR_FILE_NOT_FOUND = 2, ERROR_ACCESS_DENIED = 5, ...) that
// LastError() answers, on every system, so callers map one set of codes.
//
// Every primitive that touches a file goes through the FileFunctions table.
// Tests swap the table for one that fails on purpose (I/O fault injection).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/ServiceHook.h"

namespace Platform {

using FileHandle = intptr_t;
constexpr FileHandle InvalidFile = -1;
inline bool IsValid(FileHandle h) { return h != 0 && h != -1; }

// Windows error codes used across the engine.
enum ErrorCode : uint32_t {
  ErrNone = 0,
  ErrFileNotFound = 2,
  ErrPathNotFound = 3,
  ErrAccessDenied = 5,
  ErrInvalidHandle = 6,
  ErrNotEnoughMemory = 8,
  ErrWriteProtect = 19,
  ErrCrc = 23,
  ErrWriteFault = 29,
  ErrReadFault = 30,
  ErrSharingViolation = 32,
  ErrLockViolation = 33,
  ErrHandleDiskFull = 39,
  ErrNetAccessDenied = 65,
  ErrFileExists = 80,
  ErrInvalidParameter = 87,
  ErrDiskFull = 112,
  ErrDirNotEmpty = 145,
  ErrAlreadyExists = 183,
  ErrFileTooLarge = 223,
  ErrGenFailure = 31,
};

uint32_t LastError();
void SetLastError(uint32_t code);
// The reason a code stands for, in the words users of file tools know
// ("No such file or directory", "No space left on device", ...).
const char* ErrorText(uint32_t code);
// The reason for the last failure, ErrorText(LastError()), as a string to build a message on.
inline std::string LastErrorText() { return ErrorText(LastError()); }

struct FileInfo {
  uint64_t size = 0;
  int64_t mtime = 0;  // seconds since 1970-01-01 UTC
  bool isFolder = false;
  bool readOnly = false;
  // The path itself is a symbolic link (or junction); the other fields
  // describe its target on POSIX and the link on Windows.
  bool isLink = false;
};

// The replaceable table of file primitives.
struct FileFunctions {
  // Existing file, shared read access. Fails with ErrAccessDenied on a folder.
  FileHandle (*OpenRead)(const char* path);
  // Create or truncate (append = false) or open-or-create positioned at the
  // end (append = true); the handle may also be read. Exclusive access: while
  // it is open, other opens of the file fail with ErrSharingViolation, and it
  // cannot be opened while readers hold the file (POSIX: among this
  // program's own opens, through advisory locks).
  FileHandle (*OpenWrite)(const char* path, bool append);
  bool (*Close)(FileHandle h);
  // Positioned read of up to `size` bytes (fewer only at the end); returns
  // the bytes read (0 at or past the end) or -1. The sequential position is
  // unspecified afterwards.
  int64_t (*ReadAt)(FileHandle h, void* dst, size_t size, uint64_t pos);
  // Sequential read at the handle's position.
  int64_t (*Read)(FileHandle h, void* dst, size_t size);
  // Write at the handle's position; returns `size` or -1 (a full volume
  // answers ErrDiskFull).
  int64_t (*Write)(FileHandle h, const void* src, size_t size);
  bool (*Seek)(FileHandle h, uint64_t pos);
  bool (*Stat)(FileHandle h, FileInfo* info);
  bool (*StatPath)(const char* path, FileInfo* info);
  bool (*Delete)(const char* path);
  // Replace `to` by `from` in one step (same folder); `to` may exist.
  bool (*Rename)(const char* from, const char* to);
  bool (*SetReadOnly)(const char* path, bool readOnly);
  bool (*CreateFolder)(const char* path);
  bool (*RemoveFolder)(const char* path);
  // Flush written data to the device.
  bool (*Sync)(FileHandle h);
  // Copies `size` bytes from position `fromPos` of `from` to the current
  // position of `to` (advancing it); returns the bytes copied (fewer only
  // when `from` ends first) or -1. Linux copies inside the kernel where the
  // file systems allow it.
  int64_t (*CopyRange)(FileHandle from, uint64_t fromPos, FileHandle to, uint64_t size);
};

// The system's own table.
const FileFunctions& SystemFileFunctions();
// The table in force, and a way to swap it (null restores the system's;
// returns the previous one). Tests swap it for a scope with
// ScopedServiceOverride over GFileFunctionsHook().
using FileFunctionsHook = ServiceHook<const FileFunctions, SystemFileFunctions>;
FileFunctionsHook& GFileFunctionsHook();
const FileFunctions& Files();
const FileFunctions* SetFileFunctions(const FileFunctions* table);

// Whole tasks built on the table.
bool FileExists(const char* path);    // a file (not a folder) exists
bool FolderExists(const char* path);
bool GetFileInfo(const char* path, FileInfo* info);
bool MakeWritable(const char* path);   // clears a read-only attribute
bool DeleteFile(const char* path);     // also deletes a read-only file
// Creates the folder and every missing parent; true when it exists afterwards.
bool CreateFolders(const char* path);
// Removes a folder and everything in it (read-only entries too; symbolic
// links are removed, not followed). False when the folder did not exist or
// something stayed behind; LastError() then tells the first failure.
bool RemoveTree(const char* path);
// Whether a folder on the way from `root` (not included) to `path` (not
// included) is a symbolic link or junction; `path` is `root` followed by
// the rest of the way, as text.
bool LinkOnTheWay(const char* root, const char* path);
// Deletes what `path` names without going through a link: when a folder on
// the way below `root` is a link, nothing is deleted (false with
// ErrAccessDenied), for what lies behind it is someone else's. When `path`
// is itself a link (dangling or not), the link goes, never what it points
// to; otherwise the file goes (read-only too), or with `folder` the empty
// folder.
bool DeleteNoFollow(const char* root, const char* path, bool folder);
// Makes `link` a link to the folder `target`: a junction on Windows, a
// symbolic link elsewhere. False where the system cannot make one.
bool MakeFolderLink(const char* link, const char* target);
// The whole file in `bytes` (replacing what it held): false when it cannot be
// opened or read (LastError says why), or holds more than `limit` bytes.
bool ReadWholeFile(const char* path, std::string* bytes, uint64_t limit = UINT64_MAX);
// Writes `size` bytes to `path` through a temporary file in the same folder
// and replaces the target only when everything was written. `noteTemp`, when
// given, is told the temporary file's name before it is made (a journal
// notes it, so that the undo of an interrupted run finds it); when it
// answers false nothing is written.
bool WriteFileAtomic(const char* path, const void* data, size_t size);
bool WriteFileAtomic(const char* path, const void* data, size_t size,
                     const std::function<bool(const std::string& temp)>& noteTemp);
// The same for a secret: the file can be read and written by its owner only
// (POSIX mode 0600) from before its first byte is written.
bool WritePrivateFileAtomic(const char* path, const void* data, size_t size);
// Replaces `target` by the finished file `temp` (same folder) in one step,
// even when `target` is read-only.
bool ReplaceFile(const char* temp, const char* target);
// Gives `to` the access mode of `from` (POSIX permission bits, so an
// executable stays one when a new version replaces it); true on Windows.
bool CopyFileMode(const char* from, const char* to);
// Names (not paths) of the entries of a folder, without "." and "..",
// sorted by bytes so every system lists them in the same order.
bool ListFolder(const char* path, std::vector<std::string>* names);

// A C runtime descriptor of an existing file opened for binary reading, for
// libraries that read through descriptors (zlib's gzdopen); -1 on failure.
int OpenReadDescriptor(const char* path);
bool CloseDescriptor(int fd);

// The handle of the standard output, for writing bytes unchanged (no text
// translation); it is never to be closed.
FileHandle StandardOutput();
// The same for standard input and standard error.
FileHandle StandardInput();
FileHandle StandardError();
// The handle is a terminal (a console) a user watches.
bool IsTerminal(FileHandle h);
// Sets the last-write time of a file (seconds since 1970-01-01 UTC).
bool SetModificationTime(const char* path, int64_t mtime);
// Whether bytes begin like a program the system runs: an ELF image or a
// "#!" script.
bool StartsLikeProgram(const void* bytes, size_t size);
// A file that starts like a program gets the execute bits its read bits
// allow (POSIX); elsewhere the name makes a program and nothing changes.
// False only when the file cannot be read or changed.
bool MakeExecutableIfProgram(const char* path);
// The same for a file open for writing whose first bytes are `head`
// (as many as it has, 4 are enough): no second open of the file.
bool MakeExecutableIfProgram(FileHandle h, const void* head, size_t size);

std::string CurrentFolder();
bool SetCurrentFolder(const char* path);
// The folder for temporary files, with a trailing separator.
std::string TempFolder();
// A new, empty, uniquely named folder under TempFolder() (no trailing
// separator), made by this call and private to its user (see
// CreatePrivateFolder); empty on failure.
std::string MakeTempFolder(const char* prefix);
// Creates `path` as a new folder only its user may enter (POSIX mode 0700;
// Windows: the access list inherited from the user's own temporary
// folder). Fails with ErrAlreadyExists when the name exists in any form,
// a link included: a folder someone else made first is never taken for
// one's own.
bool CreatePrivateFolder(const char* path);
// Makes what was written to each existing file of `paths` durable, with
// the names it was given: Linux flushes each file system they are on once
// (far cheaper than a flush per file), Windows flushes each file. Missing
// files are passed over. False (LastError says why) when a flush failed.
bool SyncFiles(const std::vector<std::string>& paths);
// `path` itself is a link to elsewhere: a symbolic link (also one whose
// target is missing), a junction or a mount point.
bool IsLink(const char* path);
// The same, and whether anything is there at all under that name (false
// only when nothing is: an unreadable name counts as there).
bool IsLink(const char* path, bool* exists);
// The first link met on the way from `root` down `relative`: each folder
// below `root` and the last component (`root` itself is not looked at).
// True with `*link` set to its path when there is one; false when none.
bool FindLinkBelow(const std::string& root, const std::string& relative, std::string* link);
// Why `path` could not be written now (made, or replaced in one step),
// found without changing anything: ErrNone when it could;
// ErrSharingViolation when another program holds the file open without
// letting others write or delete it (POSIX: the advisory lock OpenWrite
// takes); ErrAccessDenied or ErrWriteProtect when the file or its folder
// may not be written. A read-only file whose folder may be written can be
// replaced. A file not made yet is judged by the nearest folder on its way.
uint32_t WriteBlocker(const char* path);
// Free bytes available to the caller on the volume holding the folder
// `path`; -1 on error.
int64_t FreeSpace(const char* path);

// The system's separator and a path with every "\" or "/" turned into it.
char Separator();
std::string NativePath(const char* path);

}  // namespace Platform
