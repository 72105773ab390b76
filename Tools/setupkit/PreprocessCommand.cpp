// setupkit preprocess IN [OUT] [-D NAME[=VALUE]]... [--line-markers]
#include <cstdio>
#include <string>
#include <vector>

#include "Cli.h"
#include "El/PreprocC/CPreprocessorFunctions.h"
#include "El/QStream/QStream.h"
#include "Platform/File.h"

namespace setupkit {
namespace {

int Run(const std::vector<std::string>& args);
const Command kCommand{
    "preprocess", "[-D NAME[=VALUE]]... [--line-markers] IN [OUT]",
    "Run a config or string-table file through the preprocessor.",
    "Writes the preprocessed text to OUT, or to standard output. IN \"-\" is\n"
    "standard input. The file may use #include, #define (with parameters, # and\n"
    "##), #undef, #ifdef, #ifndef, #else and #endif; comments are dropped and\n"
    "joined lines are joined.\n"
    "  -D NAME[=VALUE]  define NAME (as 1 when no VALUE is given)\n"
    "  --line-markers   write #line markers where files begin and end\n"
    "OUT is written completely or not at all. A failure prints the preprocessor's\n"
    "message and exits with status 1.\n",
    Run};
SetupkitCommand registration(kCommand);

int Run(const std::vector<std::string>& args) {
  Arguments a;
  // Takes the shared -D option and the --line-markers flag, which has no value.
  if (int rc = ParseArguments(kCommand, args, {kDefineOption, {"--line-markers", nullptr, false}}, &a)) return rc;
  const std::vector<std::string>& files = a.positional;
  if (files.empty()) return UsageError(kCommand, "no input file given");
  // At most IN and OUT are accepted.
  if (files.size() > 2) return UsageError(kCommand, "too many files");
  Defines defines;
  // Defines.Collect gathers the -D definitions into the preprocessor context. A bad definition is
  // a usage error.
  if (!defines.Collect(kCommand, a)) return kExitUsage;
  defines.MutableContext().lineMarkers = a.Has("--line-markers");
  InputFile input;
  // The "-" operand for standard input is resolved here. The preprocessor then reads input.Path().
  if (!input.Open(files[0])) return kExitFailure;

  CPreprocessorFunctions preprocessor;
  QOStrStream out;
  // Preprocesses into memory, so a failure leaves OUT untouched. The preprocessor's own message is
  // the only report.
  if (!preprocessor.Preprocess(out, input.Path().c_str(), defines.Context())) return kExitFailure;
  const char* text = out.Str();
  size_t size = size_t(out.PCount());
  // An OUT of "-" writes to standard output, the same as giving no OUT.
  if (files.size() == 2 && files[1] != "-") {
    if (!Platform::WriteFileAtomic(files[1].c_str(), text, size)) {
      FileError(files[1], "cannot write");
      return kExitFailure;
    }
  } else if (size > 0 && fwrite(text, 1, size, stdout) != size) {
    Error("standard output: cannot write");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace
}  // namespace setupkit
