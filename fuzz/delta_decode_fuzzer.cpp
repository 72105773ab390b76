// VCDIFF decoder on arbitrary deltas against a small source. Input: one
// byte for the source length, the source bytes, then the delta. What it
// decodes never exceeds the lengths its windows declare.
#include <cstdint>
#include <cstdlib>

#include "El/Delta/VcdiffDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t sourceLength = std::min<size_t>(data[0], size - 1);
  Delta::MemorySource source(data + 1, sourceLength);
  Delta::MemorySource delta(data + 1 + sourceLength, size - 1 - sourceLength);
  Delta::MemorySink out;
  Delta::VcdiffDecoder decoder(delta, &source, out);
  uint64_t declared = 0;
  bool ok = decoder.ReadHeader();
  Delta::WindowInfo w;
  while (ok && decoder.NextWindow(&w)) {
    declared += w.targetLength;
    ok = decoder.DecodeWindow();
    if (ok && out.Written() != declared) abort();
  }
  if (ok != decoder.ErrorText().empty()) abort();
  if (out.Written() > declared) abort();
  return 0;
}
