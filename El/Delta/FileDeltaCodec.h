// Whole-file tasks on VCDIFF deltas: apply, make, describe. Outputs are
// written under a temporary name and take their final name only when
// everything succeeded; on failure nothing is left behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "El/Delta/VcdiffDecoder.h"
#include "El/Delta/VcdiffEncoder.h"

namespace Delta {

// Called now and then on long work with the bytes done of a total.
using ProgressFunction = void (*)(void* context, uint64_t done, uint64_t total);
struct Progress {
  ProgressFunction function = nullptr;
  void* context = nullptr;
  void Report(uint64_t done, uint64_t total) const {
    if (function) function(context, done, total);
  }
};

// Decodes `deltaPath` against `sourcePath` into `outputPath`. A null or
// empty source path means no source (the delta then must not need one).
// False with a message in *error on failure.
bool ApplyDelta(const char* sourcePath, const char* deltaPath, const char* outputPath, std::string* error,
                const Progress& progress = {});
// The same with the delta's bytes in memory (a patch's payload entry).
bool ApplyDelta(const char* sourcePath, const uint8_t* delta, size_t deltaSize, const char* outputPath,
                std::string* error, const Progress& progress = {});

// Encodes the change from `sourcePath` to `targetPath` into `deltaPath`.
bool MakeDelta(const char* sourcePath, const char* targetPath, const char* deltaPath, std::string* error,
               const EncoderOptions& options = {}, const Progress& progress = {});

struct DeltaInfo {
  uint64_t deltaSize = 0;
  DeltaHeader header;
  std::vector<WindowInfo> windows;
  uint64_t targetSize = 0;
  bool needsSource = false;
  uint64_t sourceBytesNeeded = 0;  // the source must be at least this long
};

// Reads the header and every window header of a delta without decoding.
bool ReadDeltaInfo(const char* deltaPath, DeltaInfo* info, std::string* error);

}  // namespace Delta
