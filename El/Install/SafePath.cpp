/*
 * Checks and compares paths by splitting them into components at either separator.
 * UnsafeRelativePath walks the components of a name from outside, counting how deep below the root
 * it goes. NormalPath rebuilds a path with "\" separators after resolving "." and "..".
 * PathIsInside compares two normalized paths by prefix, at a component boundary.
 */
#include "El/Install/SafePath.h"

#include <vector>

#include "Es/RString.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(const std::string& path) {
  return path.size() >= 2 && ToLowerAscii(path[0]) >= 'a' && ToLowerAscii(path[0]) <= 'z' && path[1] == ':';
}

std::vector<std::string> Components(const std::string& path, size_t from) {
  std::vector<std::string> parts;
  std::string part;
  // The loop runs one past the end so the last component is flushed; empty parts from repeated or
  // trailing separators are dropped.
  for (size_t i = from; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += path[i];
    }
  }
  return parts;
}

}  // namespace

bool IsDeviceName(const std::string& component) {
  // Only the part before the first dot counts, with trailing blanks trimmed, so "COM1.txt" and
  // "nul .log" are devices and "console" is not.
  std::string base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  base = LowerAscii(base);
  static const char* const kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  for (const char* d : kDevices)
    if (base == d) return true;
  return base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) && base[3] >= '0' &&
         base[3] <= '9';
}

const char* UnsafeRelativePath(const std::string& relative, bool innerClimb) {
  if (!relative.empty() && IsSeparator(relative[0])) return "the name is an absolute path";
  if (IsDriveLetter(relative)) return "the name has a drive letter";
  for (char c : relative) {
    if (c == ':') return "the name has a ':'";  // a drive or a Windows stream
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "the name has a control character";
  }
  // depth is the count of components below the root so far: "a\..\b" passes, while "a\..\..\b"
  // reaches -1 at its second ".." and is refused.
  int depth = 0;
  for (const std::string& part : Components(relative, 0)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!innerClimb || --depth < 0) return "the name has a '..' component";
      continue;
    }
    // Windows drops trailing dots and blanks: ".. " and "..." would climb too.
    if (part.find_first_not_of(". ") == std::string::npos) return "the name has a '..' component";
    if (IsDeviceName(part)) return "the name is a device name";
    ++depth;
  }
  return nullptr;
}

std::string NormalPath(const std::string& path) {
  std::string prefix;
  size_t from = 0;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    prefix = "\\\\";
    from = 2;
  } else if (!path.empty() && IsSeparator(path[0])) {
    prefix = "\\";
    from = 1;
  } else if (IsDriveLetter(path)) {
    prefix = path.substr(0, 2);
    from = 2;
    if (path.size() > 2 && IsSeparator(path[2])) {
      prefix += "\\";
      from = 3;
    }
  }
  std::vector<std::string> kept;
  for (const std::string& part : Components(path, from)) {
    if (part == ".") continue;
    // A ".." with nothing left to take back is kept, so "a\..\..\b" becomes "..\b" and "C:\..\x"
    // stays "C:\..\x".
    if (part == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string out = prefix;
  for (size_t i = 0; i < kept.size(); ++i) out += (i ? "\\" : "") + kept[i];
  return out;
}

bool PathIsInside(const std::string& path, const std::string& root) {
  const std::string p = NormalPath(path), r = NormalPath(root);
  if (r.empty() || p.size() < r.size()) return false;
  // A ".." left after normalizing means the path climbs out of its start, which no prefix test can
  // judge.
  for (const std::string& part : Components(p, 0))
    if (part == "..") return false;
  if (!StartsWithIgnoringCase(p, r)) return false;
  // "C:\Games" holds "C:\Games\X", not "C:\GamesX"; a root such as "C:\"
  // ends in its separator already.
  return p.size() == r.size() || r.back() == '\\' || p[r.size()] == '\\';
}
