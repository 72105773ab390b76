// The default code table, the address cache, variable-length integers and
// Adler-32.
#include "El/Delta/Vcdiff.h"

#include <algorithm>

namespace Delta {
namespace {

struct CodeTable {
  CodeEntry entries[256];
  CodeTable() {
    int i = 0;
    // A single entry sets only `first`; `second` keeps its default type kNoop, which the decoder
    // skips.
    auto single = [&](uint8_t type, uint8_t size, uint8_t mode) { entries[i++].first = {type, size, mode}; };
    auto pair = [&](Instruction a, Instruction b) { entries[i++] = {a, b}; };
    // Code 0 is RUN with its size always written separately.
    single(kRun, 0, 0);
    // Codes 1 to 18 are ADD with sizes 0 to 17, size 0 meaning the size follows.
    for (int size = 0; size <= 17; ++size) single(kAdd, uint8_t(size), 0);
    for (int mode = 0; mode < AddressCache::kModes; ++mode) {
      single(kCopy, 0, uint8_t(mode));
      // Codes 19 to 162 are 16 entries per mode for 9 modes: COPY with size 0 and then sizes 4 to
      // 18.
      for (int size = 4; size <= 18; ++size) single(kCopy, uint8_t(size), uint8_t(mode));
    }
    // Codes 163 to 234: ADD 1 to 4 followed by COPY 4 to 6 in modes 0 to 5, twelve codes per mode.
    for (int mode = 0; mode <= 5; ++mode)
      for (int add = 1; add <= 4; ++add)
        for (int copy = 4; copy <= 6; ++copy) pair({kAdd, uint8_t(add), 0}, {kCopy, uint8_t(copy), uint8_t(mode)});
    // Codes 235 to 246: ADD 1 to 4 followed by COPY 4 in modes 6 to 8.
    for (int mode = 6; mode < AddressCache::kModes; ++mode)
      for (int add = 1; add <= 4; ++add) pair({kAdd, uint8_t(add), 0}, {kCopy, 4, uint8_t(mode)});
    // Codes 247 to 255: COPY 4 in each mode followed by ADD 1, which completes the 256 entries.
    for (int mode = 0; mode < AddressCache::kModes; ++mode) pair({kCopy, 4, uint8_t(mode)}, {kAdd, 1, 0});
  }
};

}  // namespace

const CodeEntry* DefaultCodeTable() {
  // Built once on first use; later calls return the same array.
  static const CodeTable table;
  return table.entries;
}

uint8_t SingleCode(uint8_t type, uint64_t size, int mode, bool* sizeFollows) {
  switch (type) {
    case kRun:
      *sizeFollows = true;
      return 0;
    case kAdd:
      *sizeFollows = size < 1 || size > 17;
      // ADD sizes 1 to 17 map to codes 2 to 18, and any other size to code 1 with the size written
      // after it.
      return uint8_t(*sizeFollows ? 1 : 1 + size);
    default:
      *sizeFollows = size < 4 || size > 18;
      // For COPY in mode 2 with size 10 this gives 19 + 32 + 7 = 58; sizes outside 4 to 18 use the
      // mode's first code, 19 + 16 * mode.
      return uint8_t(19 + 16 * mode + (*sizeFollows ? 0 : size - 3));
  }
}

int PairCode(uint8_t type1, uint64_t size1, int mode1, uint8_t type2, uint64_t size2, int mode2) {
  if (type1 == kAdd && type2 == kCopy && size1 >= 1 && size1 <= 4) {
    // Mirrors the table's loop order; e.g. ADD 2 then COPY 5 in mode 1 is 163 + 12 + 3 + 1 = 179.
    if (mode2 <= 5 && size2 >= 4 && size2 <= 6) return 163 + 12 * mode2 + 3 * int(size1 - 1) + int(size2 - 4);
    if (mode2 >= 6 && size2 == 4) return 235 + 4 * (mode2 - 6) + int(size1 - 1);
  }
  // COPY 4 then ADD 1 in mode m is code 247 + m; any other pair has no code and gives -1.
  if (type1 == kCopy && size1 == 4 && type2 == kAdd && size2 == 1) return 247 + mode1;
  return -1;
}

void AddressCache::Reset() {
  std::fill(std::begin(_near), std::end(_near), 0);
  std::fill(std::begin(_same), std::end(_same), 0);
  _nextNear = 0;
}

void AddressCache::Update(uint64_t address) {
  // The near slots form a ring of four holding the most recent addresses, the oldest overwritten
  // first.
  _near[_nextNear] = address;
  _nextNear = (_nextNear + 1) % kNear;
  // The same table has 768 entries indexed by address % 768; a same-mode code picks one of its
  // three 256-entry rows and the byte picks the entry.
  _same[address % (kSame * 256)] = address;
}

bool AddressCache::Decode(uint64_t here, int mode, uint64_t value, uint64_t* address) {
  uint64_t a;
  if (mode == kSelf) {
    a = value;
  } else if (mode == kHere) {
    // A here-mode value larger than here would go below zero and is rejected.
    if (value > here) return false;
    a = here - value;
  } else if (mode < 2 + kNear) {
    a = _near[mode - 2] + value;
    if (a < value) return false;  // wrapped around
  } else {
    // Mode 6 with byte 0x12 reads _same[0x12], mode 7 reads _same[256 + 0x12].
    a = _same[(mode - 2 - kNear) * 256 + (value & 0xFF)];
  }
  // Copies may only refer to addresses already in the window, below here.
  if (a >= here) return false;
  // Decoding updates the cache in the same way Encode does, which keeps decoder and encoder caches
  // in step.
  Update(a);
  *address = a;
  return true;
}

int AddressCache::Encode(uint64_t address, uint64_t here, uint64_t* value) {
  int mode = kSelf;
  uint64_t best = address;
  int bestLength = VarintLength(address);
  auto consider = [&](int m, uint64_t v) {
    int length = VarintLength(v);
    // Only a strictly shorter encoding replaces the current one, so ties keep self, then here,
    // then the lower near slot.
    if (length < bestLength) {
      mode = m;
      best = v;
      bestLength = length;
    }
  };
  // The caller must pass an address below here, or this subtraction wraps around.
  consider(kHere, here - address);
  for (int i = 0; i < kNear; ++i)
    if (address >= _near[i]) consider(2 + i, address - _near[i]);
  uint64_t slot = address % (kSame * 256);
  // A same-mode hit always costs one byte, so it replaces any choice that needs two or more; e.g.
  // with here 1000 and address 990, here mode gives value 10 in one byte and stays.
  if (_same[slot] == address && bestLength > 1) {
    mode = 2 + kNear + int(slot / 256);
    best = slot % 256;
  }
  Update(address);
  *value = best;
  return mode;
}

bool ByteReader::Varint(uint64_t* out) {
  uint64_t v = 0;
  for (int i = 0; i < 10; ++i) {
    uint8_t b;
    if (!Byte(&b)) return false;
    // A value with any of its top seven bits set would lose them to the next shift, so the number
    // is rejected instead.
    if (v >> 57) return false;  // more than 64 bits
    // Groups arrive most significant first, seven bits each, with the high bit meaning more
    // follow.
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) {
      *out = v;
      return true;
    }
  }
  // Ten bytes that all have the continuation bit set are rejected.
  return false;
}

