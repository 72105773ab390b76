// Test helper: the bytes of a bank of stored entries, laid out by hand.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline std::string MemoryBankBytes(const std::vector<std::pair<std::string, std::string>>& entries) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  std::string table, data;
  for (const auto& [name, bytes] : entries) {
    // name, method, original size, reserved, time, data size
    table += name + std::string(1, '\0') + u32(0) + u32(0) + u32(0) + u32(0) + u32(uint32_t(bytes.size()));
    data += bytes;
  }
  return table + std::string(21, '\0') + data;
}
