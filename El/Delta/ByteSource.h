// Random-access byte sources and the sink the codec writes to: files for
// the programs, memory for tests and fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/File.h"

namespace Delta {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly n bytes at pos; false on a read error or past the end.
  virtual bool ReadAt(uint64_t pos, uint8_t* dst, size_t n) = 0;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size) : _data(static_cast<const uint8_t*>(data)), _size(size) {}
  uint64_t Size() const override { return _size; }
  bool ReadAt(uint64_t pos, uint8_t* dst, size_t n) override;

 private:
  const uint8_t* _data;
  size_t _size;
};

class FileSource : public ByteSource {
 public:
  FileSource() = default;
  ~FileSource() override { Close(); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  // False when the file cannot be opened (Platform::LastError tells why).
  bool Open(const char* path);
  void Close();
  uint64_t Size() const override { return _size; }
  bool ReadAt(uint64_t pos, uint8_t* dst, size_t n) override;

 private:
  Platform::FileHandle _handle = Platform::InvalidFile;
  uint64_t _size = 0;
};

// Where the codec writes; what was written can be read back (copies from
// earlier target data).
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const uint8_t* data, size_t n) = 0;
  virtual uint64_t Written() const = 0;
  virtual bool ReadAt(uint64_t pos, uint8_t* dst, size_t n) = 0;
};

class MemorySink : public ByteSink {
 public:
  bool Write(const uint8_t* data, size_t n) override {
    _bytes.insert(_bytes.end(), data, data + n);
    return true;
  }
  uint64_t Written() const override { return _bytes.size(); }
  bool ReadAt(uint64_t pos, uint8_t* dst, size_t n) override;
  const std::vector<uint8_t>& Bytes() const { return _bytes; }

 private:
  std::vector<uint8_t> _bytes;
};

// A file written under a temporary name in its folder; it takes the final
// name only through Commit, so a failed run leaves nothing behind.
class AtomicFileSink : public ByteSink {
 public:
  AtomicFileSink() = default;
  ~AtomicFileSink() override { Discard(); }
  AtomicFileSink(const AtomicFileSink&) = delete;
  AtomicFileSink& operator=(const AtomicFileSink&) = delete;
  bool Open(const char* path);
  bool Write(const uint8_t* data, size_t n) override;
  uint64_t Written() const override { return _written; }
  bool ReadAt(uint64_t pos, uint8_t* dst, size_t n) override;
  // Closes the file and gives it its final name.
  bool Commit();
  // Closes and deletes the temporary file.
  void Discard();

 private:
  Platform::FileHandle _handle = Platform::InvalidFile;
  std::string _path, _temp;
  uint64_t _written = 0;
};

// Recently read blocks of a source, so that copies and match checks that
// come back to the same region do not read it again. Memory stays at most
// blockSize * maxBlocks.
class BlockCache {
 public:
  BlockCache(ByteSource& source, size_t blockSize, size_t maxBlocks);
  uint64_t Size() const { return _source.Size(); }
  // The bytes from pos to the end of their block (at most `want` are
  // needed); null on a read error or at the end of the source.
  const uint8_t* Span(uint64_t pos, size_t want, size_t* available);
  // Copies n bytes at pos; false on a read error or past the end.
  bool Read(uint64_t pos, uint8_t* dst, size_t n);

 private:
  struct Slot {
    uint64_t block = ~uint64_t(0);
    uint64_t lastUse = 0;
    size_t length = 0;
    std::vector<uint8_t> bytes;
  };
  Slot* Load(uint64_t block);

  ByteSource& _source;
  size_t _blockSize;
  size_t _maxBlocks;
  std::vector<Slot> _slots;
  std::unordered_map<uint64_t, Slot*> _where;  // block number -> its slot
  Slot* _last = nullptr;
  uint64_t _clock = 0;
};

}  // namespace Delta
