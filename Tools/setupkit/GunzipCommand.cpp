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
    "gunzip", "[-f] IN [OUT]", "Decompress a gzip file as the installer does.",
    "Reads IN (\"-\": standard input) through the installer's gzip stream:\n"
    "concatenated members are joined. OUT defaults to standard output (also \"-\");\n"
    "a file OUT is written completely or not at all. Damaged data (a bad CRC, a\n"
    "broken header or deflate stream, data cut off inside a member) is reported and\n"
    "the exit status is 1.\n"
    "  -f, --force      pass input that is not gzip through unchanged, as the\n"
    "                   installer does; without it such input is refused\n",
    Run};
SetupkitCommand registration(kCommand);

// Reads two bytes at offset 0 and compares them with the gzip magic. A file that cannot be opened,
// or is shorter than two bytes, is not gzip, so an empty input is refused unless --force is given.
bool IsGzip(const std::string& path) {
  const Platform::FileFunctions& fs = Platform::Files();
  Platform::FileHandle h = fs.OpenRead(path.c_str());
  if (!Platform::IsValid(h)) return false;
  unsigned char magic[2] = {0, 0};
  int64_t n = fs.ReadAt(h, magic, 2, 0);
  fs.Close(h);
  return n == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
}

int Run(const std::vector<std::string>& args) {
  Arguments a;
  if (int rc = ParseArguments(kCommand, args, {{"--force", "-f", false}}, &a)) return rc;
  const std::vector<std::string>& files = a.positional;
  if (files.empty() || files.size() > 2) return UsageError(kCommand, "an input file and at most one output are needed");
  InputFile input;
  // Spooling matters here because the input is opened twice, first by IsGzip and then by
  // QIFStream, and a pipe could not be read a second time.
  if (!input.Open(files[0])) return kExitFailure;
  const std::string inName = OperandName(files[0]);
  if (!a.Has("--force") && !IsGzip(input.Path())) {
    Error("%s: not in gzip format (--force passes it through unchanged)", inName.c_str());
    return kExitFailure;
  }

  auto file = std::make_unique<QIFStream>();
  file->Open(input.Path().c_str());
  if (file->Fail()) {
    FileError(inName, "cannot read");
    return kExitFailure;
  }
  // gz takes ownership of the file stream, so file must not be used after this line.
  QIGzStream gz(std::move(file));

  const Platform::FileFunctions& fs = Platform::Files();
  bool toFile = files.size() == 2 && files[1] != "-";
  const std::string outName = toFile ? files[1] : std::string("standard output");
  std::string temp;
  Platform::FileHandle out;
  if (toFile) {
    // The temporary name sits beside OUT and carries the process id, so two runs writing the same
    // OUT use different files, for example "out.bin.tmp1234".
    temp = files[1] + ".tmp" + std::to_string(Platform::CurrentProcessId());
    out = fs.OpenWrite(temp.c_str(), false);
    if (!Platform::IsValid(out)) {
      FileError(outName, "cannot create");
      return kExitFailure;
    }
  } else {
    // Flushed before writing to the raw handle, so anything still in stdio's buffer comes out
    // ahead of the data.
    fflush(stdout);
    out = Platform::StandardOutput();
  }
  // Totals of 0 because the decompressed size is not known in advance.
  Progress progress("gunzip", 0, 0);
  bool written = true;
  uint32_t writeError = 0;
  const char* data;
  // Peek exposes the next decompressed block. The loop ends when no data remains or after the
  // first failed write, so nothing more is written once a write fails.
  for (QFileSize n; written && (n = gz.Peek(data)) > 0;) {
    if (fs.Write(out, data, size_t(n)) != n) {
      written = false;
      // The code is saved right away because later calls (Consume, Close, DeleteFile) may change
      // the last error. It is restored at SetLastError so FileError reports the write's own
      // reason.
      writeError = Platform::LastError();
    }
    gz.Consume(n);
    progress.Add(uint64_t(n));
  }
  progress.Done();
  // Damage is judged only when every write succeeded, because after a write failure the stream was
  // not read to its end.
  bool damaged = written && gz.IsDamaged();
  if (toFile) {
    // A failed Close counts only when no earlier write failed, so the first reason is the one
    // kept.
    if (!fs.Close(out) && written) {
      written = false;
      writeError = Platform::LastError();
    }
    // OUT is replaced only when everything was written and the data was intact; otherwise OUT
    // keeps its old contents.
    if (written && !damaged && !Platform::ReplaceFile(temp.c_str(), files[1].c_str())) {
      written = false;
      writeError = Platform::LastError();
    }
    // Every failure path removes the temporary file, including damaged data that was written in
    // full.
    if (!written || damaged) Platform::DeleteFile(temp.c_str());
  }
  // A write failure is reported ahead of damage, and only one message is printed.
  if (!written) {
    Platform::SetLastError(writeError);
    FileError(outName, "cannot write");
    return kExitFailure;
  }
  if (damaged) {
    Error("%s: damaged gzip data", inName.c_str());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace
}  // namespace setupkit
