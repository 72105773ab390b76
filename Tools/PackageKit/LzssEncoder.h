// LZSS encoder for bank entries: emits exactly the format the engine's
// decoder (SSCompress) reads. Matches are found with hash chains over
// 3-byte prefixes in the 4096-byte window, including the spaces the window
// is preset with, and chosen with one step of lazy evaluation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace PackageKit {

class LzssEncoder {
 public:
  // `maxChain` bounds how many earlier positions are tried per byte: more
  // compresses better and runs slower.
  explicit LzssEncoder(int maxChain = 128) : _maxChain(maxChain) {}

  // Appends the compressed items of `data` and the byte-sum checksum to
  // `out`. Nothing is appended for an empty input.
  void Encode(const void* data, size_t size, std::vector<unsigned char>& out) const;

 private:
  int _maxChain;
};

// The same encoding for data that arrives in pieces, in bounded memory: it
// keeps the window and a little lookahead, and the output as far as the
// caller has not taken it. The bytes are those Encode gives for the whole.
class LzssStreamEncoder {
 public:
  explicit LzssStreamEncoder(int maxChain = 128);
  ~LzssStreamEncoder();
  void Write(const void* data, size_t size);
  // Encodes what is left and appends the checksum.
  void Finish();
  // The output not yet dropped; its first Ready() bytes are final (the last
  // flag byte may still change until its eight items are written).
  const std::vector<unsigned char>& Output() const;
  size_t Ready() const;
  void Drop(size_t n);
  // Every byte of output so far, dropped ones included.
  uint64_t TotalOut() const;

 private:
  class State;
  std::unique_ptr<State> _s;
};

}  // namespace PackageKit
