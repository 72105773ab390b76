// Memory and file sources, the atomic output file and the block cache.
#include "El/Delta/ByteSource.h"

#include <algorithm>
#include <cstring>

#include "Platform/System.h"

namespace Delta {

// The bounds test is written as n > size - pos rather than pos + n > size, so a huge pos or n
// cannot wrap around; pos equal to the size with n of 0 succeeds.
bool MemorySource::ReadAt(uint64_t pos, uint8_t* dst, size_t n) {
  if (pos > _size || n > _size - pos) return false;
  // The copy is skipped for n of 0, which is the one read allowed at pos equal to the size.
  if (n) memcpy(dst, _data + pos, n);
  return true;
}

// Any file already open is closed first, so one FileSource can be reopened on another path.
bool FileSource::Open(const char* path) {
  Close();
  const Platform::FileFunctions& f = Platform::Files();
  _handle = f.OpenRead(path);
  if (!Platform::IsValid(_handle)) return false;
  Platform::FileInfo info;
  // The size is taken once here, and every later ReadAt is checked against it rather than against
  // the file as it is now.
  if (!f.Stat(_handle, &info)) {
    Close();
    return false;
  }
  _size = info.size;
  return true;
}

void FileSource::Close() {
  if (Platform::IsValid(_handle)) Platform::Files().Close(_handle);
  _handle = Platform::InvalidFile;
  _size = 0;
}

namespace {
// ReadAt may answer short; read until n bytes or the end.
bool ReadFully(Platform::FileHandle h, uint64_t pos, uint8_t* dst, size_t n) {
  const Platform::FileFunctions& f = Platform::Files();
  // Each round moves dst and pos forward by what the platform returned, until all n bytes have
  // come in.
  while (n) {
    int64_t got = f.ReadAt(h, dst, n, pos);
    // A result of zero, the end of the file, counts as failure like an error does, so the loop
    // cannot spin on a file that is shorter than expected.
    if (got <= 0) return false;
    dst += got;
    pos += uint64_t(got);
    n -= size_t(got);
  }
  return true;
}
}  // namespace

bool FileSource::ReadAt(uint64_t pos, uint8_t* dst, size_t n) {
  // Same overflow-proof bounds test as MemorySource, against the size recorded by Open.
  if (pos > _size || n > _size - pos) return false;
  return ReadFully(_handle, pos, dst, n);
}

bool MemorySink::ReadAt(uint64_t pos, uint8_t* dst, size_t n) {
  // Only bytes already written can be read back.
  if (pos > _bytes.size() || n > _bytes.size() - pos) return false;
  if (n) memcpy(dst, _bytes.data() + pos, n);
  return true;
}

bool AtomicFileSink::Open(const char* path) {
  // Discard first closes and deletes the temporary file of any earlier Open that was never
  // committed.
  Discard();
  _path = path;
  // The process id in the temporary name keeps two processes writing the same output from sharing
  // one temporary file.
  _temp = _path + "." + std::to_string(Platform::CurrentProcessId()) + ".tmp";
  _handle = Platform::Files().OpenWrite(_temp.c_str(), false);
  _written = 0;
  return Platform::IsValid(_handle);
}

bool AtomicFileSink::Write(const uint8_t* data, size_t n) {
  if (!Platform::IsValid(_handle)) return false;
  // A short write counts as failure, and _written is not advanced, so ReadAt never reaches bytes
  // that did not land.
  if (n && Platform::Files().Write(_handle, data, n) != int64_t(n)) return false;
  _written += n;
  return true;
}

bool AtomicFileSink::ReadAt(uint64_t pos, uint8_t* dst, size_t n) {
  // Reads back from the temporary file for copies from earlier target data, bounded by what Write
  // reported.
  if (pos > _written || n > _written - pos) return false;
  return ReadFully(_handle, pos, dst, n);
}

bool AtomicFileSink::Commit() {
  if (!Platform::IsValid(_handle)) return false;
  bool closed = Platform::Files().Close(_handle);
  // The handle is cleared before the rename, so the Discard below does not close it a second time.
  _handle = Platform::InvalidFile;
  if (closed && Platform::ReplaceFile(_temp.c_str(), _path.c_str())) {
    // Clearing _temp after the rename keeps the destructor's Discard from deleting the file under
    // its final name.
    _temp.clear();
    return true;
  }
  Discard();
  return false;
}

void AtomicFileSink::Discard() {
  if (Platform::IsValid(_handle)) Platform::Files().Close(_handle);
  _handle = Platform::InvalidFile;
  // An empty _temp means no temporary file is owned, as after a successful Commit.
  if (!_temp.empty()) Platform::DeleteFile(_temp.c_str());
  _temp.clear();
}

BlockCache::BlockCache(ByteSource& source, size_t blockSize, size_t maxBlocks)
    : _source(source), _blockSize(blockSize), _maxBlocks(std::max<size_t>(maxBlocks, 1)) {
  // _slots never grows past _maxBlocks, so with this reserve emplace_back never reallocates and
  // the Slot pointers in _where and _last stay valid.
  _slots.reserve(_maxBlocks);
}

BlockCache::Slot* BlockCache::Load(uint64_t block) {
  // Repeated reads of the same block skip the hash lookup.
  if (_last && _last->block == block) return _last;
  auto found = _where.find(block);
  if (found != _where.end()) {
    found->second->lastUse = ++_clock;
    return _last = found->second;
  }
  uint64_t start = block * _blockSize;
  uint64_t size = _source.Size();
  // A block that starts at or after the end gives null, which Span turns into zero bytes
  // available.
  if (start >= size) return nullptr;
  Slot* victim;
  if (_slots.size() < _maxBlocks) {
    _slots.emplace_back();
    victim = &_slots.back();
  } else {
    // Misses are rare next to hits; a scan for the oldest is cheap beside the read.
    victim = &*std::min_element(_slots.begin(), _slots.end(),
                                [](const Slot& a, const Slot& b) { return a.lastUse < b.lastUse; });
    _where.erase(victim->block);
  }
  // Only the last block can be short, e.g. a 2.5 MiB source in 1 MiB blocks gives block 2 a length
  // of 0.5 MiB.
  size_t length = size_t(std::min<uint64_t>(_blockSize, size - start));
  victim->bytes.resize(_blockSize);
  // The victim is marked empty and _last dropped before the read, so a failed read leaves no
  // mapping to stale bytes.
  victim->block = ~uint64_t(0);
  victim->lastUse = 0;
  _last = nullptr;
  if (!_source.ReadAt(start, victim->bytes.data(), length)) return nullptr;
  victim->block = block;
  victim->length = length;
  victim->lastUse = ++_clock;
  _where[block] = victim;
  return _last = victim;
}

const uint8_t* BlockCache::Span(uint64_t pos, size_t want, size_t* available) {
  Slot* s = Load(pos / _blockSize);
  // For pos 1.5 MiB with 1 MiB blocks this is block 1 at offset 0.5 MiB.
  size_t offset = size_t(pos % _blockSize);
  // offset >= length catches positions past the end inside the short last block.
  if (!s || offset >= s->length) {
    *available = 0;
    return nullptr;
  }
  *available = std::min(want, s->length - offset);
  return s->bytes.data() + offset;
}

bool BlockCache::Read(uint64_t pos, uint8_t* dst, size_t n) {
  // Each round takes at most the rest of one block, so a read that crosses block boundaries loads
  // each block in turn.
  while (n) {
    size_t got;
    const uint8_t* p = Span(pos, n, &got);
    if (!p) return false;
    memcpy(dst, p, got);
    dst += got;
    pos += got;
    n -= got;
  }
  return true;
}

}  // namespace Delta
