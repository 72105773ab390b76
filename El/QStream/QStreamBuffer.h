// Stream buffers (the byte blocks sources hand to streams) and chunks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "El/QStream/LSError.h"
#include "Es/RefCount.h"

using QFileSize = int64_t;

class QIStreamBuffer : public RefCount {
 public:
  QIStreamBuffer() = default;
  explicit QIStreamBuffer(size_t capacity);
  ~QIStreamBuffer() override;
  QIStreamBuffer(const QIStreamBuffer&) = delete;
  QIStreamBuffer& operator=(const QIStreamBuffer&) = delete;

  char* DataLock() { return _data; }
  const char* DataLock() const { return _data; }
  size_t GetSize() const { return _capacity; }
  double GetMemoryUsed() const override { return double(_capacity); }
  // Grows the block to `capacity`, keeping its contents; new bytes are zero.
  bool Grow(size_t capacity);

 protected:
  char* _data = nullptr;
  size_t _capacity = 0;
  bool _owned = true;
};

// Memory the buffer does not own; it may keep the owner alive.
class QIStreamBufferTemp : public QIStreamBuffer {
 public:
  QIStreamBufferTemp(const void* data, size_t size, RefCount* owner = nullptr);
  ~QIStreamBufferTemp() override;

 private:
  Ref<RefCount> _owner;
};

// One page of the file server's page size, registered among the live pages.
class QIStreamBufferPage : public QIStreamBuffer {
 public:
  explicit QIStreamBufferPage(size_t pageSize);
  ~QIStreamBufferPage() override;
};

// What a source returns for a read position: a buffer, the position of its
// first byte and how many bytes are valid. No bytes: no data at that
// position; `error` tells a failed read from the end of the data.
struct PosQIStreamBuffer {
  Ref<QIStreamBuffer> buffer;
  QFileSize start = 0;
  QFileSize len = 0;
  LSError error = LSOK;

  PosQIStreamBuffer() = default;
  PosQIStreamBuffer(QIStreamBuffer* b, QFileSize s, QFileSize l) : buffer(b), start(s), len(l) {}
  const char* Data() const { return buffer ? buffer->DataLock() : nullptr; }
};
