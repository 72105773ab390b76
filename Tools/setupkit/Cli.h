// Command registry and what every command of setupkit shares: one option
// parser, messages in the form users of file tools expect, input files that
// may be pipes or standard input, and progress on a terminal. Each command
// lives in its own file and registers itself with a static SetupkitCommand.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "El/PreprocC/PreprocessorFunctions.h"
#include "Es/PrintfFormat.h"

class ParamFile;

namespace setupkit {

enum ExitCode { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

struct Command {
  const char* name;     // may contain a blank for sub-commands: "bank list"
  const char* synopsis; // the arguments, as shown in usage lines
  const char* summary;  // one line
  const char* help;     // the full text of `--help` after the usage line
  int (*run)(const std::vector<std::string>& args);
};

// Registers a command at static-initialisation time.
struct SetupkitCommand {
  explicit SetupkitCommand(const Command& command);
};

const std::vector<Command>& Commands();

// ---- messages --------------------------------------------------------------

// Prints "setupkit: " + message to stderr.
void Error(const char* format, ...) GK_PRINTF_FORMAT(1, 2);
// Prints "setupkit: warning: " + message to stderr, unless -q was given.
void Warning(const char* format, ...) GK_PRINTF_FORMAT(1, 2);
// Prints "setupkit: PATH: WHAT: REASON" with the system's reason for the
// last failed file operation ("what" may be null).
void FileError(const std::string& path, const char* what);
// Reports a usage error for a command and returns kExitUsage.
int UsageError(const Command& command, const char* format, ...) GK_PRINTF_FORMAT(2, 3);
// The text with control characters escaped (\n, \r, \t, \xHH), for one
// listing line.
std::string Escaped(const std::string& text);

// One line of a -v listing on standard output, control characters escaped.
void ListLine(const std::string& name);
// -v lists each file as it is handled; -q silences warnings.
bool Verbose();
bool Quiet();
// The engine's warnings are not shown while one of these lives (the
// command tells the matter itself).
class MuteWarnings {
 public:
  MuteWarnings();
  ~MuteWarnings();
  static bool Active();
};

// ---- options ---------------------------------------------------------------

// An option a command takes: "--prefix" with an optional short form "-p".
struct Option {
  const char* name;
  const char* shortName;  // null when there is none
  bool takesValue;
};

// The operands and the options given, in order, each under its long name.
struct Arguments {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;

  bool Has(const char* name) const;
  // The last value given, or `fallback`.
  std::string Value(const char* name, const std::string& fallback = std::string()) const;
};

// Parses the arguments of a command: its own options and those every
// command takes (-v/--verbose, -q/--quiet). "--name=value", "--name value",
// "-X value" and "-Xvalue" all give a value; "--" ends the options and "-"
// alone is an operand (standard input). Returns kExitOk or, after reporting
// the usage error, kExitUsage.
int ParseArguments(const Command& command, const std::vector<std::string>& args, const std::vector<Option>& options,
                   Arguments* out);
// The arguments of a command that takes no options of its own; false
// after reporting a usage error.
bool PositionalOnly(const Command& command, const std::vector<std::string>& args, std::vector<std::string>* out);

// The -D NAME[=VALUE] option of the commands that preprocess, and the
// symbols it defines; NAME alone means 1, as C preprocessors have it.
extern const Option kDefineOption;
class Defines {
 public:
  // False after reporting a usage error.
  bool Collect(const Command& command, const Arguments& args);
  const PreprocessorContext* Context() { return &_context; }
  PreprocessorContext& MutableContext() { return _context; }

 private:
  std::vector<std::pair<std::string, std::string>> _texts;
  std::vector<PreprocessorDefine> _list;
  PreprocessorContext _context;
};

// ---- time stamps -----------------------------------------------------------

// The time stamp every written entry carries when SOURCE_DATE_EPOCH is set
// (so the same input gives the same bytes): `*fixed` tells whether it is.
// False after reporting a value that is not a number.
bool SourceDateEpoch(uint32_t* time, bool* fixed);

// ---- input -----------------------------------------------------------------

// A file operand as the libraries read it. Standard input ("-") and pipes
// have no size to open them by: they are read to their end into a private
// temporary file first, and messages about that file name the operand.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();
  // False after reporting why the operand cannot be read.
  bool Open(const std::string& operand);
  const std::string& Path() const { return _path; }

 private:
  bool Spool(intptr_t handle, const std::string& name, const std::string& lead);
  std::string _path;
  std::string _spoolFolder;
};

// How messages name a file operand: "-" is "standard input".
std::string OperandName(const std::string& operand);
// The text with the paths of spooled inputs replaced by their operands.
std::string DisplayNames(std::string text);

// A config operand in text form (run through the preprocessor with the
// symbols of `context`, which may be null) or binary form; false after
// reporting why it cannot be loaded.
bool LoadConfig(ParamFile& file, const std::string& operand, const PreprocessorContext* context);

// ---- progress --------------------------------------------------------------

// Long work shows bytes, files, rate and time left on a terminal (standard
// error), a few times a second; nothing when the output goes elsewhere or
// with -q. Add may be called from several threads.
class Progress {
 public:
  Progress(const char* verb, uint64_t totalBytes, uint64_t totalFiles);
  ~Progress() { Done(); }
  void Add(uint64_t bytes, uint64_t files = 0);
  // Clears the progress line.
  void Done();

 private:
  void Show(uint64_t now);
  const char* _verb;
  uint64_t _totalBytes, _totalFiles;
  std::atomic<uint64_t> _bytes{0}, _files{0}, _lastShown{0};
  std::atomic<bool> _showing{false};
  uint64_t _start;
  bool _enabled;
  std::atomic<bool> _shown{false};
};

}  // namespace setupkit
