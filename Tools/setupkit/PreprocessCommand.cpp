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
    "preprocess", "IN [OUT] [-D NAME[=VALUE]]... [--line-markers]",
    "Run a config or string-table file through the preprocessor.",
    "Writes the preprocessed text to OUT, or to standard output. The file may use\n"
    "#include, #define (with parameters, # and ##), #undef, #ifdef, #ifndef, #else\n"
    "and #endif; comments are dropped and joined lines are joined.\n"
    "  -D NAME[=VALUE]  define NAME (with an empty body when no VALUE is given)\n"
    "  --line-markers   write #line markers where files begin and end\n"
    "OUT is written completely or not at all. A failure prints the preprocessor's\n"
    "message and exits with status 1.\n",
    Run};
SetupkitCommand registration(kCommand);

int Run(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  std::vector<std::string> names, values;
  PreprocessorContext context;
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--line-markers") {
      context.lineMarkers = true;
    } else if (options && a.compare(0, 2, "-D") == 0) {
      std::string def = a.substr(2);
      if (def.empty()) {
        if (i + 1 >= args.size()) return UsageError(kCommand, "-D needs a NAME");
        def = args[++i];
      }
      size_t eq = def.find('=');
      std::string name = def.substr(0, eq);
      if (name.empty()) return UsageError(kCommand, "-D needs a NAME");
      names.push_back(name);
      values.push_back(eq == std::string::npos ? std::string() : def.substr(eq + 1));
    } else if (options && a.size() > 1 && a[0] == '-') {
      return UsageError(kCommand, "unknown option '%s'", a.c_str());
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) return UsageError(kCommand, "no input file given");
  if (files.size() > 2) return UsageError(kCommand, "too many files");

  std::vector<PreprocessorDefine> defines;
  for (size_t i = 0; i < names.size(); ++i) defines.push_back({names[i].c_str(), values[i].c_str()});
  defines.push_back({nullptr, nullptr});
  context.defines = defines.data();

  CPreprocessorFunctions preprocessor;
  QOStrStream out;
  if (!preprocessor.Preprocess(out, files[0].c_str(), &context)) return kExitFailure;
  const char* text = out.Str();
  size_t size = size_t(out.PCount());
  if (files.size() == 2) {
    if (!Platform::WriteFileAtomic(files[1].c_str(), text, size)) {
      Error("%s: cannot write the file", files[1].c_str());
      return kExitFailure;
    }
  } else if (size > 0 && fwrite(text, 1, size, stdout) != size) {
    Error("cannot write the output");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace
}  // namespace setupkit
