// The checks of one copied file, fed the bytes as they are written: its
// CRC-32 from "setup.crc" and, when the package lists one, its SHA-256
// from "setup.sha256", in the same pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Es/Crc32.h"
#include "Platform/Crypto.h"

// One line of "setup.sha256": the name as in "setup.crc" and 32 bytes.
struct CHashFile {
  std::string name;
  std::string sha256;
};

// "name <64 hex digits>" lines, CR LF or LF ended; lines that do not read
// are skipped.
std::vector<CHashFile> ParseHashList(const std::string& text);

class FileCheck {
 public:
  // `sha256` empty: the file has no listed digest.
  FileCheck(bool hasCrc, uint32_t crc, const std::string& sha256)
      : _hasCrc(hasCrc), _crc(crc), _sha256(sha256) {}
  // Whether the bytes need to be seen at all.
  bool Wanted() const { return _hasCrc || !_sha256.empty(); }
  void Update(const void* data, size_t size) {
    if (_hasCrc) _sum.Update(data, size);
    if (!_sha256.empty()) _hash.Update(data, size);
  }
  // After the last byte: every listed value matches.
  bool Matches();

 private:
  bool _hasCrc;
  uint32_t _crc;
  std::string _sha256;
  Crc32Stream _sum;
  Platform::Sha256 _hash;
};
