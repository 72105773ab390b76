// LZSS decoder against a byte-at-a-time ring decoder written from the format
// description, over whole buffers and over small chunks.
// Input: expected size (u32, little-endian), then the compressed stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "El/QStream/QStream.h"
#include "El/QStream/SSCompress.h"
#include "QuietReports.h"
#include "ReferenceLzss.h"

namespace {


class Chunks : public IFileBuffer {
 public:
  Chunks(const uint8_t* data, QFileSize size, QFileSize chunk) : _data(data), _size(size), _chunk(chunk) {}
  bool IsError() const override { return false; }
  const char* GetData() const override { return reinterpret_cast<const char*>(_data); }
  QFileSize GetSize() const override { return _size; }
  PosQIStreamBuffer ReadBuffer(QFileSize pos) const override {
    QFileSize start = pos / _chunk * _chunk;
    if (start >= _size) return PosQIStreamBuffer(nullptr, pos, 0);
    QFileSize n = std::min(_chunk, _size - start);
    return PosQIStreamBuffer(new QIStreamBufferTemp(_data + start, size_t(n), nullptr), start, n);
  }

 private:
  const uint8_t* _data;
  QFileSize _size, _chunk;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  QuietReports* quiet = &SilenceReports();
  size_t expected = size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 | size_t(data[3]) << 24;
  QFileSize chunk = QFileSize(data[4] % 32);
  const uint8_t* in = data + 5;
  size_t n = size - 5;
  // Nothing longer than the input could give, so every size is worth a try.
  expected %= SSCompress::MaxDecodedSize(QFileSize(n)) + 8;

  std::string ref, failure;
  size_t used = 0;
  bool refOk = ReferenceLzssDecode(&ref, expected, std::string(reinterpret_cast<const char*>(in), n), &used, &failure);

  std::vector<uint8_t> out(expected + 1, 0xA5);
  Ref<IFileBuffer> source;
  if (chunk == 0) {
    source = new FileBufferFromMemory(in, QFileSize(n));
  } else {
    source = new Chunks(in, QFileSize(n), chunk);
  }
  QIStreamDataSource stream(source.GetRef());
  quiet->last.clear();
  bool ok = SSCompress().Decode(reinterpret_cast<char*>(out.data()), QFileSize(expected), stream);
  if (ok != refOk) abort();
  if (out[expected] != 0xA5) abort();  // never beyond the expected size
  auto same = [&](size_t n) { return n == 0 || memcmp(out.data(), ref.data(), n) == 0; };
  if (ok) {
    if (!same(expected)) abort();
    if (stream.TellG() != QFileSize(used)) abort();
  } else {
    if (quiet->last.find(") : " + failure) == std::string::npos) abort();
    // The bytes decoded before the failing item agree (all of them when
    // only the checksum failed).
    if (!same(std::min(ref.size(), expected))) abort();
  }
  return 0;
}
