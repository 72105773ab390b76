// VCDIFF encoder: source block index, matching within the window, then the
// instructions coded with the default code table and the address cache.
#include "El/Delta/VcdiffEncoder.h"

#include <algorithm>
#include <cstring>

#include "El/Delta/Vcdiff.h"
#include <zlib.h>

namespace Delta {
namespace {

constexpr uint64_t kHashFactor = 0x100000001B3ull;  // odd, spreads every byte over the word
constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
// Source positions are indexed every kMinStep bytes (more sparsely in a
// large source) by the hash of the kMinKey bytes there (longer keys with
// longer steps, so that a hash still tells blocks apart).
constexpr size_t kMinStep = 2;
constexpr size_t kMinKey = 8;
constexpr size_t kMaxKey = 32;
// Source data is read through a cache of this many 64 KiB blocks (64 MiB);
// a source no larger is read whole.
constexpr size_t kCacheBlock = size_t(64) << 10;
constexpr size_t kCacheBlocks = 1024;
constexpr size_t kTargetKey = 4;        // bytes hashed for matches within the target
constexpr int kMaxTargetDepth = 64;     // target candidates tried per hash
constexpr size_t kMinCopy = 4;          // the shortest copy the code table has
constexpr size_t kMinGain = 1;          // bytes a copy must save over its cost to be taken
constexpr size_t kResyncSpan = 16;      // how long after a copy its neighbourhood is tried
constexpr int kResyncReach = 8;         // bytes inserted or deleted that are found again at once
constexpr size_t kGoodMatch = 512;      // a match this long ends the search at a position
constexpr size_t kLazyLimit = 256;      // longer matches are taken without looking further

// The polynomial hash sum(p[i] * kHashFactor^(n-1-i)) that rolls along the
// target; four independent chains keep the multiplier busy.
uint64_t BlockHash(const uint8_t* p, size_t n) {
  constexpr uint64_t k2 = kHashFactor * kHashFactor, k3 = k2 * kHashFactor, k4 = k3 * kHashFactor;
  uint64_t h0 = 0, h1 = 0, h2 = 0, h3 = 0;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    h0 = h0 * k4 + p[i];
    h1 = h1 * k4 + p[i + 1];
    h2 = h2 * k4 + p[i + 2];
    h3 = h3 * k4 + p[i + 3];
  }
  uint64_t h = h0 * k3 + h1 * k2 + h2 * kHashFactor + h3;
  for (; i < n; ++i) h = h * kHashFactor + p[i];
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

uint32_t TargetSlot(const uint8_t* p, int bits) {
  uint32_t key;
  memcpy(&key, p, sizeof key);
  return (key * 2654435761u) >> (32 - bits);
}

}  // namespace

struct VcdiffEncoder::Match {
  size_t start = 0;  // in the window
  size_t length = 0;
  bool fromSource = false;
  uint64_t from = 0;  // source offset, or window offset
  size_t gain = 0;    // bytes saved over adding them: length minus the copy's cost
};

struct VcdiffEncoder::Op {
  uint8_t type;
  bool fromSource;
  size_t at;      // window offset of the bytes produced
  size_t length;
  uint64_t from;  // COPY: source offset or window offset
};

// Source positions by the hash of the key that starts there, each hash
// with a chain of the earlier positions that had it, newest first. Each
// position keeps 16 more bits of its hash, so that a walk along a chain
// rarely reads source data that cannot match (in a source larger than the
// cache, every such read may load a block).
class VcdiffEncoder::SourceIndex {
 public:
  size_t step = kMinStep;
  size_t keyLength = kMinKey;
  uint64_t dropFactor = 0;  // kHashFactor^keyLength, to roll a byte out

