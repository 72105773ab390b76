// The checks of one copied file.
#include "Setup/FileCheck.h"

#include <cstring>

#include "Es/RString.h"

// Each line must end in a space and 64 hex digits, with a name of at least one character before
// them. For "a b c <64 hex>", the name is "a b c".
std::vector<CHashFile> ParseHashList(const std::string& text) {
  constexpr size_t kHex = 2 * Platform::kSha256Size;
  std::vector<CHashFile> list;
  ForEachLine(text, [&](const std::string& line) {
    // The name may hold blanks: the digest is the last word.
    if (line.size() < kHex + 2 || line[line.size() - kHex - 1] != ' ') return;
    CHashFile entry;
    entry.name = line.substr(0, line.size() - kHex - 1);
    bool ok = true;
    for (size_t i = line.size() - kHex; ok && i < line.size(); i += 2) {
      int hi = HexDigit(line[i]), lo = HexDigit(line[i + 1]);
      ok = hi >= 0 && lo >= 0;
      // A byte is appended even after a bad digit, but the loop stops there and the entry is
      // dropped.
      entry.sha256 += char(hi << 4 | lo);
    }
    if (ok) list.push_back(std::move(entry));
  });
  return list;
}

bool FileCheck::Matches() {
  // The CRC is checked first; with no listed digest, a matching CRC or having no CRC at all
  // suffices.
  if (_hasCrc && _sum.Value() != _crc) return false;
  if (_sha256.empty()) return true;
  uint8_t digest[Platform::kSha256Size];
  // A listed digest must be exactly 32 bytes, and `Final` runs only then, once per check.
  return _sha256.size() == sizeof digest && _hash.Final(digest) && memcmp(digest, _sha256.data(), sizeof digest) == 0;
}
