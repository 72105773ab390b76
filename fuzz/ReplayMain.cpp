// The driver of a fuzz target outside libFuzzer: runs every file named on
// the command line, or every file in a named folder, through the target
// once. The native test build runs each target this way over its seed
// corpus, so the corpora stay working inputs and their checks run every time.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/File.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes) {
  Platform::FileInfo info;
  if (!Platform::GetFileInfo(path.c_str(), &info)) return false;
  bytes.resize(size_t(info.size));
  Platform::FileHandle h = Platform::Files().OpenRead(path.c_str());
  if (!Platform::IsValid(h)) return false;
  int64_t n = bytes.empty() ? 0 : Platform::Files().ReadAt(h, bytes.data(), bytes.size(), 0);
  Platform::Files().Close(h);
  return n == int64_t(bytes.size());
}

// Files of a folder and its subfolders, in name order.
void Collect(const std::string& path, std::vector<std::string>& files) {
  if (!Platform::FolderExists(path.c_str())) {
    files.push_back(path);
    return;
  }
  std::vector<std::string> names;
  Platform::ListFolder(path.c_str(), &names);
  for (const std::string& name : names) Collect(path + Platform::Separator() + name, files);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) Collect(argv[i], files);
  if (files.empty()) {
    std::fprintf(stderr, "usage: %s FILE|FOLDER...: no inputs found\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> bytes;
  for (const std::string& file : files) {
    if (!ReadWhole(file, bytes)) {
      std::fprintf(stderr, "%s: cannot read\n", file.c_str());
      return 1;
    }
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::printf("%zu inputs replayed\n", files.size());
  return 0;
}