  bool Build(ByteSource& source, const std::vector<uint8_t>& whole, uint64_t maxEntries) {
    uint64_t size = source.Size();
    step = size_t(std::max<uint64_t>(kMinStep, (size + maxEntries - 1) / maxEntries));
    keyLength = std::clamp(step, kMinKey, kMaxKey);
    dropFactor = Power(kHashFactor, keyLength);
    uint64_t entries = size < keyLength ? 0 : (size - keyLength) / step + 1;
    _bits = 8;
    while ((uint64_t(1) << _bits) < entries) ++_bits;
    _heads.assign(size_t(1) << _bits, 0);
    _chain.assign(size_t(entries), 0);
    _tags.assign(size_t(entries), 0);
    if (!whole.empty()) {
      InsertRange(whole.data(), 0, entries);
      return true;
    }
    // Read in pieces that overlap by the key, so that every key is whole.
    constexpr uint64_t kPiece = uint64_t(1) << 20;
    const uint64_t perPiece = std::max<uint64_t>(1, kPiece / step);
    std::vector<uint8_t> piece;
    for (uint64_t entry = 0; entry < entries; entry += perPiece) {
      uint64_t count = std::min(perPiece, entries - entry);
      uint64_t pos = entry * step;
      size_t n = size_t((count - 1) * step + keyLength);
      piece.resize(n);
      if (!source.ReadAt(pos, piece.data(), n)) return false;
      InsertRange(piece.data(), entry, count);
    }
    return true;
  }

  void Prefetch(uint64_t hash) const { __builtin_prefetch(&_heads[Slot(hash)]); }

  // The newest position with this hash (and next: the one before it), as
  // entry + 1; 0 at the end.
  uint32_t First(uint64_t hash) const { return _heads[Slot(hash)]; }
  uint32_t Next(uint32_t entry) const { return _chain[entry - 1]; }
  uint64_t Offset(uint32_t entry) const { return uint64_t(entry - 1) * step; }
  // False when the position's key cannot have this hash.
  bool MayMatch(uint32_t entry, uint64_t hash) const { return _tags[entry - 1] == Tag(hash); }

 private:
  size_t Slot(uint64_t hash) const { return size_t((hash * kMix) >> (64 - _bits)); }
  static uint16_t Tag(uint64_t hash) { return uint16_t(hash * kMix); }

  // `data` holds the keys of entries first .. first + count - 1. The heads
  // are far apart in a large table: each is fetched a few entries ahead.
  void InsertRange(const uint8_t* data, uint64_t first, uint64_t count) {
    constexpr size_t kAhead = 16;
    size_t slots[kAhead];
    uint16_t tags[kAhead];
    auto hashEntry = [&](uint64_t i) {
      uint64_t hash = BlockHash(data + i * step, keyLength);
      slots[i % kAhead] = Slot(hash);
      tags[i % kAhead] = Tag(hash);
      __builtin_prefetch(&_heads[slots[i % kAhead]], 1);
    };
    for (uint64_t i = 0; i < std::min<uint64_t>(count, kAhead); ++i) hashEntry(i);
    for (uint64_t i = 0; i < count; ++i) {
      uint32_t& head = _heads[slots[i % kAhead]];
      _chain[size_t(first + i)] = head;
      _tags[size_t(first + i)] = tags[i % kAhead];
      head = uint32_t(first + i + 1);
      if (i + kAhead < count) hashEntry(i + kAhead);
    }
  }

