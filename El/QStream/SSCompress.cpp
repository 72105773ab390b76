// LZSS decoder. The output block itself serves as the window: ring position
// (write - distance) holds the byte decoded `distance` bytes earlier (4096
// earlier for distance 0), so a match copies from the output, or from the
// preset window when it reaches back before the first byte. Whole flag groups
// are decoded straight from the stream's buffer while input and output room
// allow it (the fast loop, no checks per item); the rest goes group by group
// through the stream with every check (the careful loop).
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

// A match item's two bytes: 12 bits of distance (0 stands for the whole
// window: the ring position about to be overwritten) and 4 bits of length.
struct Match {
  QFileSize dist;
  unsigned len;
};
inline Match DecodeMatch(unsigned b0, unsigned b1) {
  QFileSize dist = QFileSize(b0 | ((b1 & 0xF0u) << 4));
  return Match{dist == 0 ? kN : dist, (b1 & 0x0Fu) + SSCompress::kMinMatch};
}

// The decoder's state: the output block, the window as it was before
// decoding, and the running checksum of the bytes decoded so far.
class Decoder {
 public:
  Decoder(unsigned char* dst, QFileSize size, unsigned char* history)
      : _dst(dst), _op(dst), _oend(dst + size), _summed(dst), _history(history) {
    // Ring bytes kPresetSize .. kN - 1 are not preset; a well-formed stream
    // never copies them before it wrote them, and a damaged one reads zeros.
    memset(history, 0, kN - SSCompress::kPresetSize);
    memset(history + (kN - SSCompress::kPresetSize), ' ', SSCompress::kPresetSize);
  }

  bool Done() const { return _op >= _oend; }
  // Decodes whole groups from `in`'s current buffer while it holds a whole
  // group and the output has room for one; consumes what it decoded.
  void FastGroups(QIStream& in);
  // One group through the stream, checking every byte; false on damage.
  bool CarefulGroup(QIStream& in);
  uint32_t Sum() {
    SumUpTo(_op);
    return _sum;
  }

 private:
  // The byte at output position s; s < 0 lies in the window before decoding.
  unsigned char Past(QFileSize s) const { return s >= 0 ? _dst[s] : _history[kN + s]; }
  void SumUpTo(const unsigned char* end) {
    _sum += SumBytes(_summed, size_t(end - _summed));
    _summed = end;
  }

  unsigned char* const _dst;
  unsigned char* _op;
  unsigned char* const _oend;
  const unsigned char* _summed;
  const unsigned char* const _history;
  uint32_t _sum = 0;
};

// A match in the fast loop at `op`, which has kGroupOutputRoom after it: the
// fixed-size copies may write past the match's end. Locals, not members,
// so the compiler keeps them in registers across the byte stores.
inline unsigned char* CopyMatchFast(unsigned char* op, const unsigned char* dst, const unsigned char* history,
                                    Match m) {
  if (m.dist > op - dst) {  // reaches back before the first byte
    QFileSize s = op - dst - m.dist;
    for (unsigned i = 0; i < m.len; ++i, ++s) op[i] = s >= 0 ? dst[s] : history[kN + s];
  } else if (m.dist >= 16) {
    const unsigned char* src = op - m.dist;
    memcpy(op, src, 16);
    memcpy(op + 16, src + 16, 2);
  } else if (m.dist >= 8) {
    // Each step reads only bytes written before it.
    const unsigned char* src = op - m.dist;
    memcpy(op, src, 8);
    memcpy(op + 8, src + 8, 8);
    memcpy(op + 16, src + 16, 8);
  } else {
    const unsigned char* src = op - m.dist;
    for (unsigned i = 0; i < m.len; ++i) op[i] = src[i];
  }
  return op + m.len;
}

void Decoder::FastGroups(QIStream& in) {
  const char* chunk;
  QFileSize avail = in.Peek(chunk);
  if (avail < kMaxGroupInput || _oend - _op < kGroupOutputRoom) return;
  const auto* const start = reinterpret_cast<const unsigned char*>(chunk);
  const unsigned char* ip = start;
  const unsigned char* const ilimit = ip + avail - kMaxGroupInput;
  const unsigned char* const olimit = _oend - kGroupOutputRoom;
  unsigned char* op = _op;
  unsigned char* const dst = _dst;
  const unsigned char* const history = _history;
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
      } else {
        op = CopyMatchFast(op, dst, history, DecodeMatch(ip[0], ip[1]));
        ip += 2;
      }
    }
    if (op - _summed >= kSumStep) SumUpTo(op);
  }
  _op = op;
  in.Consume(ip - start);
}

bool Decoder::CarefulGroup(QIStream& in) {
  int flags = in.Get();
  if (flags < 0) {
    GK_FAIL("LZW: stream read failed");
    return false;
  }
  for (int k = 0; k < 8 && _op < _oend; ++k, flags >>= 1) {
    if (flags & 1) {
      int c = in.Get();
      if (c < 0) {
        GK_FAIL("LZW: stream read failed");
        return false;
      }
      *_op++ = static_cast<unsigned char>(c);
      continue;
    }
    int b0 = in.Get();
    int b1 = b0 < 0 ? -1 : in.Get();
    if (b1 < 0) {
      GK_FAIL("LZW: stream read failed");
      return false;
    }
    Match m = DecodeMatch(unsigned(b0), unsigned(b1));
    if (_oend - _op < QFileSize(m.len)) {
      GK_FAIL("LZW overflow");
      return false;
    }
    QFileSize s = _op - _dst - m.dist;
    for (unsigned i = 0; i < m.len; ++i, ++s) _op[i] = Past(s);
    _op += m.len;
  }
  return true;
}

// The four bytes after the items: the sum of the decoded bytes.
bool CheckSum(QIStream& in, uint32_t sum) {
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

}  // namespace

void SSCompress::ReportInputTooShort() { GK_FAIL("LZW: stream read failed"); }

bool SSCompress::Decode(char* dst, QFileSize size, QIStream& in, char* window) {
  if (size < 1) return true;
  if (in.Fail()) {
    GK_FAIL("LZW: stream read failed");
    return false;
  }
  Decoder decoder(reinterpret_cast<unsigned char*>(dst), size, reinterpret_cast<unsigned char*>(window));
  for (;;) {
    decoder.FastGroups(in);
    if (decoder.Done()) break;  // cannot happen: the fast loop leaves room
    if (!decoder.CarefulGroup(in)) return false;
    if (decoder.Done()) break;
  }
  return CheckSum(in, decoder.Sum());
}
