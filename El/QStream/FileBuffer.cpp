/*
 * Implements the byte sources behind input streams: owned heap blocks, borrowed caller memory,
 * windows onto another source, and disk files read page by page through the installed file server.
 * Readers pull positioned chunks from ReadBuffer, and the base Read loops over those chunks to
 * fill a caller's block. Memory sources copy out at most 64 KiB per chunk. Disk sources return one
 * server page, taken from the server's cache when it has one. Windows forward each call to their
 * parent and shift offsets between window and parent coordinates, and preload calls are clamped to
 * the source's range before being passed on.
 */
#include "El/QStream/FileBuffer.h"

#include <algorithm>
#include <cstring>

#include "El/QStream/FileServer.h"
#include "Es/AppFrame.h"
#include "Es/MemFunctions.h"

namespace {
constexpr QFileSize kMemoryChunk = 65536;

// Memory sources hand out copies of at most 64 KiB.
PosQIStreamBuffer CopyChunk(const char* data, QFileSize size, QFileSize pos) {
  // Out-of-range positions give an empty chunk, which makes Read's loop stop.
  if (pos >= size || pos < 0) return PosQIStreamBuffer(nullptr, pos, 0);
  // Example: size 100000 and pos 70000 give n = 30000, while pos 0 gives 65536.
  QFileSize n = std::min(size - pos, kMemoryChunk);
  Ref<QIStreamBuffer> buf = new QIStreamBuffer(size_t(n));
  // A failed allocation also yields an empty chunk instead of a copy.
  if (!buf->DataLock()) return PosQIStreamBuffer(nullptr, pos, 0);
  memcpy(buf->DataLock(), data + pos, size_t(n));
  return PosQIStreamBuffer(buf.GetRef(), pos, n);
}
}  // namespace

bool IFileBuffer::PreloadBuffer(FileRequestCompletion* request, int, QFileSize, QFileSize) const {
  // There is nothing to load, so the request is completed before returning true.
  if (request) request->Completed();
  return true;
}

QFileSize IFileBuffer::Read(void* dst, QFileSize pos, QFileSize size) const {
  char* out = static_cast<char*>(dst);
  QFileSize done = 0;
  while (done < size) {
    PosQIStreamBuffer chunk = ReadBuffer(pos + done);
    // The chunk may begin before the wanted position, so from is the offset into it; for example,
    // chunk start 4096 and position 5000 give from = 904.
    QFileSize from = pos + done - chunk.start;
    // An empty chunk or one that does not cover the position ends the copy early, so the result
    // can be less than size.
    if (chunk.len <= from || from < 0) break;
    QFileSize n = std::min(chunk.len - from, size - done);
    memcpy(out + done, chunk.Data() + from, size_t(n));
    done += n;
  }
  return done;
}

FileBufferMemory::FileBufferMemory(QFileSize size) {
  // A size that is not positive, or a failed allocation, leaves null data and size 0.
  if (size > 0) {
    _data = static_cast<char*>(GMemFunctions()->New(size_t(size)));
    _size = _data ? size : 0;
  }
}

FileBufferMemory::~FileBufferMemory() {
  if (_data) GMemFunctions()->Delete(_data);
}

PosQIStreamBuffer FileBufferMemory::ReadBuffer(QFileSize pos) const { return CopyChunk(_data, _size, pos); }
PosQIStreamBuffer FileBufferFromMemory::ReadBuffer(QFileSize pos) const { return CopyChunk(_data, _size, pos); }

FileBufferSub::FileBufferSub(IFileBuffer* parent, QFileSize start, QFileSize length) : _parent(parent) {
  QFileSize total = parent->GetSize();
  // Example: with a parent of 1000 bytes, start 900 and length 500 give the window [900, 1000) of
  // length 100.
  _start = std::clamp<QFileSize>(start, 0, total);
  _length = std::clamp<QFileSize>(length, 0, total - _start);
}

const char* FileBufferSub::GetData() const {
  const char* d = _parent->GetData();
  // Offsets the parent's block by the window start; a null parent block stays null.
  return d ? d + _start : nullptr;
}

