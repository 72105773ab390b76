// Test helper: a fresh folder per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Platform/File.h"

#ifndef GK_TEST_BINARY
// The folder name prefix handed to MakeTempFolder; a build can define its own before including
// this header.
#define GK_TEST_BINARY "test"
#endif

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty result means no folder was made, and the assertion then ends the test before its
    // body runs.
    _dir = Platform::MakeTempFolder(GK_TEST_BINARY);
    ASSERT_FALSE(_dir.empty());
  }
  void TearDown() override { Platform::RemoveTree(_dir.c_str()); }
  std::string Path(const char* name) const { return _dir + Platform::Separator() + name; }
  void WriteFile(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(Platform::WriteFileAtomic(path.c_str(), bytes.data(), bytes.size()));
  }
  std::string ReadFile(const std::string& path) {
    std::string out;
    Platform::FileHandle h = Platform::Files().OpenRead(path.c_str());
    // A file that cannot be opened reads as this marker, so checks can compare it like any
    // content.
    if (!Platform::IsValid(h)) return "<missing>";
    char buf[65536];
    uint64_t pos = 0;
    for (;;) {
      int64_t n = Platform::Files().ReadAt(h, buf, sizeof buf, pos);
      // Reads by position until ReadAt returns zero at the end or a negative error; either way,
      // what was read so far is returned.
      if (n <= 0) break;
      out.append(buf, size_t(n));
      pos += uint64_t(n);
    }
    Platform::Files().Close(h);
    return out;
  }

  std::string _dir;
};

inline std::string RandomBytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Each byte is the top eight bits of the advanced seed, so one seed always yields the same
    // bytes.
    s[i] = char(seed >> 24);
  }
  return s;
}

// Text of common words: compressible like real data files.
inline std::string WordText(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"bank ", "entry ", "install ", "patch ", "game ", "\n", "setup ", "0123 "};
  std::string s;
  while (s.size() < n) {
    seed = seed * 1664525u + 1013904223u;
    s += kWords[(seed >> 16) % 8];
  }
  // The last word may run past n; cutting it gives exactly n bytes.
  s.resize(n);
  return s;
}
