// setupkit: the game maker's toolkit. Dispatches to the registered commands.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Cli.h"
#include "El/PreprocC/Preproc.h"
#include "Es/AppFrame.h"

#ifndef SETUPKIT_VERSION
// Used when the build does not define SETUPKIT_VERSION.
#define SETUPKIT_VERSION "0.0.0"
#endif

// The references of docs/, embedded at build time.
extern const char kDoc_setup_script[];
extern const char kDoc_texts[];
extern const char kDoc_patch_description[];

namespace setupkit {

namespace {

// `name` is the word matched after "help", `text` is printed whole, and `summary` is the line
// shown in the usage list.
struct HelpTopic {
  const char* name;
  const char* text;
  const char* summary;
};
// The topics appear in the usage list in this order. RunHelp checks them before commands, so a
// topic wins over a command with the same name.
const HelpTopic kTopics[] = {
    {"script", kDoc_setup_script, "the setup script (setup.dat): every directive and option"},
    {"texts", kDoc_texts, "the texts table (Setup.csv): format, languages, keys"},
    {"description", kDoc_patch_description, "the patch description: every key and class"},
};

// "Preprocessor failed on file F - error N (source S, line L)." as
// "S:L: what N means (preprocessor error N)".
bool ExplainPreprocessorError(const std::string& text, std::string* out) {
  static const char kLead[] = "Preprocessor failed on file ";
  // `sizeof kLead - 1` leaves out the terminating NUL, giving the length of the lead text.
  if (text.compare(0, sizeof kLead - 1, kLead) != 0) return false;
  size_t at = text.rfind(" - error ");
  if (at == std::string::npos) return false;
  // 9 is the length of " - error ". If no digits follow, atoi yields 0.
  int code = atoi(text.c_str() + at + 9);
  std::string file = text.substr(sizeof kLead - 1, at - (sizeof kLead - 1));
  size_t source = text.find("(source ", at);
  size_t line = text.rfind(", line ");
  std::string where = file;
  if (source != std::string::npos && line != std::string::npos && line > source)
    where = text.substr(source + 8, line - source - 8) + ":" + std::to_string(atoi(text.c_str() + line + 7));
  *out = where + ": " + PreprocErrorText(code) + " (preprocessor error " + std::to_string(code) + ")";
  return true;
}

// The codec's own texts name an older scheme and are terse.
std::string ExplainFailure(std::string text) {
  // Internal failures carry the source position "file(line) : ".
  size_t cut = text.find(") : ");
  // The text is cut only when a '(' comes before ") : ". For example "x.cpp(42) : Checksum"
  // becomes "Checksum". With no '(' at all, find returns npos, which is past the cut, so nothing
  // is cut.
  if (cut != std::string::npos && text.find('(') < cut) text = text.substr(cut + 4);
  static const std::pair<const char*, const char*> kTexts[] = {
      {"LZW: stream read failed", "LZSS data ends before the entry is complete"},
      {"LZW overflow", "LZSS data decodes to more bytes than the entry holds"},
      {"LZW: end of stream", "LZSS data ends before its checksum"},
      {"Checksum", "LZSS checksum mismatch"},
  };
  // Only an exact match is replaced. Any other text is returned as it stands after the cut.
  for (const auto& [from, to] : kTexts)
    if (text == from) return std::string(to) + " (damaged entry)";
  return text;
}

// The engine's reports reach the user as "setupkit: ..." lines; its
// informational lines only when SETUPKIT_VERBOSE is set.
class StderrAppFrame : public AppFrameFunctions {
 public:
  void LogLine(const char* format, va_list args) override {
    // Any value of the variable counts, even an empty one.
    if (getenv("SETUPKIT_VERBOSE")) Print("setupkit: ", Format(format, args));
  }
  void ReportError(const char* format, va_list args) override {
    std::string text = Format(format, args), explained;
    Print("setupkit: ", ExplainPreprocessorError(text, &explained) ? explained : text);
  }
  // The level is ignored, so these reports read like ReportError's.
  void ReportErrorLevel(int, const char* format, va_list args) override { ReportError(format, args); }
  void ReportFailure(const char* format, va_list args) override {
    Print("setupkit: ", ExplainFailure(Format(format, args)));
  }
  void ReportWarning(const char* format, va_list args) override {
    if (!Quiet() && !MuteWarnings::Active()) Print("setupkit: warning: ", Format(format, args));
  }

