// Names and paths as the patch program handles them: file, resource and
// distribution names compare ignoring the case of ASCII letters only;
// folders end in a separator.
#pragma once

#include <algorithm>
#include <string>

#include "Platform/File.h"

inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

inline bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// A folder ending in a separator: the kind its path already uses ("\\" in
// the programs' paths, "/" in a Linux one), so names built on it read
// alike, else the system's.
inline std::string WithSeparator(std::string folder) {
  if (folder.empty() || IsPathSeparator(folder.back())) return folder;
  folder += folder.find('\\') != std::string::npos ? '\\'
            : folder.find('/') != std::string::npos ? '/'
                                                     : Platform::Separator();
  return folder;
}
