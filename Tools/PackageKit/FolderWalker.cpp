/*
 * Collects files under a folder recursively. Walk checks the root. WalkFolder lists each folder
 * and passes every entry to Add, which either recurses into a folder or records a file under its
 * backslash-joined relative name. Files, empty folders and warnings accumulate in the walker, and
 * the first error stops the walk. Sorting happens only after the whole walk succeeds. AbsolutePath
 * normalises paths so the excluded file is recognised however it was named.
 */
#include "Tools/PackageKit/FolderWalker.h"

#include <algorithm>

#include "Es/RString.h"
#include "Platform/File.h"

namespace PackageKit {

// A path counts as absolute if it starts with the separator or has ':' as its second character;
// others get the current folder in front. The path is then split at separators, dropping empty and
// "." parts while keeping "..". For example, "a//./b" in /home becomes "/home/a/b". The leading
// separator is restored only when the path began with one.
std::string AbsolutePath(const std::string& path) {
  std::string p = Platform::NativePath(path.c_str());
  const char sep = Platform::Separator();
  bool absolute = (!p.empty() && p[0] == sep) || (p.size() > 1 && p[1] == ':');
  if (!absolute) p = Platform::CurrentFolder() + sep + p;
  std::string out;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(sep, start);
    if (end == std::string::npos) end = p.size();
    std::string part = p.substr(start, end - start);
    if (!part.empty() && part != ".") out += (out.empty() && p[0] != sep ? "" : std::string(1, sep)) + part;
    start = end + 1;
  }
  return out;
}

FolderWalker::FolderWalker(bool followLinks, const std::string& exclude)
    : _followLinks(followLinks), _exclude(exclude.empty() ? exclude : AbsolutePath(exclude)) {}

bool FolderWalker::Walk(const std::string& folder, std::string* error) {
  Platform::FileInfo info;
  if (!Platform::GetFileInfo(folder.c_str(), &info)) {
    *error = folder + ": " + Platform::LastErrorText();
    return false;
  }
  if (!info.isFolder) {
    *error = folder + ": Not a directory";
    return false;
  }
  if (!WalkFolder(folder, "", 0, error)) return false;
  // Sorting once at the end makes the order independent of the platform's listing order.
  std::sort(_files.begin(), _files.end(), [](const WalkedFile& x, const WalkedFile& y) { return x.name < y.name; });
  std::sort(_emptyFolders.begin(), _emptyFolders.end());
  return true;
}

bool FolderWalker::WalkFolder(const std::string& folder, const std::string& relative, int depth, std::string* error) {
  std::vector<std::string> names;
  if (!Platform::ListFolder(folder.c_str(), &names)) {
    *error = folder + ": cannot list the folder: " + Platform::LastErrorText();
    return false;
  }
  // Comparing against this count later tells whether the folder added anything, either files or
  // empty subfolders below it.
  const size_t before = _files.size() + _emptyFolders.size();
  for (const std::string& n : names) {
    // Bank names use backslash as their separator, so a backslash inside a name would read as a
    // folder boundary.
    if (n.find('\\') != std::string::npos) {
      *error = folder + Platform::Separator() + n + ": a name with '\\' cannot go into a bank";
      return false;
    }
    if (!Add(folder + Platform::Separator() + n, relative.empty() ? n : relative + "\\" + n, depth, error))
      return false;
  }
  // The deepest empty folder is enough: making it makes those above it.
  if (!relative.empty() && _files.size() + _emptyFolders.size() == before) _emptyFolders.push_back(relative);
  return true;
}

bool FolderWalker::Add(const std::string& path, const std::string& rel, int depth, std::string* error) {
  Platform::FileInfo info;
  if (!Platform::GetFileInfo(path.c_str(), &info)) {
    // A listed name that cannot be found is treated as a dangling link and only warned about. Any
    // other failure stops the walk.
    uint32_t code = Platform::LastError();
    if (code == Platform::ErrFileNotFound || code == Platform::ErrPathNotFound) {
      // Listed but not there: a link whose target is missing.
      _warnings.push_back(path + ": a dangling link, not packed");
      return true;
    }
    *error = path + ": cannot read: " + Platform::ErrorText(code);
    return false;
  }
  if (info.isFolder) {
    if (info.isLink && !_followLinks) {
      _warnings.push_back(path + ": a link to a folder, not followed (-L follows links)");
      return true;
    }
    // Depth caps recursion at 64 levels; with links followed, a loop would otherwise recurse
    // without end.
    if (depth >= 64) {
      *error = path + ": folders nest too deeply (a link loop?)";
      return false;
    }
    return WalkFolder(path, rel, depth + 1, error);
  }
  // Each file path is made absolute here so it compares against the exclude path, which the
  // constructor normalised the same way.
  if (!_exclude.empty() && AbsolutePath(path) == _exclude) {
    _excludedSeen = true;
    return true;
  }
  _files.push_back({rel, path, info.mtime, info.size});
  return true;
}

// Pairs each name with its ASCII lower-case form and sorts, so names equal apart from case end up
// adjacent. Each run longer than one becomes a group. For example, "A.txt", "a.TXT" and "b" give
// one group: A.txt, a.TXT.
std::vector<std::vector<std::string>> CaseClashes(const std::vector<WalkedFile>& files) {
  std::vector<std::pair<std::string, std::string>> lower;  // lower-case, real
  for (const WalkedFile& f : files) {
    lower.push_back({LowerAscii(f.name), f.name});
  }
  std::sort(lower.begin(), lower.end());
  std::vector<std::vector<std::string>> groups;
  for (size_t i = 0; i < lower.size();) {
    size_t j = i + 1;
    while (j < lower.size() && lower[j].first == lower[i].first) ++j;
    if (j - i > 1) {
      groups.emplace_back();
      for (size_t k = i; k < j; ++k) groups.back().push_back(lower[k].second);
    }
    i = j;
  }
  return groups;
}

}  // namespace PackageKit