PosQIStreamBuffer FileBufferSub::ReadBuffer(QFileSize pos) const {
  if (pos < 0) pos = 0;
  if (pos >= _length) return PosQIStreamBuffer(nullptr, pos, 0);
  PosQIStreamBuffer chunk = _parent->ReadBuffer(_start + pos);
  // Shift into window coordinates and cut to the window.
  QFileSize begin = chunk.start - _start;
  QFileSize end = std::min(begin + chunk.len, _length);
  // The chunk starts inside the window, so only its start and length change and its buffer is
  // shared as is.
  if (begin >= 0) {
    chunk.start = begin;
    chunk.len = std::max<QFileSize>(end - begin, 0);
    return chunk;
  }
  // The parent's chunk starts before the window: expose only the window's part.
  PosQIStreamBuffer cut(nullptr, 0, 0);
  cut.error = chunk.error;
  if (end > 0 && chunk.buffer) {
    // Example: with _start 5000 and a parent chunk at 4096 of length 4096, begin is -904 and end
    // is min(3192, _length); the temporary buffer starts 904 bytes into the parent chunk's data
    // and is passed the parent's buffer.
    cut.buffer = new QIStreamBufferTemp(chunk.Data() - begin, size_t(end), chunk.buffer.GetRef());
    cut.len = end;
  }
  return cut;
}

QFileSize FileBufferSub::Clamp(QFileSize pos, QFileSize size) const {
  // Positions at or past the window end get size 0; otherwise size is trimmed so the range stays
  // inside the window.
  if (pos >= _length) return 0;
  return std::min(size, _length - pos);
}

bool FileBufferSub::PreloadBuffer(FileRequestCompletion* request, int priority, QFileSize pos,
                                  QFileSize size) const {
  // The range is forwarded in parent coordinates after being trimmed to the window.
  return _parent->PreloadBuffer(request, priority, _start + pos, Clamp(pos, size));
}

void FileBufferSub::Preload(QFileSize pos, QFileSize size) const { _parent->Preload(_start + pos, Clamp(pos, size)); }

bool FileBufferSub::IsPreloaded(FileRequestCompletion* request, QFileSize pos, QFileSize size) const {
  return _parent->IsPreloaded(request, _start + pos, Clamp(pos, size));
}

FileBufferLoading::FileBufferLoading(const char* name) {
  QIFileServerFunctions* server = GFileServerFunctions();
  Platform::FileHandle h = server->OpenReadHandle(name);
  if (server->IsValidHandle(h)) {
    _handle = h;
    _size = server->GetSize(h);
  }
}

FileBufferLoading::~FileBufferLoading() {
  if (GFileServerFunctions()->IsValidHandle(_handle)) GFileServerFunctions()->CloseReadHandle(_handle);
}

bool FileBufferLoading::IsError() const { return !GFileServerFunctions()->IsValidHandle(_handle); }

const char* FileBufferLoading::GetData() const {
  // A disk file has no in-memory block, so callers must go through ReadBuffer or Read.
  GK_FAIL("Cannot return data");
  return nullptr;
}

PosQIStreamBuffer FileBufferLoading::ReadBuffer(QFileSize pos) const {
  QIFileServerFunctions* server = GFileServerFunctions();
  QFileSize page = server->PageSize();
  // Rounds the clamped position down to a page start; with 4096-byte pages, pos 5000 reads from
  // 4096.
  QFileSize start = std::clamp<QFileSize>(pos, 0, _size) / page * page;
  if (start >= _size || IsError()) return PosQIStreamBuffer(nullptr, start, 0);
  PosQIStreamBuffer cached = server->GetCachedPage(_handle, start);
  // A non-empty page from the server's cache is returned without a new read.
  if (cached.len > 0) return cached;
  // The last page may be short: size 10000 and start 8192 read 1808 bytes.
  return server->ReadPage(_handle, start, std::min(_size - start, page));
}

bool FileBufferLoading::PreloadBuffer(FileRequestCompletion* request, int priority, QFileSize pos,
                                      QFileSize size) const {
  // Clamps the range into the file before handing it to the server.
  pos = std::clamp<QFileSize>(pos, 0, _size);
  size = std::clamp<QFileSize>(size, 0, _size - pos);
  return GFileServerFunctions()->PreloadBuffer(request, priority, _handle, pos, size);
}

void FileBufferLoading::Preload(QFileSize pos, QFileSize size) const {
  pos = std::clamp<QFileSize>(pos, 0, _size);
  size = std::clamp<QFileSize>(size, 0, _size - pos);
  QIFileServerFunctions* server = GFileServerFunctions();
  QFileSize step = server->PageSize();
  while (step < 32768) step *= 2;
  while (size > 0) {
    QFileSize n = std::min(step, size);
    server->PreloadBuffer(nullptr, 0, _handle, pos, n);
    pos += n;
    size -= n;
  }
}
