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
// input, held from `base` on (absolute positions count from the first preset
// space). `head` holds the latest position per hash, `prev` the one before a
// position (indexed modulo the window, which is as far back as a match goes).
class MatchFinder {
 public:
  explicit MatchFinder(int maxChain) : _maxChain(maxChain), _head(size_t(1) << kHashBits, -1), _prev(kWindow, -1) {}

  // The text from `base` to `end`; positions before base + kWindow are
  // never read again once a later position is being matched.
  void SetText(const unsigned char* text, int64_t base, int64_t end) {
    _text = text - base;
    _end = end;
  }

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
  const unsigned char* _text = nullptr;
  int64_t _end = 0;
  int _maxChain;
  std::vector<int64_t> _head;
  std::vector<int64_t> _prev;
};

// Collects items behind their flag byte.
class ItemWriter {
 public:
  void Literal(unsigned char c) {
    Flag(true);
    _out.push_back(c);
  }
  void Copy(int distance, int length) {
    Flag(false);
    _out.push_back(static_cast<unsigned char>(distance & 0xFF));
    _out.push_back(static_cast<unsigned char>(((distance >> 4) & 0xF0) | (length - kMinMatch)));
  }
  void Raw(unsigned char c) { _out.push_back(c); }
  const std::vector<unsigned char>& Out() const { return _out; }
  // Bytes before the flag byte still being filled.
  size_t Ready() const { return _bit == 8 ? _out.size() : _flagAt; }
  void Drop(size_t n) {
    _out.erase(_out.begin(), _out.begin() + long(n));
    _flagAt -= n;
    _dropped += n;
  }
  uint64_t Total() const { return _dropped + _out.size(); }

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
  std::vector<unsigned char> _out;
  size_t _flagAt = 0;
  int _bit = 8;
  uint64_t _dropped = 0;
};

// Input a decision needs beyond the position: the longest match, and the
// positions it covers being entered into the chains (3 bytes each).
constexpr int64_t kLookahead = kMaxMatch + kMinMatch;
// Text kept beyond the window before it is moved down.
constexpr int64_t kSlack = 1 << 20;

}  // namespace

class LzssStreamEncoder::State {
 public:
  explicit State(int maxChain) : finder(maxChain), text(size_t(kPreset), ' ') {}

  void Write(const unsigned char* data, size_t size) {
    if (size == 0) return;
    for (size_t i = 0; i < size; ++i) sum += data[i];
    inputSize += size;
    Slide();
    size_t old = text.size();
    text.resize(old + size);
    memcpy(text.data() + old, data, size);
    Encode(false);
  }

  void Finish() {
    if (inputSize == 0) return;  // nothing, not even a checksum
    Encode(true);
    for (int i = 0; i < 4; ++i) items.Raw(static_cast<unsigned char>(sum >> (8 * i)));
    finished = true;
  }

  MatchFinder finder;
  ItemWriter items;
  bool finished = false;

 private:
  // Drops text the window no longer reaches.
  void Slide() {
    int64_t keep = pos - kWindow;
    if (!presetInserted || keep - base < kSlack) return;
    text.erase(text.begin(), text.begin() + long(keep - base));
    base = keep;
  }

  // Encodes while the lookahead a decision needs is there (all of it at the
  // end), making the same choices as for the whole input at once.
  void Encode(bool last) {
    int64_t end = base + int64_t(text.size());
    finder.SetText(text.data(), base, end);
    if (!last && end - pos < kLookahead) return;
    if (!presetInserted) {
      for (int64_t p = 0; p < kPreset; ++p) finder.Insert(p);
      presetInserted = true;
    }
    while (pos < end && (last || end - pos >= kLookahead)) {
      if (!haveMatch) match = finder.Find(pos);
      haveMatch = false;
      if (match.length >= kMinMatch && match.length < kMaxMatch && pos + 1 < end) {
        // Lazy step: a longer match one byte on wins over this one.
        finder.Insert(pos);
        Match next = finder.Find(pos + 1);
        if (next.length > match.length) {
          items.Literal(At(pos));
          ++pos;
          match = next;
          haveMatch = true;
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
        items.Literal(At(pos));
        finder.Insert(pos);
        ++pos;
      }
    }
  }

  unsigned char At(int64_t p) const { return text[size_t(p - base)]; }

  std::vector<unsigned char> text;
  int64_t base = 0;
  int64_t pos = kPreset;
  Match match;
  bool haveMatch = false;
  bool presetInserted = false;
  uint32_t sum = 0;
  uint64_t inputSize = 0;
};

LzssStreamEncoder::LzssStreamEncoder(int maxChain) : _s(std::make_unique<State>(maxChain)) {}
LzssStreamEncoder::~LzssStreamEncoder() = default;
void LzssStreamEncoder::Write(const void* data, size_t size) {
  _s->Write(static_cast<const unsigned char*>(data), size);
}
void LzssStreamEncoder::Finish() { _s->Finish(); }
const std::vector<unsigned char>& LzssStreamEncoder::Output() const { return _s->items.Out(); }
size_t LzssStreamEncoder::Ready() const { return _s->finished ? _s->items.Out().size() : _s->items.Ready(); }
void LzssStreamEncoder::Drop(size_t n) { _s->items.Drop(n); }
uint64_t LzssStreamEncoder::TotalOut() const { return _s->items.Total(); }

void LzssEncoder::Encode(const void* data, size_t size, std::vector<unsigned char>& out) const {
  LzssStreamEncoder encoder(_maxChain);
  encoder.Write(data, size);
  encoder.Finish();
  out.insert(out.end(), encoder.Output().begin(), encoder.Output().end());
}

}  // namespace PackageKit