int VarintLength(uint64_t value) {
  int n = 1;
  while (value >>= 7) ++n;
  return n;
}

void PutVarint(std::vector<uint8_t>& out, uint64_t value) {
  uint8_t bytes[10];
  int n = 0;
  do {
    bytes[n++] = uint8_t(value & 0x7F);
    value >>= 7;
  } while (value);
  while (n > 1) out.push_back(bytes[--n] | 0x80);
  out.push_back(bytes[0]);
}

// Sums over blocks of 32 bytes in 32 independent lanes, which the compiler
// turns into vector additions: for a block x, b gains 32·a + sum((32-i)·x[i])
// and a gains sum(x[i]). Lane sums stay within 32 bits for 4096 blocks.
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size) {
  constexpr uint32_t kBase = 65521;
  constexpr size_t kBlock = 32;
  // One pass covers at most 4096 blocks of 32 bytes, the bound stated above, before a and b are
  // reduced.
  constexpr size_t kRun = 4096 * kBlock;
  // The checksum holds b in its high 16 bits and a in its low 16 bits.
  uint64_t a = adler & 0xFFFF, b = adler >> 16;
  while (size >= kBlock) {
    // n is rounded down to whole blocks; the rest, under 32 bytes, is left to the byte loop at the
    // end.
    const size_t n = std::min(size, kRun) / kBlock * kBlock;
    size -= n;
    uint32_t laneA[kBlock] = {}, laneB[kBlock] = {};
    for (const uint8_t* end = data + n; data < end; data += kBlock)
      for (size_t i = 0; i < kBlock; ++i) {
        laneB[i] += laneA[i];  // the earlier blocks' bytes, once more per block
        laneA[i] += data[i];
      }
    uint64_t sumA = 0, sumB = 0;
    for (size_t i = 0; i < kBlock; ++i) {
      sumA += laneA[i];
      sumB += kBlock * uint64_t(laneB[i]) + (kBlock - i) * uint64_t(laneA[i]);
    }
    // Every byte of the pass adds the incoming a once more to b, hence n * a; a is below 65521
    // here after the previous pass, so the product fits easily.
    b = (b + n * a + sumB) % kBase;
    a = (a + sumA) % kBase;
  }
  // At most 31 bytes are left, so a and b cannot overflow before the final reduction.
  for (; size; --size) {
    a += *data++;
    b += a;
  }
  return uint32_t((b % kBase) << 16 | (a % kBase));
}

}  // namespace Delta
