// The case of ASCII letters, for every layer: names of files, keys, options,
// languages and versions compare ignoring the case of A-Z only, whatever the
// locale, so that every program folds a name the same way.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace Platform {

inline char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
inline char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

inline std::string LowerAscii(std::string text) {
  for (char& c : text) c = ToLowerAscii(c);
  return text;
}
inline std::string UpperAscii(std::string text) {
  for (char& c : text) c = ToUpperAscii(c);
  return text;
}

inline bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ToLowerAscii(x) == ToLowerAscii(y); });
}
inline bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}
// Orders by the lower-cased characters as `char` compares them.
inline bool LessIgnoringCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return ToLowerAscii(x) < ToLowerAscii(y); });
}

}  // namespace Platform
