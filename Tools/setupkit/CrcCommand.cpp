// setupkit crc FILE...: the file-check CRC of each file.
#include <cstdio>
#include <vector>

#include "Cli.h"
#include "Es/Crc32.h"
#include "Es/PageBuffer.h"
#include "Platform/File.h"

namespace setupkit {
namespace {

// Blocks small enough to stay in the CPU cache between the kernel's copy and the CRC.
constexpr size_t kBlock = 256 * 1024;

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
    if (!ReadFileCrc32(input.Path().c_str(), &crc, &buffer)) {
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
