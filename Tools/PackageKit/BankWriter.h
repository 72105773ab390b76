// Writes banks: an optional version header with its properties, the entry
// table and the data of every entry, stored or compressed with LZSS when
// that makes it smaller. The output is written completely or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/File.h"

namespace PackageKit {

class BankWriter {
 public:
  // Entries and the data area are addressed with 32-bit fields.
  static constexpr uint64_t kMaxSize = 0xFFFFFFFFu;
  // The reader keeps 1023 bytes of a name; 1022 and the zero byte fit.
  static constexpr size_t kMaxNameLength = 1022;

  // A prefix or a property makes the writer put a version header first.
  void SetPrefix(const std::string& prefix) { _prefix = prefix; }
  void AddProperty(const std::string& name, const std::string& value) { _properties.push_back({name, value}); }
  void SetCompress(bool compress) { _compress = compress; }
  // Threads that compress entries (0: one per processor). Entries up to
  // kPackedInMemory bytes are compressed ahead in memory, a batch of about
  // that much per thread; larger ones are compressed as they are written.
  // The bank is the same whatever the number.
  void SetThreads(unsigned threads) { _threads = threads; }
  static constexpr uint64_t kPackedInMemory = 4u << 20;
  // Hears of the bytes of each entry as they are written (in pieces for
  // large compressed ones), `entryDone` with the last of them.
  using ProgressFunction = void (*)(const std::string& name, uint64_t bytes, bool entryDone, void* context);
  void SetProgress(ProgressFunction progress, void* context) {
    _progress = progress;
    _progressContext = context;
  }

  // Entries go into the bank in the order they are added; `name` uses "\"
  // separators. A file is read only when the bank is written.
  void AddFile(const std::string& name, const std::string& path, uint32_t time);
  // Seconds since 1970 as an entry's time holds them.
  static uint32_t EntryTime(int64_t seconds) {
    return uint32_t(seconds < 0 ? 0 : seconds > int64_t(0xFFFFFFFF) ? 0xFFFFFFFF : seconds);
  }
  void AddData(const std::string& name, const std::string& data, uint32_t time);

  // Checks names and sizes; false with a message when the bank cannot hold
  // the entries.
  bool Check(std::string* error) const;
  // Writes the bank to `path` through a temporary file in the same folder.
  bool Write(const std::string& path, std::string* error) const;
  // Writes the bank at byte `start` of an open file, leaving the position at
  // its end; compression must be off, so that StoredSize() is its size.
  bool WriteStoredAt(Platform::FileHandle h, uint64_t start, std::string* error) const;
  uint64_t StoredSize() const;
  // What a bank of stored entries without a version header takes: the
  // terminating table entry, and per entry its table entry and its bytes.
  static constexpr uint64_t kStoredBaseSize = 21;
  static uint64_t StoredEntrySize(const std::string& name, uint64_t size) { return name.size() + 21 + size; }
  // The whole bank in memory (entries added with AddData only).
  bool WriteToMemory(std::vector<unsigned char>* out, std::string* error) const;

 private:
  struct Entry {
    std::string name;
    std::string path;  // empty: `data` holds the bytes
    std::string data;
    uint32_t time = 0;
  };
  class Sink;
  class FileSink;
  class MemorySink;
  class Reader;
  bool WriteCompressed(Sink& sink, const Entry& e, uint64_t size, uint64_t at, uint32_t* method, uint32_t* unpacked,
                       uint32_t* stored, uint64_t* reported, bool* inputFailed, std::string* error) const;
  struct Packed;
  size_t PackAhead(size_t first, std::vector<Packed>* packed) const;
  bool WriteTo(Sink& sink, const std::string& target, std::string* error) const;
  std::vector<unsigned char> HeaderBytes(const std::vector<uint32_t>& methods, const std::vector<uint32_t>& unpacked,
                                         const std::vector<uint32_t>& sizes) const;

  std::string _prefix;
  std::vector<std::pair<std::string, std::string>> _properties;
  std::vector<Entry> _entries;
  bool _compress = false;
  unsigned _threads = 0;
  ProgressFunction _progress = nullptr;
  void* _progressContext = nullptr;
};

}  // namespace PackageKit
