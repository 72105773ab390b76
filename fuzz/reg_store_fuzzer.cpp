// The Linux registry store's reader on hostile bytes: whatever loads must
// save (the store never holds what it cannot write back) and load again as
// the same hive, and its text must reach a fixed point.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/RegText.h"

using Platform::RegNode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const char* root = size % 2 ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
  RegNode hive;
  std::string problem;
  if (!Platform::ParseRegHive(input, root, &hive, &problem)) {
    if (problem.empty()) __builtin_trap();
    return 0;
  }
  std::string text;
  if (!Platform::FormatRegHiveChecked(hive, root, &text, &problem)) __builtin_trap();
  RegNode back;
  if (!Platform::ParseRegHive(text, root, &back, &problem) || !(back == hive)) __builtin_trap();
  if (Platform::FormatRegHive(back, root) != text) __builtin_trap();
  for (char c : text)
    if (((unsigned char)c < 0x20 && c != '\n') || c == 0x7f) __builtin_trap();
  return 0;
}
