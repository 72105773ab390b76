/*
 * Default file server and write functions built directly on Platform::Files, plus the process-wide
 * hooks through which GFileServerFunctions and GFileWriteFunctions reach them. The default server
 * has no cache and no background loading: preload requests complete at once, and each ReadPage
 * does a fresh positioned read into a new page. The QIFileFunctions helpers open a handle through
 * whichever server is installed and close it again before returning.
 */
#include "El/QStream/FileServer.h"

#include "Platform/File.h"

bool QIFileServerFunctionsDefault::PreloadBuffer(FileRequestCompletion* request, int, Platform::FileHandle,
                                                 QFileSize, QFileSize) {
  if (request) request->Completed();
  return true;
}

PosQIStreamBuffer QIFileServerFunctionsDefault::ReadPage(Platform::FileHandle handle, QFileSize pos,
                                                         QFileSize size) {
  // The page is always PageSize bytes, and a larger requested size is cut down to it.
  Ref<QIStreamBuffer> page = new QIStreamBufferPage(size_t(PageSize()));
  PosQIStreamBuffer chunk(page.GetRef(), pos, 0);
  // A failed allocation returns an empty chunk with no error set.
  if (!page->DataLock()) return chunk;
  if (size > QFileSize(page->GetSize())) size = QFileSize(page->GetSize());
  int64_t got = Platform::Files().ReadAt(handle, page->DataLock(), size_t(size), uint64_t(pos));
  if (got < 0) {
    LSError e = LSErrorFromSystem(Platform::LastError());
    // System codes with no mapping are reported as disk errors, so a failed read never carries
    // LSUnknownError.
    chunk.error = e == LSUnknownError ? LSDiskError : e;
    return chunk;
  }
  // A short read, such as one at the end of the file, gives a shorter chunk, and zero means
  // nothing was read.
  chunk.len = got;
  return chunk;
}

Platform::FileHandle QIFileServerFunctionsDefault::OpenReadHandle(const char* name) {
  return Platform::Files().OpenRead(name);
}

void QIFileServerFunctionsDefault::CloseReadHandle(Platform::FileHandle handle) {
  if (Platform::IsValid(handle)) Platform::Files().Close(handle);
}

RString QIFileServerFunctionsDefault::HandleName(Platform::FileHandle handle) {
  return RString::Format("Handle %x", unsigned(handle));
}

int64_t QIFileServerFunctionsDefault::GetTimestamp(Platform::FileHandle handle) {
  Platform::FileInfo info;
  // If Stat fails the result is 0, which cannot be told apart from a real zero.
  return Platform::Files().Stat(handle, &info) ? info.mtime : 0;
}

QFileSize QIFileServerFunctionsDefault::GetSize(Platform::FileHandle handle) {
  Platform::FileInfo info;
  return Platform::Files().Stat(handle, &info) ? QFileSize(info.size) : 0;
}

Ref<IFileBuffer> QIFileServerFunctionsDefault::CreateFileBuffer(const char* name) {
  return new FileBufferLoading(name);
}

Platform::FileHandle QIFileWriteFunctionsDefault::OpenForWrite(const char* name) {
  return Platform::Files().OpenWrite(name, false);
}

Platform::FileHandle QIFileWriteFunctionsDefault::OpenForAppend(const char* name) {
  return Platform::Files().OpenWrite(name, true);
}

QIFileServerFunctions& DefaultFileServerFunctions() {
  // A function-local static is built on the first call and is never destroyed before other users
  // during normal run.
  static QIFileServerFunctionsDefault server;  // lives for the whole process
  return server;
}
QIFileWriteFunctions& DefaultFileWriteFunctions() {
  static QIFileWriteFunctionsDefault write;
  return write;
}

namespace {
// constinit makes the hooks initialised at compile time, so code running in other static
// initialisers can use them.
constinit FileServerFunctionsHook gServer;
constinit FileWriteFunctionsHook gWrite;
}  // namespace

FileServerFunctionsHook& GFileServerFunctionsHook() { return gServer; }
FileWriteFunctionsHook& GFileWriteFunctionsHook() { return gWrite; }

namespace QIFileFunctions {
bool FileExists(const char* name) {
  QIFileServerFunctions* server = GFileServerFunctions();
  Platform::FileHandle h = server->OpenReadHandle(name);
  // A file that exists but cannot be opened is reported as missing.
  if (!server->IsValidHandle(h)) return false;
  server->CloseReadHandle(h);
  return true;
}

QFileSize GetFileSize(const char* name) {
  QIFileServerFunctions* server = GFileServerFunctions();
  Platform::FileHandle h = server->OpenReadHandle(name);
  if (!server->IsValidHandle(h)) return 0;
  QFileSize size = server->GetSize(h);
  server->CloseReadHandle(h);
  return size;
}
}  // namespace QIFileFunctions
