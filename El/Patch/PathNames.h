// Names and paths as the patch program handles them: file, resource and
// distribution names compare ignoring the case of ASCII letters only;
// folders end in a separator.
#pragma once

#include <string>

#include "Platform/AsciiCase.h"
#include "Platform/File.h"

using Platform::EqualIgnoringCase;

inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// A folder ending in a separator: the kind its path already uses ("\\" in
// the programs' paths, "/" in a Linux one), so names built on it read
// alike, else the system's.
inline std::string WithMatchingSeparator(std::string folder) {
  if (folder.empty() || IsPathSeparator(folder.back())) return folder;
  folder += folder.find('\\') != std::string::npos ? '\\'
            : folder.find('/') != std::string::npos ? '/'
                                                     : Platform::Separator();
  return folder;
}
