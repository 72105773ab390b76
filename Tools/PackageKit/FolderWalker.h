// Collects the files under a folder for packing into banks: names by their
// path under the folder with "\" separators, sorted by name. Links to
// folders are followed only on request and dangling links are left out,
// each with a warning; names a bank cannot tell apart (they differ only in
// case) are refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace PackageKit {

struct WalkedFile {
  std::string name;  // "\" separators
  std::string path;
  int64_t mtime = 0;
  uint64_t size = 0;
};

class FolderWalker {
 public:
  // `exclude`: a file never collected (the bank being written).
  explicit FolderWalker(bool followLinks = false, const std::string& exclude = std::string());

  // Collects every file under `folder`; false with a message.
  bool Walk(const std::string& folder, std::string* error);
  // The files, sorted by name.
  std::vector<WalkedFile>& Files() { return _files; }
  // The folders below the walked one that hold no file (nor any such
  // folder) of their own, by name ("\" separators), sorted.
  const std::vector<std::string>& EmptyFolders() const { return _emptyFolders; }
  // What was left out, one message each.
  const std::vector<std::string>& Warnings() const { return _warnings; }
  // The excluded file was met (and left out).
  bool ExcludedSeen() const { return _excludedSeen; }

 private:
  bool WalkFolder(const std::string& folder, const std::string& relative, int depth, std::string* error);
  bool Add(const std::string& path, const std::string& rel, int depth, std::string* error);

  bool _followLinks;
  std::string _exclude;  // absolute, or empty
  std::vector<WalkedFile> _files;
  std::vector<std::string> _emptyFolders;
  std::vector<std::string> _warnings;
  bool _excludedSeen = false;
};

// A path from the root, with "." components and doubled separators gone,
// to tell whether two operands name the same file.
std::string AbsolutePath(const std::string& path);

// The reader ignores case: names that differ only in case would hide all
// but one file. Every such group, with the real spellings; none is fine.
std::vector<std::vector<std::string>> CaseClashes(const std::vector<WalkedFile>& files);

}  // namespace PackageKit
