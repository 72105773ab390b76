// setupkit: the game maker's toolkit. Dispatches to the registered commands.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Cli.h"
#include "Es/AppFrame.h"

namespace setupkit {

namespace {
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

// The engine's problems go to stderr, where the user sees them; its
// informational lines only when SETUPKIT_VERBOSE is set.
class StderrAppFrame : public AppFrameFunctions {
 public:
  void LogLine(const char* format, va_list args) override {
    if (getenv("SETUPKIT_VERBOSE")) AppFrameFunctions::LogLine(format, args);
  }

 protected:
  void Output(const char* line) override { fputs(line, stderr); }
};

void PrintUsage(FILE* out) {
  fprintf(out, "usage: setupkit COMMAND [ARGS...]\n       setupkit COMMAND --help\n\ncommands:\n");
  for (const Command& c : Commands()) fprintf(out, "  %-18s %s\n", c.name, c.summary);
}

void PrintHelp(const Command& c) {
  printf("usage: setupkit %s %s\n\n%s\n", c.name, c.synopsis, c.summary);
  if (c.help && *c.help) printf("\n%s", c.help);
}
}  // namespace

SetupkitCommand::SetupkitCommand(const Command& command) { Registry().push_back(command); }
const std::vector<Command>& Commands() { return Registry(); }

const Command* FindCommand(const char* name) {
  for (const Command& c : Commands())
    if (strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

void Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fputs("setupkit: ", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
}

int UsageError(const Command& command, const char* format, ...) {
  va_list args;
  va_start(args, format);
  fprintf(stderr, "setupkit %s: ", command.name);
  vfprintf(stderr, format, args);
  fprintf(stderr, "\nusage: setupkit %s %s\n", command.name, command.synopsis);
  va_end(args);
  return kExitUsage;
}

bool PositionalOnly(const Command& command, const std::vector<std::string>& args, std::vector<std::string>* out) {
  bool options = true;
  for (const std::string& a : args) {
    if (options && a == "--") {
      options = false;
    } else if (options && a.size() > 1 && a[0] == '-') {
      UsageError(command, "unknown option '%s'", a.c_str());
      return false;
    } else {
      out->push_back(a);
    }
  }
  return true;
}

}  // namespace setupkit

int main(int argc, char** argv) {
  using namespace setupkit;
  // Never destroyed: static objects report while they are destroyed.
  StderrAppFrame& frame = *new StderrAppFrame;
  SetAppFrameFunctions(&frame);
  frame.SetMainThread();

  if (argc < 2) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h") || !strcmp(argv[1], "help")) {
    PrintUsage(stdout);
    return kExitOk;
  }
  // The longest registered name that matches the leading words wins
  // ("bank list" before "bank").
  const Command* best = nullptr;
  int bestWords = 0;
  for (const Command& c : Commands()) {
    std::string name;
    for (int w = 1; w < argc; ++w) {
      name += (w > 1 ? " " : "");
      name += argv[w];
      if (name == c.name && w > bestWords) {
        best = &c;
        bestWords = w;
      }
    }
  }
  if (!best) {
    Error("unknown command '%s' (see setupkit --help)", argv[1]);
    return kExitUsage;
  }
  std::vector<std::string> args(argv + 1 + bestWords, argv + argc);
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      PrintHelp(*best);
      return kExitOk;
    }
    if (a == "--") break;
  }
  fflush(stdout);
  int rc = best->run(args);
  if (fflush(stdout) != 0 || ferror(stdout)) {
    Error("cannot write the output");
    return kExitFailure;
  }
  return rc;
}