 private:
  static std::string Format(const char* format, va_list args) {
    // Reports are formatted with FormatReport, then passed through DisplayNames.
    return DisplayNames(FormatReport(format, args));
  }
  static void Print(const char* lead, const std::string& text) {
    // Flushing stdout first keeps messages in order with normal output when both reach the same
    // terminal.
    fflush(stdout);
    fprintf(stderr, "%s%s\n", lead, text.c_str());
  }
};

// The groups: the first word of the commands that have more than one.
std::vector<std::string> Groups() {
  // Groups are listed in order of their first appearance. Each command whose name contains a blank
  // adds its first word, and one-word names add nothing.
  std::vector<std::string> groups;
  for (const Command& c : Commands()) {
    const char* blank = strchr(c.name, ' ');
    if (!blank) continue;
    std::string group(c.name, blank);
    if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
  }
  return groups;
}

void PrintCommands(FILE* out, const std::string& group) {
  for (const Command& c : Commands()) {
    std::string name = c.name;
    // The group name is matched together with a trailing blank, so a group "bank" does not pick up
    // "banker x". An empty group lists every command.
    if (group.empty() || name.compare(0, group.size() + 1, group + " ") == 0)
      fprintf(out, "  %-18s %s\n", c.name, c.summary);
  }
}

void PrintUsage(FILE* out) {
  fprintf(out,
          "usage: setupkit COMMAND [ARGS...]\n"
          "       setupkit COMMAND --help      (or: setupkit help COMMAND)\n"
          "       setupkit --version\n\n"
          "Every command takes -v (--verbose: list each file handled) and -q (--quiet:\n"
          "no warnings); a file operand \"-\" is standard input. Exit status: 0 success,\n"
          "1 failure, 2 usage error.\n\ncommands:\n");
  PrintCommands(out, std::string());
  fprintf(out, "\nreferences (setupkit help TOPIC):\n");
  for (const HelpTopic& t : kTopics) fprintf(out, "  %-18s %s\n", t.name, t.summary);
}

void PrintGroupHelp(const std::string& group) {
  printf("usage: setupkit %s COMMAND [ARGS...]\n\ncommands:\n", group.c_str());
  PrintCommands(stdout, group);
  printf("\nsetupkit %s COMMAND --help tells more about one.\n", group.c_str());
}

void PrintHelp(const Command& c) {
  printf("usage: setupkit %s %s\n\n%s\n", c.name, c.synopsis, c.summary);
  // A help text that is null or empty is left out.
  if (c.help && *c.help) printf("\n%s", c.help);
  printf("\n  -v, --verbose    list each file as it is handled\n  -q, --quiet      no warnings\n");
}

// The longest registered name that matches the leading words ("bank list"
// before "bank"); `words` tells how many it took.
const Command* Resolve(const std::vector<std::string>& words, size_t* taken) {
  // Each command is compared with every prefix of the words. For example, with "bank" and "bank
  // list" registered, ["bank","list","x"] gives "bank list" and a count of 2. Because the test is
  // strictly greater, a later command of the same length does not replace the first one found.
  const Command* best = nullptr;
  *taken = 0;
  for (const Command& c : Commands()) {
    std::string name;
    for (size_t w = 0; w < words.size(); ++w) {
      name += (w ? " " : "") + words[w];
      if (name == c.name && w + 1 > *taken) {
        best = &c;
        *taken = w + 1;
      }
    }
  }
  return best;
}

bool IsGroup(const std::string& word) {
  // The group list is rebuilt on every call.
  std::vector<std::string> groups = Groups();
  return std::find(groups.begin(), groups.end(), word) != groups.end();
}

// "help", "help bank", "help bank pack", "help script".
int RunHelp(const std::vector<std::string>& words) {
  if (words.empty()) {
    PrintUsage(stdout);
    return kExitOk;
  }
  for (const HelpTopic& t : kTopics) {
    if (words.size() == 1 && words[0] == t.name) {
      fputs(t.text, stdout);
      return kExitOk;
    }
  }
  size_t taken;
  // A command is shown only when it used every word, so "help bank list extra" falls through to
  // the error.
  if (const Command* c = Resolve(words, &taken); c && taken == words.size()) {
    PrintHelp(*c);
    return kExitOk;
  }
  if (words.size() == 1 && IsGroup(words[0])) {
    PrintGroupHelp(words[0]);
    return kExitOk;
  }
  // Only the first word is named in the error.
  Error("no command '%s' (see setupkit --help)", words[0].c_str());
  return kExitUsage;
}

}  // namespace
}  // namespace setupkit

int main(int argc, char** argv) {
  using namespace setupkit;
  // Never destroyed: static objects report while they are destroyed.
  StderrAppFrame& frame = *new StderrAppFrame;
  SetAppFrameFunctions(&frame);
  frame.SetMainThread();

  // The words exclude the program's own name.
  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty()) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  // --version is recognized only as the first word.
  if (words[0] == "--version" || words[0] == "-V") {
    printf("setupkit %s\n", SETUPKIT_VERSION);
    return kExitOk;
  }
  if (words[0] == "--help" || words[0] == "-h" || words[0] == "help")
    return RunHelp(std::vector<std::string>(words.begin() + 1, words.end()));

  size_t taken;
  const Command* best = Resolve(words, &taken);
  if (!best) {
    if (IsGroup(words[0])) {
      // Inside a group, --help counts only as the second word.
      bool help = words.size() > 1 && (words[1] == "--help" || words[1] == "-h");
      if (!help) {
        // "setupkit bank" alone prints no error line, only the group's commands to stderr, and
        // exits with the usage status.
        if (words.size() > 1) Error("no command '%s %s'", words[0].c_str(), words[1].c_str());
        fflush(stderr);
      }
      if (help) {
        PrintGroupHelp(words[0]);
        return kExitOk;
      }
      fprintf(stderr, "usage: setupkit %s COMMAND [ARGS...]\n\ncommands:\n", words[0].c_str());
      PrintCommands(stderr, words[0]);
      return kExitUsage;
    }
    Error("unknown command '%s' (see setupkit --help)", words[0].c_str());
    return kExitUsage;
  }
  // The command receives only the words after its name.
  std::vector<std::string> args(words.begin() + long(taken), words.end());
  // The scan stops at "--", so a --help after it is passed through to the command.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      PrintHelp(*best);
      return kExitOk;
    }
    if (a == "--") break;
  }
  fflush(stdout);
  int rc = best->run(args);
  // A failure to write stdout, seen at this final flush, becomes a failure status even when the
  // command itself succeeded.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    Error("standard output: cannot write");
    return kExitFailure;
  }
  return rc;
}
