// The process-wide file server: opens, reads, sizes and dates disk files.
#pragma once

#include "El/QStream/FileBuffer.h"
#include "Es/RString.h"
#include "Platform/ServiceHook.h"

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

// The defaults (they live for the whole process), the hooks, and the objects
// in force with ways to install others (null restores the default).
QIFileServerFunctions& DefaultFileServerFunctions();
QIFileWriteFunctions& DefaultFileWriteFunctions();
using FileServerFunctionsHook = Platform::ServiceHook<QIFileServerFunctions, DefaultFileServerFunctions>;
using FileWriteFunctionsHook = Platform::ServiceHook<QIFileWriteFunctions, DefaultFileWriteFunctions>;
FileServerFunctionsHook& GFileServerFunctionsHook();
FileWriteFunctionsHook& GFileWriteFunctionsHook();
inline QIFileServerFunctions* GFileServerFunctions() { return &GFileServerFunctionsHook().Get(); }
inline void SetFileServerFunctions(QIFileServerFunctions* functions) { GFileServerFunctionsHook().Set(functions); }
inline QIFileWriteFunctions* GFileWriteFunctions() { return &GFileWriteFunctionsHook().Get(); }
inline void SetFileWriteFunctions(QIFileWriteFunctions* functions) { GFileWriteFunctionsHook().Set(functions); }

namespace QIFileFunctions {
// A read handle can be opened (it is closed again at once).
bool FileExists(const char* name);
// Size of a file, 0 when it cannot be opened.
QFileSize GetFileSize(const char* name);
}  // namespace QIFileFunctions
