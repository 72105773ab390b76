// The layout of a rewritten program as a list of pieces (bytes held in
// memory, ranges of the original image, whole files, zero padding), written
// to a temporary file in the target's folder that replaces the target only
// when everything was written.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Platform/File.h"
#include "Platform/ResourceName.h"

namespace PackageKit {

class ResourceOutput {
 public:
  void Bytes(std::vector<unsigned char> bytes);
  void Range(Platform::ByteRange range);  // must outlive Write
  void File(const std::string& path, uint64_t size);
  void Zeros(uint64_t count);
  // `size` bytes produced by `write`, called with the file and the start.
  using Producer = std::function<bool(Platform::FileHandle h, uint64_t start, std::string* error)>;
  void Custom(uint64_t size, Producer write);
  // Pads with zeros to a multiple of `alignment`.
  void AlignTo(uint64_t alignment);
  // Moves the pieces of `other` behind these.
  void Append(ResourceOutput&& other);
  uint64_t Size() const { return _size; }

  // `permissionsOf`: the program whose permissions the output gets.
  bool Write(const std::string& target, const std::string& permissionsOf, std::string* error) const;

 private:
  struct Piece {
    std::vector<unsigned char> bytes;
    Platform::ByteRange range;
    std::string path;
    uint64_t size = 0;
    enum Kind { kBytes, kRange, kFile, kZeros, kCustom } kind = kZeros;
    Producer producer;
  };
  Piece& Add(Piece::Kind kind, uint64_t size);
  bool WritePiece(Platform::FileHandle h, uint64_t start, const Piece& piece, std::string* error) const;

  std::vector<Piece> _pieces;
  uint64_t _size = 0;
};

inline uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return alignment ? (value + alignment - 1) / alignment * alignment : value;
}

}  // namespace PackageKit
