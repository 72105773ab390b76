// The LZSS codec of bank entries: a 4096-byte window preset with spaces,
// one flag byte per eight items (1 = literal, 0 = match), matches of 3 to
// 18 bytes as two bytes (distance back from the write position, length - 3),
// and a 32-bit sum of the decoded bytes at the end. Only the decoder lives
// in the engine; the encoder belongs to the toolkit.
#pragma once

#include "El/QStream/QStream.h"

class SSCompress {
 public:
  static constexpr int kWindowSize = 4096;
  // Ring bytes 0 .. kPresetSize - 1 hold spaces before decoding starts and
  // the first decoded byte goes to ring position kPresetSize.
  static constexpr int kPresetSize = 4078;
  static constexpr int kMinMatch = 3;
  static constexpr int kMaxMatch = 18;

  // Decodes exactly `size` bytes into `dst`, reading the compressed items and
  // the checksum from `in` and leaving it right after the checksum.
  // `window` is a work area of kWindowSize bytes. Reports what went wrong
  // and returns false on damaged or short input; `dst` then holds a partly
  // decoded file.
  bool Decode(char* dst, QFileSize size, QIStream& in, char* window);
  bool Decode(char* dst, QFileSize size, QIStream& in) {
    char window[kWindowSize];
    return Decode(dst, size, in, window);
  }

  // The most bytes that `compressedSize` bytes of this format can decode to
  // (a flag byte and eight matches, 17 bytes, give at most 144).
  static QFileSize MaxDecodedSize(QFileSize compressedSize) { return compressedSize * 9; }
  // What decoding reports when the input ends before the output is full:
  // for callers that know this without decoding (and allocating) at all.
  static void ReportInputTooShort();
};