  int _bits = 8;
  std::vector<uint32_t> _heads;
  std::vector<uint32_t> _chain;
  std::vector<uint16_t> _tags;
};

VcdiffEncoder::VcdiffEncoder(ByteSource* source, ByteSource& target, ByteSink& delta, const EncoderOptions& options)
    : _source(source && source->Size() ? source : nullptr), _target(target), _delta(delta), _options(options) {
  _options.windowSize = std::clamp<uint64_t>(_options.windowSize, 1 << 10, kMaxTargetWindow);
  _options.maxIndexedBlocks = std::clamp<uint64_t>(_options.maxIndexedBlocks, 1 << 10, uint64_t(1) << 31);
  _options.chainDepth = std::clamp(_options.chainDepth, 1, 4096);
}

VcdiffEncoder::~VcdiffEncoder() = default;

bool VcdiffEncoder::Fail(const char* text) {
  if (_error.empty()) _error = text;
  return false;
}

bool VcdiffEncoder::Start() {
  if (_source) {
    if (_source->Size() <= kCacheBlock * kCacheBlocks) {
      _sourceBytes.resize(size_t(_source->Size()));
      if (!_source->ReadAt(0, _sourceBytes.data(), _sourceBytes.size())) return Fail("cannot read the source file");
    } else {
      _sourceCache = std::make_unique<BlockCache>(*_source, kCacheBlock, kCacheBlocks);
    }
    _index = std::make_unique<SourceIndex>();
    if (!_index->Build(*_source, _sourceBytes, _options.maxIndexedBlocks)) return Fail("cannot read the source file");
  }
  size_t window = size_t(std::min<uint64_t>(_options.windowSize, std::max<uint64_t>(_target.Size(), 1)));
  _targetBits = 10;
  while ((size_t(1) << _targetBits) < window && _targetBits < 24) ++_targetBits;
  _started = true;
  // With zlib sections the header names the compressor.
  const bool zlib = _options.zlibSections;
  const uint8_t header[6] = {kMagic[0], kMagic[1], kMagic[2], kMagic[3], uint8_t(zlib ? kVcdDecompress : 0),
                             kSecondaryZlib};
  return _delta.Write(header, zlib ? 6 : 5) || Fail("cannot write the delta");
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

const uint8_t* VcdiffEncoder::SourceSpan(uint64_t pos, size_t want, size_t* got) {
  if (!_sourceCache) {
    if (pos >= _sourceBytes.size()) {
      *got = 0;
      return nullptr;
    }
    *got = size_t(std::min<uint64_t>(want, _sourceBytes.size() - pos));
    return _sourceBytes.data() + pos;
  }
  return _sourceCache->Span(pos, want, got);
}

size_t VcdiffEncoder::SourceForward(uint64_t s, size_t p) {
  size_t matched = 0, want = _window.size() - p;
  while (matched < want) {
    size_t got;
    const uint8_t* span = SourceSpan(s + matched, want - matched, &got);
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
    const uint8_t* b = SourceSpan(s - back - 1, 1, &got);
    if (!b || *b != _window[p - back - 1]) break;
    ++back;
  }
  return back;
}

void VcdiffEncoder::InsertTarget(size_t p) {
  if (p + kTargetKey > _window.size()) return;
  int32_t& head = _targetTable[TargetSlot(_window.data() + p, _targetBits)];
  _targetChain[p] = head;
  head = int32_t(p);
}

// The bytes a copy takes in the delta: its instruction, its size when the
// code table has none for it, and its address in the cheapest mode the
// decoder's cache will offer (the source segment's start is not known
// yet: a source address is priced from offset 0, the dearest case).
size_t VcdiffEncoder::CopyCost(bool fromSource, uint64_t from, size_t at, size_t length) const {
  int address;
  if (fromSource) {
    address = VarintLength(from);
    for (uint64_t near : _near)
      if (near != ~uint64_t(0) && from >= near) address = std::min(address, VarintLength(from - near));
  } else {
    address = VarintLength(at - from);
  }
  return size_t(1 + address + (length > 18 ? VarintLength(length) : 0));
}

void VcdiffEncoder::ConsiderSource(Match* best, uint64_t s, size_t p, size_t literalStart) {
  size_t got;
  const uint8_t* first = SourceSpan(s, 1, &got);
  if (!first || *first != _window[p]) return;
  size_t length = SourceForward(s, p);
  if (length + (p - literalStart) < kMinCopy || length + (p - literalStart) <= best->gain) return;
  size_t back = SourceBackward(s, p, p - literalStart);
  length += back;
  if (length < kMinCopy) return;
  size_t cost = CopyCost(true, s - back, p - back, length);
  if (length < cost + kMinGain) return;
  size_t gain = length - cost;
  if (gain > best->gain) *best = {p - back, length, true, s - back, gain};
}

VcdiffEncoder::Match VcdiffEncoder::FindMatch(size_t p, size_t literalStart) {
  Match best;
  const size_t n = _window.size();
  const uint8_t* w = _window.data();
  if (_source) {
    uint64_t sourceSize = _source->Size();
    int64_t here = int64_t(_windowStart + p);
    for (int i = 0; i < _shiftCount; ++i) {
      int64_t shifted = here + _shifts[i];
      if (shifted >= 0 && uint64_t(shifted) < sourceSize) ConsiderSource(&best, uint64_t(shifted), p, literalStart);
    }
    // Just after a copy: a few bytes inserted or deleted there.
    if (_haveLastCopy && p >= _lastCopyEnd && p - _lastCopyEnd <= kResyncSpan && best.length < kGoodMatch) {
      int64_t base = int64_t(_lastSourceEnd + (p - _lastCopyEnd));
      for (int d = -kResyncReach; d <= kResyncReach; ++d) {
        int64_t s = base + d;
        if (d && s >= 0 && uint64_t(s) < sourceSize) ConsiderSource(&best, uint64_t(s), p, literalStart);
      }
    }
    size_t k = _index->keyLength;
    if (p + k <= n) {
      if (p > 0 && _hashPos + 1 == p) {
        _hash = _hash * kHashFactor + w[p + k - 1] - _index->dropFactor * w[p - 1];
      } else if (_hashPos != p) {
        _hash = BlockHash(w + p, k);
      }
      _hashPos = p;
      if (p + k < n) _index->Prefetch(_hash * kHashFactor + w[p + k] - _index->dropFactor * w[p]);
      int depth = _options.chainDepth;
      for (uint32_t e = _index->First(_hash); e && depth-- > 0 && best.length < kGoodMatch; e = _index->Next(e)) {
        if (!_index->MayMatch(e, _hash)) continue;
        uint64_t s = _index->Offset(e);
        // The copy already found, further along: no new candidate.
        if (best.length && best.fromSource && best.from + (p - best.start) == s) continue;
        ConsiderSource(&best, s, p, literalStart);
      }
    }
  }
  if (p + kTargetKey <= n && best.length < kGoodMatch) {
    int depth = std::min(_options.chainDepth, kMaxTargetDepth);
    for (int32_t c = _targetTable[TargetSlot(w + p, _targetBits)]; c >= 0 && depth-- > 0; c = _targetChain[size_t(c)]) {
      if (size_t(c) >= p || w[c] != w[p]) continue;
      size_t length = CommonPrefix(w + c, w + p, n - p);
      if (length + (p - literalStart) < kMinCopy || length + (p - literalStart) <= best.gain) continue;
      size_t back = 0;
      while (back < size_t(c) && back < p - literalStart && w[c - back - 1] == w[p - back - 1]) ++back;
      length += back;
      size_t cost = CopyCost(false, uint64_t(c - back), p - back, length);
      if (length < kMinCopy || length < cost + kMinGain) continue;
      if (length - cost > best.gain) best = {p - back, length, false, uint64_t(c) - back, length - cost};
      if (best.length >= kGoodMatch) break;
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
  _targetChain.assign(_window.size(), -1);
  _hashPos = ~size_t(0);
  _haveLastCopy = false;
  std::fill(std::begin(_near), std::end(_near), ~uint64_t(0));
  _nextNear = 0;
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
    // Lazy matching: a match one byte later may save more.
    while (m.length < kLazyLimit && p + 1 < n) {
      Match next = FindMatch(p + 1, literal);
      if (next.gain <= m.gain || next.start + next.length <= m.start + m.length) break;
      InsertTarget(p++);
      m = next;
    }
    addLiteral(m.start);
    _ops.push_back({kCopy, m.fromSource, m.start, m.length, m.from});
    size_t end = m.start + m.length;
    _near[_nextNear] = m.fromSource ? m.from : ~uint64_t(0);
    _nextNear = (_nextNear + 1) % 4;
    if (m.fromSource) {
      RememberShift(int64_t(m.from) - int64_t(_windowStart + m.start));
      _haveLastCopy = true;
      _lastCopyEnd = end;
      _lastSourceEnd = m.from + m.length;
    }
    // Short matches are indexed position by position; longer ones more
    // sparsely, though densely enough for text that repeats in pieces;
    // the long unchanged stretches of a large file hardly at all.
    size_t step = m.length < 64 ? 1 : m.length < 1024 ? 4 : 32;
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

namespace {

// The section zlib-compressed ("zlib": plain length, then the stream) when
// that is smaller; false leaves it as it is.
bool CompressSection(std::vector<uint8_t>& section) {
  if (section.size() < 32) return false;
  uLongf bound = compressBound(uLong(section.size()));
  std::vector<uint8_t> packed;
  PutVarint(packed, section.size());
  size_t head = packed.size();
  packed.resize(head + bound);
  if (compress2(packed.data() + head, &bound, section.data(), uLong(section.size()), Z_BEST_COMPRESSION) != Z_OK)
    return false;
  packed.resize(head + bound);
  if (packed.size() >= section.size()) return false;
  section.swap(packed);
  return true;
}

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

  uint8_t compressed = 0;
  if (_options.zlibSections) {
    if (CompressSection(writer.data)) compressed |= kVcdDataComp;
    if (CompressSection(writer.inst)) compressed |= kVcdInstComp;
    if (CompressSection(writer.addr)) compressed |= kVcdAddrComp;
  }
  std::vector<uint8_t> body;
  PutVarint(body, _window.size());
  body.push_back(compressed);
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
