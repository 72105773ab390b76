// Setup's "setup.crc" on hostile text: every line with a blank gives one
// entry, whose name is the text before the first blank of the line (cut to
// the longest line read).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Setup/SetupTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<CCrcFile> list = ParseCrcList(text);
  size_t lines = 0, start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++lines;
    start = end + 1;
  }
  if (list.size() > lines) __builtin_trap();
  for (const CCrcFile& f : list)
    if (f.name.size() > 1023 || f.name.find_first_of(" \n") != std::string::npos) __builtin_trap();
  return 0;
}
