// LZSS decoder. The output block itself serves as the window: ring position
// (write - distance) holds the byte decoded `distance` bytes earlier (4096
// earlier for distance 0), so a match copies from the output, or from the
// preset window when it reaches back before the first byte. Whole flag groups
// are decoded straight from the stream's buffer while input and output room
// allow it; the rest goes byte by byte through the stream.
#include "El/QStream/SSCompress.h"

#include <cstring>

#include "Es/AppFrame.h"

namespace {

constexpr int kN = SSCompress::kWindowSize;
// One flag byte and eight matches.
constexpr QFileSize kMaxGroupInput = 17;
// Output written by one group in the fast loop, with the slack of the
// fixed-size copies.
constexpr QFileSize kGroupOutputRoom = 8 * SSCompress::kMaxMatch + 24;
// Bytes summed at a time while decoding, so they are still in the cache.
constexpr QFileSize kSumStep = 32768;

inline uint64_t Load64(const unsigned char* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

// Sum of the bytes, each 0 to 255, modulo 2^32.
uint32_t SumBytes(const unsigned char* p, size_t n) {
  constexpr uint64_t kLow = 0x00FF00FF00FF00FFull;
  uint32_t sum = 0;
  while (n >= 8) {
    // Four 16-bit lanes take at most 2 * 255 per step: 128 steps fit.
    size_t steps = n / 8 < 128 ? n / 8 : 128;
    uint64_t lanes = 0;
    for (size_t i = 0; i < steps; ++i, p += 8) {
      uint64_t v = Load64(p);
      lanes += (v & kLow) + ((v >> 8) & kLow);
    }
    lanes = (lanes & 0x0000FFFF0000FFFFull) + ((lanes >> 16) & 0x0000FFFF0000FFFFull);
    sum += uint32_t(lanes) + uint32_t(lanes >> 32);
    n -= steps * 8;
  }
  while (n--) sum += *p++;
  return sum;
}

// The decoder's view of the past: output position s < 0 lies in the window
// as it was before decoding, laid out so that `history[kN + s]` is that byte.
inline unsigned char Past(const unsigned char* out, const unsigned char* history, QFileSize s) {
  return s >= 0 ? out[s] : history[kN + s];
}

}  // namespace

void SSCompress::ReportInputTooShort() { GK_FAIL("LZW: stream read failed"); }

bool SSCompress::Decode(char* dstChars, QFileSize size, QIStream& in, char* window) {
  if (size < 1) return true;
  auto* dst = reinterpret_cast<unsigned char*>(dstChars);
  auto* history = reinterpret_cast<unsigned char*>(window);
  // Ring bytes kPresetSize .. kN - 1 are not preset; a well-formed stream
  // never copies them before it wrote them, and a damaged one reads zeros.
  memset(history, 0, kN - kPresetSize);
  memset(history + (kN - kPresetSize), ' ', kPresetSize);

  unsigned char* op = dst;
  unsigned char* const oend = dst + size;
  const unsigned char* summed = dst;
  uint32_t sum = 0;

  if (in.Fail()) {
    GK_FAIL("LZW: stream read failed");
    return false;
  }
  for (;;) {
    // Whole groups from the stream's buffer.
    const char* chunk;
    QFileSize avail = in.Peek(chunk);
    if (avail >= kMaxGroupInput && oend - op >= kGroupOutputRoom) {
      const auto* ip = reinterpret_cast<const unsigned char*>(chunk);
      const unsigned char* const ilimit = ip + avail - kMaxGroupInput;
      const unsigned char* const olimit = oend - kGroupOutputRoom;
      while (ip <= ilimit && op <= olimit) {
        unsigned flags = *ip++;
        if (flags == 0xFF) {  // eight literals
          memcpy(op, ip, 8);
          op += 8;
          ip += 8;
          continue;
        }
        for (int k = 0; k < 8; ++k, flags >>= 1) {
          if (flags & 1) {
            *op++ = *ip++;
            continue;
          }
          unsigned b0 = ip[0], b1 = ip[1];
          ip += 2;
          QFileSize dist = QFileSize(b0 | ((b1 & 0xF0u) << 4));
          if (dist == 0) dist = kN;  // the ring position about to be overwritten
          unsigned len = (b1 & 0x0Fu) + kMinMatch;
          if (dist <= op - dst) {
            const unsigned char* src = op - dist;
            if (dist >= 16) {
              memcpy(op, src, 16);
              memcpy(op + 16, src + 16, 2);
            } else if (dist >= 8) {
              // Each step reads only bytes written before it.
              memcpy(op, src, 8);
              memcpy(op + 8, src + 8, 8);
              memcpy(op + 16, src + 16, 8);
            } else {
              for (unsigned i = 0; i < len; ++i) op[i] = src[i];
            }
          } else {
            QFileSize s = op - dst - dist;
            for (unsigned i = 0; i < len; ++i, ++s) op[i] = Past(dst, history, s);
          }
          op += len;
        }
        if (op - summed >= kSumStep) {
          sum += SumBytes(summed, size_t(op - summed));
          summed = op;
        }
      }
      in.Consume(ip - reinterpret_cast<const unsigned char*>(chunk));
    }
    if (op >= oend) break;  // cannot happen: the fast loop leaves room

    // One group through the stream, with every check.
    int flags = in.Get();
    if (flags < 0) {
      GK_FAIL("LZW: stream read failed");
      return false;
    }
    for (int k = 0; k < 8 && op < oend; ++k, flags >>= 1) {
      if (flags & 1) {
        int c = in.Get();
        if (c < 0) {
          GK_FAIL("LZW: stream read failed");
          return false;
        }
        *op++ = static_cast<unsigned char>(c);
        continue;
      }
      int b0 = in.Get();
      int b1 = b0 < 0 ? -1 : in.Get();
      if (b1 < 0) {
        GK_FAIL("LZW: stream read failed");
        return false;
      }
      QFileSize dist = QFileSize(b0 | ((b1 & 0xF0) << 4));
      if (dist == 0) dist = kN;
      int len = (b1 & 0x0F) + kMinMatch;
      if (oend - op < len) {
        GK_FAIL("LZW overflow");
        return false;
      }
      QFileSize s = op - dst - dist;
      for (int i = 0; i < len; ++i, ++s) op[i] = Past(dst, history, s);
      op += len;
    }
    if (op >= oend) break;
  }
  sum += SumBytes(summed, size_t(oend - summed));

  unsigned char stored[4];
  for (unsigned char& b : stored) {
    int c = in.Get();
    if (c < 0) {
      GK_FAIL("LZW: end of stream");
      return false;
    }
    b = static_cast<unsigned char>(c);
  }
  uint32_t expected = uint32_t(stored[0]) | uint32_t(stored[1]) << 8 | uint32_t(stored[2]) << 16 |
                      uint32_t(stored[3]) << 24;
  if (expected != sum) {
    GK_FAIL("Checksum");
    return false;
  }
  return true;
}
