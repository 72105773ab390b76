// setupkit gunzip IN [OUT]: decompresses a file the way the installer reads
// packaged .gz files.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Cli.h"
#include "El/QStream/QIGzStream.h"
#include "Platform/File.h"
#include "Platform/System.h"

namespace setupkit {
namespace {

int Run(const std::vector<std::string>& args);
const Command kCommand{
    "gunzip", "IN [OUT]", "Decompress a gzip file as the installer does.",
    "Reads IN through the installer's gzip stream: concatenated members are joined,\n"
    "data that is not gzip is passed through unchanged. OUT defaults to standard\n"
    "output; a file OUT is written completely or not at all. Damaged data (a bad\n"
    "CRC, a broken header or deflate stream) is reported and the exit status is 1.\n",
    Run};
SetupkitCommand registration(kCommand);

int Run(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  if (!PositionalOnly(kCommand, args, &files)) return kExitUsage;
  if (files.empty() || files.size() > 2) return UsageError(kCommand, "an input file and at most one output are needed");
  const std::string& inPath = files[0];

  auto file = std::make_unique<QIFStream>();
  file->Open(inPath.c_str());
  if (file->Fail()) {
    Error("%s: cannot read the file", inPath.c_str());
    return kExitFailure;
  }
  QIGzStream gz(std::move(file));

  const Platform::FileFunctions& fs = Platform::Files();
  std::string temp;
  Platform::FileHandle out;
  if (files.size() == 2) {
    temp = files[1] + ".tmp" + std::to_string(Platform::CurrentProcessId());
    out = fs.OpenWrite(temp.c_str(), false);
    if (!Platform::IsValid(out)) {
      Error("%s: cannot create the file", files[1].c_str());
      return kExitFailure;
    }
  } else {
    fflush(stdout);
    out = Platform::StandardOutput();
  }
  bool written = true;
  const char* data;
  for (QFileSize n; (n = gz.Peek(data)) > 0;) {
    if (written && fs.Write(out, data, size_t(n)) != n) written = false;
    gz.Consume(n);
  }
  bool damaged = gz.IsDamaged();
  if (!temp.empty()) {
    written = fs.Close(out) && written;
    if (written && !damaged) written = Platform::ReplaceFile(temp.c_str(), files[1].c_str());
    if (!written || damaged) Platform::DeleteFile(temp.c_str());
  }
  if (damaged) {
    Error("%s: damaged gzip data", inPath.c_str());
    return kExitFailure;
  }
  if (!written) {
    Error("%s: cannot write the output", files.size() == 2 ? files[1].c_str() : "standard output");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace
}  // namespace setupkit
