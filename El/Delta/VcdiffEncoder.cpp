// VCDIFF encoder: source block index, matching within the window, then the
// instructions coded with the default code table and the address cache.
#include "El/Delta/VcdiffEncoder.h"

#include <algorithm>
#include <cstring>

#include "El/Delta/Vcdiff.h"

namespace Delta {
namespace {

constexpr uint64_t kHashFactor = 0x100000001B3ull;  // odd, spreads every byte over the word
constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
constexpr size_t kMinBlock = 16;
// Source data is read through a cache of this many 64 KiB blocks (64 MiB).
constexpr size_t kCacheBlock = size_t(64) << 10;
constexpr size_t kCacheBlocks = 1024;
constexpr size_t kTargetKey = 4;        // bytes hashed for matches within the target
constexpr size_t kMinTargetMatch = 6;   // shorter copies cost more than they save
constexpr size_t kMinShiftMatch = 6;    // after a change, where the source probably goes on
constexpr size_t kLazyLimit = 256;      // longer matches are taken without looking further

uint64_t BlockHash(const uint8_t* p, size_t n) {
  uint64_t h = 0;
  for (size_t i = 0; i < n; ++i) h = h * kHashFactor + p[i];
  return h;
}

uint64_t Power(uint64_t base, size_t exponent) {
  uint64_t r = 1;
  while (exponent--) r *= base;
  return r;
}

size_t CommonPrefix(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    memcpy(&x, a + i, 8);
    memcpy(&y, b + i, 8);
    if (x != y) return i + size_t(__builtin_ctzll(x ^ y) / 8);
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

struct VcdiffEncoder::Match {
  size_t start = 0;  // in the window
  size_t length = 0;
  bool fromSource = false;
  uint64_t from = 0;  // source offset, or window offset
};

struct VcdiffEncoder::Op {
  uint8_t type;
  bool fromSource;
  size_t at;      // window offset of the bytes produced
  size_t length;
  uint64_t from;  // COPY: source offset or window offset
};

// Hashes of the source's aligned blocks. Each slot holds the block number
// (plus one) and 32 more bits of the hash, so that a lookup rarely sends
// the encoder to read a source block that does not match.
class VcdiffEncoder::SourceIndex {
 public:
  size_t blockLength = kMinBlock;
  uint64_t dropFactor = 0;  // kHashFactor^blockLength, to roll a byte out

  bool Build(ByteSource& source, uint64_t maxBlocks) {
    uint64_t size = source.Size();
    blockLength = size_t(std::max<uint64_t>(kMinBlock, (size + maxBlocks - 1) / maxBlocks));
    dropFactor = Power(kHashFactor, blockLength);
    uint64_t blocks = size / blockLength;
    _bits = 8;
    while ((uint64_t(1) << _bits) < blocks) ++_bits;
    _slots.assign(size_t(1) << _bits, 0);
    std::vector<uint8_t> chunk(std::max<size_t>(1 << 20, blockLength) / blockLength * blockLength);
    for (uint64_t pos = 0, block = 0; block < blocks;) {
      size_t n = size_t(std::min<uint64_t>(chunk.size(), (blocks - block) * blockLength));
      if (!source.ReadAt(pos, chunk.data(), n)) return false;
      for (size_t off = 0; off < n; off += blockLength, ++block) Insert(BlockHash(chunk.data() + off, blockLength), block);
      pos += n;
    }
    return true;
  }

  // The source offset of a block with this hash, or -1.
  int64_t Find(uint64_t hash) const {
    uint64_t mixed = hash * kMix;
    uint64_t slot = _slots[size_t(mixed >> (64 - _bits))];
    if (!slot || uint32_t(slot >> 32) != uint32_t(mixed)) return -1;
    return int64_t((uint32_t(slot) - 1) * uint64_t(blockLength));
  }

 private:
  void Insert(uint64_t hash, uint64_t block) {
    uint64_t mixed = hash * kMix;
    uint64_t& slot = _slots[size_t(mixed >> (64 - _bits))];
    if (!slot) slot = uint64_t(uint32_t(mixed)) << 32 | (block + 1);  // the first copy of a block wins
  }

  int _bits = 8;
  std::vector<uint64_t> _slots;
};

VcdiffEncoder::VcdiffEncoder(ByteSource* source, ByteSource& target, ByteSink& delta, const EncoderOptions& options)
    : _source(source && source->Size() ? source : nullptr), _target(target), _delta(delta), _options(options) {
  _options.windowSize = std::clamp<uint64_t>(_options.windowSize, 1 << 10, kMaxTargetWindow);
  _options.maxIndexedBlocks = std::clamp<uint64_t>(_options.maxIndexedBlocks, 1 << 10, uint64_t(1) << 31);
}

VcdiffEncoder::~VcdiffEncoder() = default;

bool VcdiffEncoder::Fail(const char* text) {
  if (_error.empty()) _error = text;
  return false;
}

bool VcdiffEncoder::Start() {
  if (_source) {
    _sourceCache = std::make_unique<BlockCache>(*_source, kCacheBlock, kCacheBlocks);
    _index = std::make_unique<SourceIndex>();
    if (!_index->Build(*_source, _options.maxIndexedBlocks)) return Fail("cannot read the source file");
  }
  size_t window = size_t(std::min<uint64_t>(_options.windowSize, std::max<uint64_t>(_target.Size(), 1)));
  _targetBits = 10;
  while ((size_t(1) << _targetBits) < window && _targetBits < 22) ++_targetBits;
  _started = true;
  const uint8_t header[5] = {kMagic[0], kMagic[1], kMagic[2], kMagic[3], 0};
  return _delta.Write(header, sizeof header) || Fail("cannot write the delta");
}

bool VcdiffEncoder::EncodeAll() {
  if (!Start()) return false;
  while (EncodeWindow()) {
  }
  return _error.empty();
}

bool VcdiffEncoder::EncodeWindow() {
  if (!_started || !_error.empty()) return false;
  uint64_t total = _target.Size();
  // An empty target still gets one empty window, as xdelta3 writes it.
  if (_windowStart >= total && _wroteWindow) return false;
  size_t n = size_t(std::min<uint64_t>(_options.windowSize, total - _windowStart));
  _window.resize(n);
  if (!_target.ReadAt(_windowStart, _window.data(), n)) return Fail("cannot read the target file");
  ScanWindow();
  if (!_error.empty()) return false;
  if (!WriteWindow()) return false;
  _wroteWindow = true;
  _windowStart += n;
  return true;
}

size_t VcdiffEncoder::SourceForward(uint64_t s, size_t p) {
  size_t matched = 0, want = _window.size() - p;
  while (matched < want) {
    size_t got;
    const uint8_t* span = _sourceCache->Span(s + matched, want - matched, &got);
    if (!span) break;
    size_t same = CommonPrefix(span, _window.data() + p + matched, got);
    matched += same;
    if (same < got) break;
  }
  return matched;
}

size_t VcdiffEncoder::SourceBackward(uint64_t s, size_t p, size_t limit) {
  size_t back = 0;
  limit = size_t(std::min<uint64_t>(limit, s));
  while (back < limit) {
    size_t got;
    const uint8_t* b = _sourceCache->Span(s - back - 1, 1, &got);
    if (!b || *b != _window[p - back - 1]) break;
    ++back;
  }
  return back;
}

void VcdiffEncoder::InsertTarget(size_t p) {
  if (p + kTargetKey > _window.size()) return;
  uint32_t key;
  memcpy(&key, _window.data() + p, sizeof key);
  _targetTable[(key * 2654435761u) >> (32 - _targetBits)] = int32_t(p);
}

VcdiffEncoder::Match VcdiffEncoder::FindMatch(size_t p, size_t literalStart) {
  Match best;
  const size_t n = _window.size();
  const uint8_t* w = _window.data();
  auto consider = [&](bool fromSource, uint64_t from, size_t length, size_t back) {
    if (length + back > best.length) best = {p - back, length + back, fromSource, from - back};
  };
  if (_source) {
    uint64_t sourceSize = _source->Size();
    int64_t here = int64_t(_windowStart + p);
    for (int i = 0; i < _shiftCount; ++i) {
      int64_t shifted = here + _shifts[i];
      if (shifted < 0 || uint64_t(shifted) >= sourceSize) continue;
      size_t length = SourceForward(uint64_t(shifted), p);
      if (length >= kMinShiftMatch && length > best.length)
        consider(true, uint64_t(shifted), length, SourceBackward(uint64_t(shifted), p, p - literalStart));
    }
    size_t b = _index->blockLength;
    if (p + b <= n) {
      if (p > 0 && _hashPos + 1 == p) {
        _hash = _hash * kHashFactor + w[p + b - 1] - _index->dropFactor * w[p - 1];
      } else if (_hashPos != p) {
        _hash = BlockHash(w + p, b);
      }
      _hashPos = p;
      int64_t s = _index->Find(_hash);
      if (s >= 0 && !(best.length && best.fromSource && int64_t(best.from + (p - best.start)) == s)) {
        size_t length = SourceForward(uint64_t(s), p);
        if (length >= b) consider(true, uint64_t(s), length, SourceBackward(uint64_t(s), p, p - literalStart));
      }
    }
  }
  if (p + kTargetKey <= n) {
    uint32_t key;
    memcpy(&key, w + p, sizeof key);
    int32_t c = _targetTable[(key * 2654435761u) >> (32 - _targetBits)];
    if (c >= 0 && size_t(c) < p) {
      size_t length = CommonPrefix(w + c, w + p, n - p);
      if (length >= kMinTargetMatch) {
        size_t back = 0;
        while (back < size_t(c) && back < p - literalStart && w[c - back - 1] == w[p - back - 1]) ++back;
        consider(false, uint64_t(c), length, back);
      }
    }
  }
  return best;
}

void VcdiffEncoder::RememberShift(int64_t shift) {
  int i = 0;
  while (i < _shiftCount && _shifts[i] != shift) ++i;
  if (i == _shiftCount && _shiftCount < kShifts) ++_shiftCount;
  if (i == kShifts) i = kShifts - 1;
  for (; i > 0; --i) _shifts[i] = _shifts[i - 1];
  _shifts[0] = shift;
}

void VcdiffEncoder::ScanWindow() {
  _ops.clear();
  _targetTable.assign(size_t(1) << _targetBits, -1);
  _hashPos = ~size_t(0);
  const size_t n = _window.size();
  size_t literal = 0, p = 0;
  auto addLiteral = [&](size_t end) {
    if (end > literal) _ops.push_back({kAdd, false, literal, end - literal, 0});
  };
  while (p < n) {
    Match m = FindMatch(p, literal);
    if (!m.length) {
      InsertTarget(p++);
      continue;
    }
    // Lazy matching: a match one byte later may cover more.
    while (m.length < kLazyLimit && p + 1 < n) {
      Match next = FindMatch(p + 1, literal);
      if (next.length <= m.length + 1 || next.start + next.length <= m.start + m.length) break;
      InsertTarget(p++);
      m = next;
    }
    addLiteral(m.start);
    _ops.push_back({kCopy, m.fromSource, m.start, m.length, m.from});
    if (m.fromSource) RememberShift(int64_t(m.from) - int64_t(_windowStart + m.start));
    size_t end = m.start + m.length;
    // Short matches are indexed position by position; long ones sparsely.
    size_t step = m.length < 64 ? 1 : 16;
    for (size_t i = std::max(p, m.start); i < end; i += step) InsertTarget(i);
    literal = p = end;
  }
  addLiteral(n);
}

namespace {

// Instructions coded with the default table, pairing neighbours where the
// table has a code for both.
class InstructionWriter {
 public:
  std::vector<uint8_t> data, inst, addr;

  void Add(const uint8_t* bytes, size_t n) {
    data.insert(data.end(), bytes, bytes + n);
    Push(kAdd, n, 0);
  }
  void Copy(uint64_t address, uint64_t here, size_t n) {
    uint64_t value;
    int mode = _cache.Encode(address, here, &value);
    if (AddressCache::IsSameMode(mode)) {
      addr.push_back(uint8_t(value));
    } else {
      PutVarint(addr, value);
    }
    Push(kCopy, n, mode);
  }
  void Flush() {
    if (!_pending) return;
    bool sizeFollows;
    inst.push_back(SingleCode(_type, _size, _mode, &sizeFollows));
    if (sizeFollows) PutVarint(inst, _size);
    _pending = false;
  }

 private:
  void Push(uint8_t type, uint64_t size, int mode) {
    if (_pending) {
      int code = PairCode(_type, _size, _mode, type, size, mode);
      if (code >= 0) {
        inst.push_back(uint8_t(code));
        _pending = false;
        return;
      }
      Flush();
    }
    _pending = true;
    _type = type;
    _size = size;
    _mode = mode;
  }

  AddressCache _cache;
  bool _pending = false;
  uint8_t _type = kNoop;
  uint64_t _size = 0;
  int _mode = 0;
};

}  // namespace

bool VcdiffEncoder::WriteWindow() {
  uint64_t low = ~uint64_t(0), high = 0;
  for (const Op& op : _ops) {
    if (op.type != kCopy || !op.fromSource) continue;
    low = std::min(low, op.from);
    high = std::max(high, op.from + op.length);
  }
  bool useSource = high > 0;
  uint64_t segment = useSource ? high - low : 0;
  InstructionWriter writer;
  for (const Op& op : _ops) {
    if (op.type == kAdd) {
      writer.Add(_window.data() + op.at, op.length);
    } else {
      uint64_t address = op.fromSource ? op.from - low : segment + op.from;
      writer.Copy(address, segment + op.at, op.length);
    }
  }
  writer.Flush();

  std::vector<uint8_t> body;
  PutVarint(body, _window.size());
  body.push_back(0);  // no secondary compression
  PutVarint(body, writer.data.size());
  PutVarint(body, writer.inst.size());
  PutVarint(body, writer.addr.size());
  uint32_t sum = Adler32(1, _window.data(), _window.size());
  for (int shift = 24; shift >= 0; shift -= 8) body.push_back(uint8_t(sum >> shift));
  std::vector<uint8_t> head;
  head.push_back(uint8_t((useSource ? kVcdSource : 0) | kVcdAdler32));
  if (useSource) {
    PutVarint(head, segment);
    PutVarint(head, low);
  }
  PutVarint(head, body.size() + writer.data.size() + writer.inst.size() + writer.addr.size());
  bool ok = _delta.Write(head.data(), head.size()) && _delta.Write(body.data(), body.size()) &&
            _delta.Write(writer.data.data(), writer.data.size()) && _delta.Write(writer.inst.data(), writer.inst.size()) &&
            _delta.Write(writer.addr.data(), writer.addr.size());
  return ok || Fail("cannot write the delta");
}

}  // namespace Delta
