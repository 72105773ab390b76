#include "Tools/PackageKit/LzssEncoder.h"

#include <cstring>

namespace PackageKit {

namespace {

constexpr int kWindow = 4096;
constexpr int kPreset = 4078;  // spaces in the window before the first byte
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 18;
constexpr int kMaxDistance = kWindow - 1;
constexpr int kHashBits = 15;

struct Match {
  int length = 0;
  int distance = 0;
};

inline uint32_t Hash3(const unsigned char* p) {
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  return (v * 2654435761u) >> (32 - kHashBits);
}

// Hash chains over the text: the window's preset spaces followed by the
// input. `head` holds the latest position per hash, `prev` the one before a
// position (indexed modulo the window, which is as far back as a match goes).
class MatchFinder {
 public:
  MatchFinder(const unsigned char* text, int64_t end, int maxChain)
      : _text(text), _end(end), _maxChain(maxChain), _head(size_t(1) << kHashBits, -1), _prev(kWindow, -1) {}

  void Insert(int64_t pos) {
    if (pos + kMinMatch > _end) return;
    uint32_t h = Hash3(_text + pos);
    _prev[size_t(pos & (kWindow - 1))] = _head[h];
    _head[h] = pos;
  }

  // Longest match for `pos` among the earlier positions (inserted before it).
  Match Find(int64_t pos) const {
    Match best;
    int64_t limit = _end - pos < kMaxMatch ? _end - pos : kMaxMatch;
    if (limit < kMinMatch) return best;
    const unsigned char* cur = _text + pos;
    int64_t cand = _head[Hash3(cur)];
    for (int chain = 0; cand >= 0 && chain < _maxChain; ++chain) {
      int64_t dist = pos - cand;
      if (dist > kMaxDistance || dist <= 0) break;
      const unsigned char* c = _text + cand;
      if (c[best.length] == cur[best.length] && c[0] == cur[0]) {
        int len = 0;
        while (len < limit && c[len] == cur[len]) ++len;
        if (len > best.length) {
          best.length = len;
          best.distance = int(dist);
          if (len == limit) break;
        }
      }
      int64_t next = _prev[size_t(cand & (kWindow - 1))];
      if (next >= cand) break;  // the slot was reused by a newer position
      cand = next;
    }
    if (best.length < kMinMatch) best = Match();
    return best;
  }

 private:
  const unsigned char* _text;
  int64_t _end;
  int _maxChain;
  std::vector<int64_t> _head;
  std::vector<int64_t> _prev;
};

// Collects items behind their flag byte.
class ItemWriter {
 public:
  explicit ItemWriter(std::vector<unsigned char>& out) : _out(out) {}
  void Literal(unsigned char c) {
    Flag(true);
    _out.push_back(c);
  }
  void Copy(int distance, int length) {
    Flag(false);
    _out.push_back(static_cast<unsigned char>(distance & 0xFF));
    _out.push_back(static_cast<unsigned char>(((distance >> 4) & 0xF0) | (length - kMinMatch)));
  }

 private:
  void Flag(bool literal) {
    if (_bit == 8) {
      _flagAt = _out.size();
      _out.push_back(0);
      _bit = 0;
    }
    if (literal) _out[_flagAt] |= static_cast<unsigned char>(1u << _bit);
    ++_bit;
  }
  std::vector<unsigned char>& _out;
  size_t _flagAt = 0;
  int _bit = 8;
};

}  // namespace

void LzssEncoder::Encode(const void* data, size_t size, std::vector<unsigned char>& out) const {
  if (size == 0) return;
  const auto* in = static_cast<const unsigned char*>(data);
  std::vector<unsigned char> text(kPreset + size);
  memset(text.data(), ' ', kPreset);
  memcpy(text.data() + kPreset, in, size);
  const int64_t end = int64_t(text.size());

  MatchFinder finder(text.data(), end, _maxChain);
  for (int64_t p = 0; p < kPreset; ++p) finder.Insert(p);

  ItemWriter items(out);
  int64_t pos = kPreset;
  Match match = finder.Find(pos);
  while (pos < end) {
    if (match.length >= kMinMatch && match.length < kMaxMatch && pos + 1 < end) {
      // Lazy step: a longer match one byte on wins over this one.
      finder.Insert(pos);
      Match next = finder.Find(pos + 1);
      if (next.length > match.length) {
        items.Literal(text[size_t(pos)]);
        ++pos;
        match = next;
        continue;
      }
      items.Copy(match.distance, match.length);
      for (int64_t i = pos + 1; i < pos + match.length; ++i) finder.Insert(i);
      pos += match.length;
    } else if (match.length >= kMinMatch) {
      items.Copy(match.distance, match.length);
      for (int64_t i = pos; i < pos + match.length; ++i) finder.Insert(i);
      pos += match.length;
    } else {
      items.Literal(text[size_t(pos)]);
      finder.Insert(pos);
      ++pos;
    }
    if (pos < end) match = finder.Find(pos);
  }

  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum += in[i];
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(sum >> (8 * i)));
}

}  // namespace PackageKit
