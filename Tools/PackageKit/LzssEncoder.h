// LZSS encoder for bank entries: emits exactly the format the engine's
// decoder (SSCompress) reads. Matches are found with hash chains over
// 3-byte prefixes in the 4096-byte window, including the spaces the window
// is preset with, and chosen with one step of lazy evaluation.
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace PackageKit
