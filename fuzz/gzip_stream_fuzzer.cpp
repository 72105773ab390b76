// The gzip input stream on arbitrary bytes (no crash, no hang, bounded
// output), and on the input gzip-compressed by zlib: that must come back
// exactly, also with the raw input appended as trailing data.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Deflate.h"
#include "El/QStream/QIGzStream.h"

namespace {

std::string Gunzip(const std::string& in, bool* damaged) {
  QIGzStream gz(std::make_unique<QIStrStream>(in.data(), QFileSize(in.size())));
  std::string out;
  const char* data;
  for (QFileSize n; (n = gz.Peek(data)) > 0;) {
    out.append(data, size_t(n));
    gz.Consume(n);
    if (out.size() > (size_t(64) << 20)) abort();  // deflate expands at most 1032:1
  }
  *damaged = gz.IsDamaged();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  bool damaged;
  Gunzip(in, &damaged);

  std::string packed = GzipMember(in, nullptr, nullptr, nullptr, false, int(size % 10));
  if (Gunzip(packed, &damaged) != in || damaged) abort();
  // Bytes after the last member that do not start a member come unchanged.
  if (!in.empty() && static_cast<unsigned char>(in[0]) != 0x1F) {
    if (Gunzip(packed + packed + in, &damaged) != in + in + in) abort();
  }
  return 0;
}
