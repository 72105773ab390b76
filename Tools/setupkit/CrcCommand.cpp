// setupkit crc FILE...: the file-check CRC of each file.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "Cli.h"
#include "Es/Crc32.h"
#include "Es/PageBuffer.h"
#include "Platform/File.h"
#include "Platform/Sync.h"

namespace setupkit {
namespace {

// Blocks small enough to stay in the CPU cache between the kernel's copy and the CRC.
constexpr size_t kBlock = 256 * 1024;

// A large file is read in as many parts as there are processors (up to
// 4), each summed on a thread of its own from 0 and joined in order: the
// reading, the kernel's copy into the blocks, is most of the work.
constexpr uint64_t kPartsFrom = 32 << 20;
constexpr unsigned kMaxParts = 4;

struct Part {
  Platform::FileHandle file;
  uint64_t start;
  uint64_t size;  // the last part reads on to the end
  bool last;
  uint32_t state = 0;
  uint64_t read = 0;
  bool ok = true;

  static void Run(void* self) { static_cast<Part*>(self)->Sum(); }
  void Sum() {
    PageBuffer buffer(kBlock);
    ok = !buffer.empty();
    while (ok && (last || read < size)) {
      const size_t want = last ? buffer.size() : size_t(std::min<uint64_t>(buffer.size(), size - read));
      const int64_t n = Platform::Files().ReadAt(file, buffer.data(), want, start + read);
      if (n <= 0) {
        ok = n == 0 && last;
        break;
      }
      state = Crc32Update(state, buffer.data(), size_t(n));
      read += uint64_t(n);
    }
  }
};

// False when the parts could not be read as planned (the file changed
// size, say): the caller then reads it from the start in one go.
bool PartsCrc(Platform::FileHandle h, uint64_t size, uint32_t* state) {
  const unsigned count = std::min(Platform::ProcessorCount(), kMaxParts);
  if (count < 2 || size < kPartsFrom) return false;
  const uint64_t each = (size / count + kBlock - 1) / kBlock * kBlock;
  std::vector<Part> parts;
  for (unsigned i = 0; i < count && uint64_t(i) * each < size; ++i)
    parts.push_back({h, i * each, std::min(each, size - i * each), false});
  parts.back().last = true;
  parts.front().state = 0xFFFFFFFFu;
  std::vector<std::unique_ptr<Platform::Thread>> threads;
  for (size_t i = 1; i < parts.size(); ++i) {
    threads.push_back(std::make_unique<Platform::Thread>());
    if (!threads.back()->Start(&Part::Run, &parts[i])) parts[i].Sum();
  }
  parts[0].Sum();
  for (auto& thread : threads) thread->Join();
  uint32_t r = parts[0].state;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i].ok || (!parts[i].last && parts[i].read != parts[i].size)) return false;
    if (i > 0) r = Crc32Concat(r, parts[i].state, parts[i].read);
  }
  *state = r;
  return true;
}

// The parts of a large file on several processors; any other file, or
// one whose parts could not be read as planned, from the start in one go.
bool FileCrc(const char* path, uint32_t* crc, PageBuffer& buffer) {
  const Platform::FileFunctions& files = Platform::Files();
  Platform::FileHandle h = files.OpenRead(path);
  if (Platform::IsValid(h)) {
    Platform::FileInfo info;
    uint32_t state;
    const bool done = files.Stat(h, &info) && PartsCrc(h, info.size, &state);
    files.Close(h);
    if (done) {
      *crc = ~state;
      return true;
    }
  }
  return ReadFileCrc32(path, crc, &buffer);
}

int Run(const std::vector<std::string>& args);
const Command kCommand{
    "crc", "FILE...", "Print the CRC-32 that installs and patches check for each file.",
    "Prints one line per file: the CRC as eight upper-case hexadecimal digits, two\n"
    "blanks and the file name as given (\"-\": standard input). A file that cannot\n"
    "be read is reported on stderr with the system's reason; the others are still\n"
    "printed and the exit status is then 1.\n",
    Run};
SetupkitCommand registration(kCommand);

int Run(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  if (!PositionalOnly(kCommand, args, &files)) return kExitUsage;
  if (files.empty()) return UsageError(kCommand, "no file given");
  PageBuffer buffer(kBlock);
  int rc = kExitOk;
  for (const std::string& f : files) {
    uint32_t crc = 0;
    InputFile input;
    if (!input.Open(f)) {
      rc = kExitFailure;
      continue;
    }
    if (!FileCrc(input.Path().c_str(), &crc, buffer)) {
      FileError(f, "cannot read");
      rc = kExitFailure;
      continue;
    }
    printf("%08X  %s\n", crc, f.c_str());
  }
  return rc;
}

}  // namespace
}  // namespace setupkit
