// Test helper: the LZSS decoder as the format describes it, a ring and one
// byte at a time, to check the engine's fast decoder against (unit tests
// and the fuzz target share it). Fails with the engine's own report texts.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

// Decodes `size` bytes of `in` into `out`. Ring bytes 4078..4095 start as
// zero, as the engine's decoder has them. `used` is where the items end
// (after the checksum on success); `failure` the text of a failure.
inline bool ReferenceLzssDecode(std::string* out, size_t size, const std::string& in, size_t* used, std::string* failure) {
  unsigned char ring[4096];
  memset(ring, 0, sizeof ring);
  memset(ring, ' ', 4078);
  size_t r = 4078, pos = 0;
  uint32_t sum = 0;
  out->clear();
  auto get = [&](int* c) {
    if (pos >= in.size()) return false;
    *c = static_cast<unsigned char>(in[pos++]);
    return true;
  };
  if (size == 0) {
    *used = 0;
    return true;
  }
  size_t remaining = size;
  unsigned flags = 0;
  int bits = 0;
  for (;;) {
    int c;
    if (bits == 0) {
      if (!get(&c)) return *failure = "LZW: stream read failed", false;
      flags = unsigned(c);
      bits = 8;
    }
    bool literal = flags & 1;
    flags >>= 1;
    --bits;
    if (literal) {
      if (!get(&c)) return *failure = "LZW: stream read failed", false;
      out->push_back(char(c));
      ring[r] = static_cast<unsigned char>(c);
      r = (r + 1) & 4095;
      sum += unsigned(c);
      --remaining;
    } else {
      int b0, b1;
      if (!get(&b0) || !get(&b1)) return *failure = "LZW: stream read failed", false;
      size_t dist = size_t(b0) + 256 * size_t(b1 >> 4);
      size_t len = size_t(b1 & 15) + 3;
      if (remaining < len) return *failure = "LZW overflow", false;
      size_t from = (r - dist) & 4095;
      for (size_t i = 0; i < len; ++i) {
        unsigned char b = ring[(from + i) & 4095];
        out->push_back(char(b));
        ring[r] = b;
        r = (r + 1) & 4095;
        sum += b;
      }
      remaining -= len;
    }
    if (remaining < 1) {
      *used = pos;  // the end of the items
      uint32_t stored = 0;
      for (int i = 0; i < 4; ++i) {
        if (!get(&c)) return *failure = "LZW: end of stream", false;
        stored |= uint32_t(c) << (8 * i);
      }
      if (stored != sum) return *failure = "Checksum", false;
      *used = pos;
      return true;
    }
  }
}
