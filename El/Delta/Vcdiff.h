// VCDIFF building blocks shared by the decoder and the encoder: the format's
// constants, the default code table, the address cache, variable-length
// integers and the Adler-32 that xdelta3 stores per window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Delta {

constexpr uint8_t kMagic[4] = {0xD6, 0xC3, 0xC4, 0x00};

// Header indicator bits.
constexpr uint8_t kVcdDecompress = 0x01;  // a secondary compressor id follows
constexpr uint8_t kVcdCodeTable = 0x02;   // an application-defined code table follows
constexpr uint8_t kVcdAppHeader = 0x04;   // xdelta3's application header follows

// Window indicator bits.
constexpr uint8_t kVcdSource = 0x01;   // copies may read a segment of the source file
constexpr uint8_t kVcdTarget = 0x02;   // ... or of the target already written
constexpr uint8_t kVcdAdler32 = 0x04;  // xdelta3: Adler-32 of the target window

// Secondary compressor ids. xdelta3 has DJW 1, LZMA 2 and FGK 16; "zlib"
// is this program's own: each compressed section is the length of its
// plain bytes (a variable-length integer) and then a zlib stream. Only our
// decoder reads it, so the encoder writes it only when asked to.
constexpr uint8_t kSecondaryZlib = 0x5A;

// Delta indicator bits: secondary compression of the three sections.
constexpr uint8_t kVcdDataComp = 0x01;
constexpr uint8_t kVcdInstComp = 0x02;
constexpr uint8_t kVcdAddrComp = 0x04;

// Largest target window accepted: xdelta3 writes at most 16 MiB, other
// encoders somewhat more; a larger claim is treated as damage.
constexpr uint64_t kMaxTargetWindow = uint64_t(1) << 28;

enum InstructionType : uint8_t { kNoop = 0, kAdd = 1, kRun = 2, kCopy = 3 };

struct Instruction {
  uint8_t type = kNoop;
  uint8_t size = 0;  // 0: the size follows in the instruction section
  uint8_t mode = 0;  // address mode of a COPY
};

struct CodeEntry {
  Instruction first, second;
};

// The 256 entries of the default code table.
const CodeEntry* DefaultCodeTable();

// Default code table indices for the encoder. Single instructions: size 0
// means the size is written separately.
uint8_t SingleCode(uint8_t type, uint64_t size, int mode, bool* sizeFollows);
// A code for the pair, or -1 when the table has none.
int PairCode(uint8_t type1, uint64_t size1, int mode1, uint8_t type2, uint64_t size2, int mode2);

// The address cache with the default sizes (near 4, same 3).
class AddressCache {
 public:
  static constexpr int kNear = 4;
  static constexpr int kSame = 3;
  static constexpr int kModes = 2 + kNear + kSame;
  static constexpr int kSelf = 0;
  static constexpr int kHere = 1;

  AddressCache() { Reset(); }
  void Reset();
  // The address of a COPY in mode `mode`, from the encoded value (a
  // variable-length integer, or one byte in a "same" mode); false when the
  // result lies outside 0..here-1.
  bool Decode(uint64_t here, int mode, uint64_t value, uint64_t* address);
  // Picks the cheapest mode for an address below `here` and updates the cache.
  int Encode(uint64_t address, uint64_t here, uint64_t* value);
  static bool IsSameMode(int mode) { return mode >= 2 + kNear; }

 private:
  void Update(uint64_t address);
  uint64_t _near[kNear];
  uint64_t _same[kSame * 256];
  int _nextNear;
};

// Reads the parts of a VCDIFF section held in memory.
class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const uint8_t* data, size_t size) : _p(data), _end(data + size) {}
  bool AtEnd() const { return _p == _end; }
  size_t Left() const { return size_t(_end - _p); }
  bool Byte(uint8_t* out) {
    if (_p == _end) return false;
    *out = *_p++;
    return true;
  }
  // A variable-length integer; false when cut or beyond 64 bits.
  bool Varint(uint64_t* out);
  // The next n bytes, or null when fewer are left.
  const uint8_t* Take(size_t n) {
    if (Left() < n) return nullptr;
    const uint8_t* p = _p;
    _p += n;
    return p;
  }

 private:
  const uint8_t* _p = nullptr;
  const uint8_t* _end = nullptr;
};

void PutVarint(std::vector<uint8_t>& out, uint64_t value);
int VarintLength(uint64_t value);

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size);

}  // namespace Delta
