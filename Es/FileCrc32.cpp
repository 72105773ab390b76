// CRC-32 of a whole file.
#include "Es/Crc32.h"
#include "Es/PageBuffer.h"
#include "Platform/File.h"

namespace {
// Blocks small enough to stay in the CPU cache between the kernel's copy and the CRC.
constexpr size_t kBlock = 256 * 1024;
}  // namespace

bool ReadFileCrc32(const char* path, uint32_t* crc, PageBuffer* buffer) {
  *crc = 0;
  PageBuffer own;
  if (!buffer) buffer = &own;
  if (buffer->size() == 0 && !buffer->Resize(kBlock)) {
    Platform::SetLastError(Platform::ErrNotEnoughMemory);
    return false;
  }
  const Platform::FileFunctions& files = Platform::Files();
  Platform::FileHandle h = files.OpenRead(path);
  if (!Platform::IsValid(h)) return false;
  Crc32Stream sum;
  int64_t n;
  while ((n = files.Read(h, buffer->data(), buffer->size())) > 0) sum.Update(buffer->data(), size_t(n));
  // Closing must not hide why the read failed.
  const uint32_t error = Platform::LastError();
  files.Close(h);
  Platform::SetLastError(error);
  *crc = sum.Value();
  return n == 0;
}
