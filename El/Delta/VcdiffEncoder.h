// Encodes the change from a source to a target as VCDIFF that xdelta3 and
// our decoder read: a chained hash index of source positions (bounded in
// size however large the source), chained matches within the target
// window, re-synchronisation after small edits, copies chosen by what they
// cost to encode, lazy matching, the address cache and an Adler-32 per
// window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "El/Delta/ByteSource.h"

namespace Delta {

struct EncoderOptions {
  // Target bytes per window: xdelta3's default; its decoder takes at most 16 MiB.
  uint64_t windowSize = uint64_t(8) << 20;
  // Most source positions indexed; larger sources are indexed more sparsely.
  uint64_t maxIndexedBlocks = uint64_t(1) << 23;
  // Candidates tried for each hash, in the source and in the target.
  int chainDepth = 64;
  // Sections compressed with zlib where that makes them smaller: a delta
  // only our decoder reads (xdelta3 refuses the unknown compressor).
  bool zlibSections = false;
};

class VcdiffEncoder {
 public:
  // `source` may be null (no source: matches within the target only).
  VcdiffEncoder(ByteSource* source, ByteSource& target, ByteSink& delta, const EncoderOptions& options = {});
  ~VcdiffEncoder();

  // Indexes the source and writes the header.
  bool Start();
  // Encodes the next window; false when all are done (Done) or on failure.
  bool EncodeWindow();
  bool Done() const { return _error.empty() && _started && _windowStart >= _target.Size() && _wroteWindow; }
  bool EncodeAll();

  uint64_t TargetDone() const { return _windowStart; }
  const std::string& ErrorText() const { return _error; }

 private:
  struct Match;
  struct Op;
  class SourceIndex;

  bool Fail(const char* text);
  Match FindMatch(size_t p, size_t literalStart);
  void ConsiderSource(Match* best, uint64_t s, size_t p, size_t literalStart);
  size_t CopyCost(bool fromSource, uint64_t from, size_t at, size_t length) const;
  const uint8_t* SourceSpan(uint64_t pos, size_t want, size_t* got);
  void ScanWindow();
  size_t SourceForward(uint64_t s, size_t p);
  size_t SourceBackward(uint64_t s, size_t p, size_t limit);
  void InsertTarget(size_t p);
  bool WriteWindow();

  ByteSource* _source;
  ByteSource& _target;
  ByteSink& _delta;
  EncoderOptions _options;
  std::unique_ptr<BlockCache> _sourceCache;
  std::vector<uint8_t> _sourceBytes;  // the whole source, when it is no larger than the cache
  std::unique_ptr<SourceIndex> _index;
  std::string _error;
  bool _started = false;
  bool _wroteWindow = false;

  uint64_t _windowStart = 0;
  std::vector<uint8_t> _window;
  std::vector<int32_t> _targetTable;  // newest window position per hash
  std::vector<int32_t> _targetChain;  // the previous position with that hash
  int _targetBits = 0;
  std::vector<Op> _ops;
  // Source offset minus target offset of the latest source matches, most
  // recent first: where the source probably continues after a small change
  // or after a block that moved.
  static constexpr int kShifts = 4;
  int64_t _shifts[kShifts] = {};
  int _shiftCount = 0;
  void RememberShift(int64_t shift);
  // Where the latest source copy ended, in the window and in the source:
  // after a small insertion, deletion or change the source goes on nearby.
  size_t _lastCopyEnd = 0;
  uint64_t _lastSourceEnd = 0;
  bool _haveLastCopy = false;
  // The copy addresses the decoder's "near" cache will hold, to price the
  // next copy (~0: a copy within the target).
  uint64_t _near[4] = {~uint64_t(0), ~uint64_t(0), ~uint64_t(0), ~uint64_t(0)};
  int _nextNear = 0;
  // Rolling hash of the block at _hashPos in the window.
  uint64_t _hash = 0;
  size_t _hashPos = ~size_t(0);
};

}  // namespace Delta
