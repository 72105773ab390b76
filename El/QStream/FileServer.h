// The process-wide file server: opens, reads, sizes and dates disk files.
#pragma once

#include "El/QStream/FileBuffer.h"
#include "Es/RString.h"

class QIFileServerFunctions {
 public:
  virtual ~QIFileServerFunctions() = default;
  // Drops anything held open for that file.
  virtual bool FlushReadHandle(const char* name) = 0;
  virtual bool PreloadBuffer(FileRequestCompletion* request, int priority, Platform::FileHandle handle,
                             QFileSize pos, QFileSize size) = 0;
  // A new page filled by a positioned read of `size` bytes at `pos`.
  virtual PosQIStreamBuffer ReadPage(Platform::FileHandle handle, QFileSize pos, QFileSize size) = 0;
  virtual PosQIStreamBuffer GetCachedPage(Platform::FileHandle handle, QFileSize pos) = 0;
  virtual Platform::FileHandle OpenReadHandle(const char* name) = 0;
  virtual void CloseReadHandle(Platform::FileHandle handle) = 0;
  virtual RString HandleName(Platform::FileHandle handle) = 0;
  virtual bool IsValidHandle(Platform::FileHandle handle) = 0;
  virtual int PageSize() = 0;
  // Last-write time in seconds since 1970-01-01 UTC.
  virtual int64_t GetTimestamp(Platform::FileHandle handle) = 0;
  virtual QFileSize GetSize(Platform::FileHandle handle) = 0;
  virtual Ref<IFileBuffer> CreateFileBuffer(const char* name) = 0;
};

class QIFileServerFunctionsDefault : public QIFileServerFunctions {
 public:
  bool FlushReadHandle(const char* name) override { return true; }
  bool PreloadBuffer(FileRequestCompletion* request, int priority, Platform::FileHandle handle, QFileSize pos,
                     QFileSize size) override;
  PosQIStreamBuffer ReadPage(Platform::FileHandle handle, QFileSize pos, QFileSize size) override;
  PosQIStreamBuffer GetCachedPage(Platform::FileHandle handle, QFileSize pos) override { return {}; }
  Platform::FileHandle OpenReadHandle(const char* name) override;
  void CloseReadHandle(Platform::FileHandle handle) override;
  RString HandleName(Platform::FileHandle handle) override;
  bool IsValidHandle(Platform::FileHandle handle) override { return Platform::IsValid(handle); }
  int PageSize() override { return 4096; }
  int64_t GetTimestamp(Platform::FileHandle handle) override;
  QFileSize GetSize(Platform::FileHandle handle) override;
  Ref<IFileBuffer> CreateFileBuffer(const char* name) override;
};

// Opening files for writing.
class QIFileWriteFunctions {
 public:
  virtual ~QIFileWriteFunctions() = default;
  // Creates or truncates, exclusive access.
  virtual Platform::FileHandle OpenForWrite(const char* name) = 0;
  // Opens or creates, exclusive access, positioned at the end.
  virtual Platform::FileHandle OpenForAppend(const char* name) = 0;
};

class QIFileWriteFunctionsDefault : public QIFileWriteFunctions {
 public:
  Platform::FileHandle OpenForWrite(const char* name) override;
  Platform::FileHandle OpenForAppend(const char* name) override;
};

// The objects in force and ways to install others (null restores the default).
QIFileServerFunctions* GFileServerFunctions();
void SetFileServerFunctions(QIFileServerFunctions* functions);
QIFileWriteFunctions* GFileWriteFunctions();
void SetFileWriteFunctions(QIFileWriteFunctions* functions);

namespace QIFileFunctions {
// A read handle can be opened (it is closed again at once).
bool FileExists(const char* name);
// Size of a file, 0 when it cannot be opened.
QFileSize GetFileSize(const char* name);
}  // namespace QIFileFunctions
