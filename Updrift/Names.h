// Comparing file, resource and distribution names as the patch program
// always did: ignoring the case of ASCII letters only.
#pragma once

#include <algorithm>
#include <string>

inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

inline bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}
