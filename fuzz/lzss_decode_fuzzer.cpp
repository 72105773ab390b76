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
#include "Es/AppFrame.h"

namespace {

class Quiet : public AppFrameFunctions {
 public:
  std::string last;

 protected:
  void Output(const char* line) override { last = line; }
};

// Returns the failure text, empty on success; `out` holds what was decoded.
std::string Reference(const uint8_t* in, size_t n, size_t size, std::vector<uint8_t>& out, size_t* used) {
  uint8_t ring[4096];
  memset(ring, 0, sizeof ring);
  memset(ring, ' ', 4078);
  size_t r = 4078, pos = 0, remaining = size;
  uint32_t sum = 0;
  unsigned flags = 0;
  int bits = 0;
  out.clear();
  *used = 0;
  if (size == 0) return "";
  for (;;) {
    if (bits == 0) {
      if (pos >= n) return "LZW: stream read failed";
      flags = in[pos++];
      bits = 8;
    }
    bool literal = flags & 1;
    flags >>= 1;
    --bits;
    if (literal) {
      if (pos >= n) return "LZW: stream read failed";
      uint8_t c = in[pos++];
      out.push_back(c);
      ring[r] = c;
      r = (r + 1) & 4095;
      sum += c;
      --remaining;
    } else {
      if (pos + 2 > n) return "LZW: stream read failed";
      size_t dist = in[pos] + 256 * size_t(in[pos + 1] >> 4);
      size_t len = size_t(in[pos + 1] & 15) + 3;
      pos += 2;
      if (remaining < len) return "LZW overflow";
      size_t from = (r - dist) & 4095;
      for (size_t i = 0; i < len; ++i) {
        uint8_t b = ring[(from + i) & 4095];
        out.push_back(b);
        ring[r] = b;
        r = (r + 1) & 4095;
        sum += b;
      }
      remaining -= len;
    }
    if (remaining < 1) {
      if (pos + 4 > n) return "LZW: end of stream";
      uint32_t stored = uint32_t(in[pos]) | uint32_t(in[pos + 1]) << 8 | uint32_t(in[pos + 2]) << 16 |
                        uint32_t(in[pos + 3]) << 24;
      pos += 4;
      if (stored != sum) return "Checksum";
      *used = pos;
      return "";
    }
  }
}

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
  static Quiet* quiet = [] {
    auto* q = new Quiet;
    SetAppFrameFunctions(q);
    return q;
  }();
  size_t expected = size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 | size_t(data[3]) << 24;
  QFileSize chunk = QFileSize(data[4] % 32);
  const uint8_t* in = data + 5;
  size_t n = size - 5;
  // Nothing longer than the input could give, so every size is worth a try.
  expected %= SSCompress::MaxDecodedSize(QFileSize(n)) + 8;

  std::vector<uint8_t> ref;
  size_t used = 0;
  std::string failure = Reference(in, n, expected, ref, &used);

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
  if (ok != failure.empty()) abort();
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
