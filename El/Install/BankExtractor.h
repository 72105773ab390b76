// Writes bank entries as files under a folder, never outside it: names that
// are absolute, carry a drive letter or climb with ".." are refused, links
// in the way are not followed, and every file is written through a
// temporary name so it appears complete or not at all. Stored entries of a
// bank file are copied file to file by the platform (inside the kernel
// where it can).
#pragma once

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "El/QStream/QFBank.h"

// When the buffer is a window on a disk file (a stored entry of a bank
// file): that file's handle and where the window starts in it.
bool DiskRangeOf(const IFileBuffer* buffer, Platform::FileHandle* file, QFileSize* start);

// Why the entry name cannot be written under a folder; null when it can.
const char* UnsafeEntryName(const char* name);

class BankExtractor {
 public:
  // One entry on its way to a file; `error` tells why it did not get there.
  struct Job {
    const FileInfo* info = nullptr;
    Ref<IFileBuffer> buffer;
    std::string target;
    std::string error;
    uint32_t systemError = 0;  // the system's code when writing failed
    bool skipped = false;      // not tried: an earlier write failed
  };

  BankExtractor(QFBank& bank, const std::string& folder) : _bank(bank), _folder(folder) {}
  // Writes the entry's decoded bytes to folder/name; false with the reason.
  bool Extract(const FileInfo& info, std::string* error);
  // Writes every entry, copying stored ones on a second thread; the jobs
  // come back in the order of `entries`, failed ones with their error.
  // After the first write failure (a full disk, say) the rest are skipped.
  // `done`, when given, hears of every job written, on either thread.
  std::vector<Job> ExtractAll(const std::vector<const FileInfo*>& entries,
                              void (*done)(const Job& job, void* context) = nullptr, void* context = nullptr);

  // Writes a prepared job; each file gets its entry's time.
  bool Write(Job* job);

 private:
  bool Prepare(const FileInfo& info, Job* job);
  bool MakeFolders(const std::string& name, std::string* target, std::string* error);
  static bool WriteBuffer(IFileBuffer* buffer, Platform::FileHandle out);

  QFBank& _bank;
  std::string _folder;
  std::set<std::string> _folders;  // made or checked already
  std::atomic<bool> _writeFailed{false};
};

