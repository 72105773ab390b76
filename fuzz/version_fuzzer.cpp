// The file-version parsers on arbitrary bytes: a version resource block, a
// package note's JSON text, and whole images of either kind.
#include <cstdint>
#include <string>

#include "Platform/ResourceVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Platform::ByteRange bytes{data, size};
  Platform::VersionResourceFileVersion(bytes);
  Platform::JsonTextField(std::string(reinterpret_cast<const char*>(data), size), "version");
  Platform::ImageFileVersion(bytes);
  return 0;
}
