// Shared by the codec tests: data that changes the way game files do, the
// real xdelta3 run through the shell, and deltas laid out by hand.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "El/Delta/Vcdiff.h"
#include "TempFolder.h"

// Text of common words with numbers in it: not so repetitive that an
// encoder's match search goes quadratic.
inline std::string NumberedText(size_t n, uint32_t seed) {
  std::string s = WordText(n, seed);
  for (size_t i = 0; i < n; i += 11) {
    seed = seed * 1664525u + 1013904223u;
    s[i] = char('0' + (seed >> 24) % 10);
  }
  return s;
}

// An archive of records: text-like and binary blocks with a header each.
inline std::string GameArchive(size_t size, uint32_t seed) {
  std::string out;
  for (uint32_t i = 0; out.size() < size; ++i) {
    out += "ENTRY" + std::to_string(i) + std::string(8, char(i));
    size_t len = 500 + (seed * 7919u + i * 104729u) % 4000;
    out += (i % 3 == 0) ? RandomBytes(len, seed + i) : NumberedText(len, seed + i);
  }
  out.resize(size);
  return out;
}

// The next version of an archive: blocks moved, inserted, changed, removed.
inline std::string NextVersion(const std::string& old, uint32_t seed) {
  std::string s = old;
  size_t n = s.size();
  if (n < 64) return s + "tail";
  for (int i = 0; i < 6; ++i) {  // scattered single-byte changes
    seed = seed * 1664525u + 1013904223u;
    s[seed % n] ^= 0x5A;
  }
  std::string moved = s.substr(n / 8, n / 10);
  s.erase(n / 8, n / 10);
  s.insert(s.size() * 3 / 4, moved);
  s.insert(n / 3, RandomBytes(n / 50 + 7, seed) + NumberedText(n / 40 + 5, seed));
  s.erase(n / 2, n / 30);
  s.replace(n / 5, 100, std::string(100, '\0'));
  s += old.substr(0, n / 20);  // an old block repeated
  return s;
}

// True where the host has a shell with xdelta3 (not under Wine).
inline bool HaveXdelta3() {
  static const bool have = std::system("xdelta3 -V >/dev/null 2>&1") == 0;
  return have;
}

inline bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Fixtures need no flush to the disk (many are written per test).
inline void WriteUnsynced(const std::string& path, const std::string& bytes) {
  const Platform::FileFunctions& f = Platform::Files();
  Platform::FileHandle h = f.OpenWrite(path.c_str(), false);
  ASSERT_TRUE(Platform::IsValid(h)) << path;
  EXPECT_EQ(f.Write(h, bytes.data(), bytes.size()), int64_t(bytes.size()));
  f.Close(h);
}

inline std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

inline std::string Varint(uint64_t v) {
  std::vector<uint8_t> out;
  Delta::PutVarint(out, v);
  return Bytes(out);
}

// A delta window laid out by hand; a checksum is stored when `target` is given.
struct HandWindow {
  uint8_t indicator = 0;
  uint64_t segmentLength = 0, segmentPosition = 0;
  uint64_t targetLength = 0;
  std::string data, inst, addr;
  const std::string* target = nullptr;

  std::string Bytes() const {
    std::string body = Varint(targetLength) + std::string(1, '\0') + Varint(data.size()) + Varint(inst.size()) +
                       Varint(addr.size());
    uint8_t ind = indicator;
    if (target) {
      ind |= Delta::kVcdAdler32;
      uint32_t sum = Delta::Adler32(1, reinterpret_cast<const uint8_t*>(target->data()), target->size());
      body += std::string{char(sum >> 24), char(sum >> 16), char(sum >> 8), char(sum)};
    }
    body += data + inst + addr;
    std::string head(1, char(ind));
    if (ind & (Delta::kVcdSource | Delta::kVcdTarget)) head += Varint(segmentLength) + Varint(segmentPosition);
    return head + Varint(body.size()) + body;
  }
};

inline std::string HandHeader(uint8_t indicator = 0) { return std::string("\xD6\xC3\xC4\x00", 4) + char(indicator); }
