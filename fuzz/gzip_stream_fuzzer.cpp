// The gzip input stream on arbitrary bytes (no crash, no hang, bounded
// output), and on the input gzip-compressed by zlib: that must come back
// exactly, also with the raw input appended as trailing data.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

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

std::string Gzip(const std::string& data, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(data.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  bool damaged;
  Gunzip(in, &damaged);

  std::string packed = Gzip(in, size % 10);
  if (Gunzip(packed, &damaged) != in || damaged) abort();
  // Bytes after the last member that do not start a member come unchanged.
  if (!in.empty() && static_cast<unsigned char>(in[0]) != 0x1F) {
    if (Gunzip(packed + packed + in, &damaged) != in + in + in) abort();
  }
  return 0;
}
