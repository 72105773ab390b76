// Encode then decode: the decoder must give back exactly the new data.
// Input: a byte choosing the window size, two bytes splitting the rest into
// the old and the new data.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "El/Delta/VcdiffDecoder.h"
#include "El/Delta/VcdiffEncoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  Delta::EncoderOptions options;
  options.windowSize = 1024u << (data[0] % 8);
  options.maxIndexedBlocks = 1024u << (data[0] / 8 % 4);
  size_t split = std::min<size_t>(size_t(data[1]) | size_t(data[2]) << 8, size - 3);
  const uint8_t* old = data + 3;
  const uint8_t* now = old + split;
  size_t nowLength = size - 3 - split;

  Delta::MemorySource source(old, split), target(now, nowLength);
  Delta::MemorySink delta;
  Delta::VcdiffEncoder encoder(&source, target, delta, options);
  if (!encoder.EncodeAll()) abort();

  Delta::MemorySource deltaIn(delta.Bytes().data(), delta.Bytes().size());
  Delta::MemorySink out;
  Delta::VcdiffDecoder decoder(deltaIn, &source, out);
  if (!decoder.DecodeAll()) abort();
  if (out.Bytes().size() != nowLength) abort();
  if (nowLength && memcmp(out.Bytes().data(), now, nowLength) != 0) abort();
  return 0;
}
