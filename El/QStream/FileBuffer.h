// File buffers: reference-counted sources of bytes for input streams.
#pragma once

#include "El/QStream/QStreamBuffer.h"
#include "Platform/File.h"

// Told when a requested range has been made ready.
class FileRequestCompletion {
 public:
  virtual ~FileRequestCompletion() = default;
  virtual void Completed() {}
};

class IFileBuffer : public RefCount {
 public:
  // The source could not be opened.
  virtual bool IsError() const = 0;
  // All bytes, for sources held in memory; null otherwise.
  virtual const char* GetData() const = 0;
  virtual QFileSize GetSize() const = 0;
  // The chunk that starts at or before `pos` and covers it.
  virtual PosQIStreamBuffer ReadBuffer(QFileSize pos) const = 0;
  // Asks for a range to be made ready; true when it is ready now.
  virtual bool PreloadBuffer(FileRequestCompletion* request, int priority, QFileSize pos, QFileSize size) const;
  // Hint that a range will be read.
  virtual void Preload(QFileSize pos, QFileSize size) const {}
  // Whether a range was already requested.
  virtual bool IsPreloaded(FileRequestCompletion* request, QFileSize pos, QFileSize size) const { return true; }
  // Copies up to `size` bytes from `pos`; returns the number copied.
  virtual QFileSize Read(void* dst, QFileSize pos, QFileSize size) const;
  // Whether the bytes can be read from another thread (every variant can't).
  virtual bool IsFromThread(int /*thread*/) const { return false; }
  virtual Platform::FileHandle GetFileHandle() const { return 0; }
  // Whether the source is ready for reading at all.
  virtual bool IsReady() const { return true; }
};

// A heap block of a given size, owned.
class FileBufferMemory : public IFileBuffer {
 public:
  explicit FileBufferMemory(QFileSize size);
  ~FileBufferMemory() override;
  char* GetWritableData() { return _data; }
  bool IsError() const override { return false; }
  const char* GetData() const override { return _data; }
  QFileSize GetSize() const override { return _size; }
  PosQIStreamBuffer ReadBuffer(QFileSize pos) const override;
  double GetMemoryUsed() const override { return double(_size); }

 private:
  char* _data = nullptr;
  QFileSize _size = 0;
};

// Caller memory, neither owned nor copied; it must outlive the buffer.
class FileBufferFromMemory : public IFileBuffer {
 public:
  FileBufferFromMemory(const void* data, QFileSize size) : _data(static_cast<const char*>(data)), _size(size) {}
  bool IsError() const override { return false; }
  const char* GetData() const override { return _data; }
  QFileSize GetSize() const override { return _size; }
  PosQIStreamBuffer ReadBuffer(QFileSize pos) const override;

 private:
  const char* _data;
  QFileSize _size;
};

// A window [start, start + length) on another buffer, which it keeps alive.
class FileBufferSub : public IFileBuffer {
 public:
  FileBufferSub(IFileBuffer* parent, QFileSize start, QFileSize length);
  bool IsError() const override { return _parent->IsError(); }
  const char* GetData() const override;
  QFileSize GetSize() const override { return _length; }
  PosQIStreamBuffer ReadBuffer(QFileSize pos) const override;
  bool PreloadBuffer(FileRequestCompletion* request, int priority, QFileSize pos, QFileSize size) const override;
  void Preload(QFileSize pos, QFileSize size) const override;
  bool IsPreloaded(FileRequestCompletion* request, QFileSize pos, QFileSize size) const override;
  bool IsFromThread(int thread) const override { return _parent->IsFromThread(thread); }
  Platform::FileHandle GetFileHandle() const override { return _parent->GetFileHandle(); }
  QFileSize GetStart() const { return _start; }
  IFileBuffer* GetParent() const { return _parent.GetRef(); }

 private:
  QFileSize Clamp(QFileSize pos, QFileSize size) const;
  Ref<IFileBuffer> _parent;
  QFileSize _start;
  QFileSize _length;
};

// A disk file read page by page through the file server.
class FileBufferLoading : public IFileBuffer {
 public:
  explicit FileBufferLoading(const char* name);
  ~FileBufferLoading() override;
  bool IsError() const override;
  const char* GetData() const override;
  QFileSize GetSize() const override { return _size; }
  PosQIStreamBuffer ReadBuffer(QFileSize pos) const override;
  bool PreloadBuffer(FileRequestCompletion* request, int priority, QFileSize pos, QFileSize size) const override;
  void Preload(QFileSize pos, QFileSize size) const override;
  Platform::FileHandle GetFileHandle() const override { return _handle; }

 private:
  Platform::FileHandle _handle = 0;
  QFileSize _size = 0;
};

// The empty source of a failed open.
class FileBufferError : public IFileBuffer {
 public:
  bool IsError() const override { return true; }
  const char* GetData() const override { return nullptr; }
  QFileSize GetSize() const override { return 0; }
  PosQIStreamBuffer ReadBuffer(QFileSize pos) const override { return PosQIStreamBuffer(nullptr, pos, 0); }
};
