// Command registry and shared helpers of setupkit. Each command lives in its
// own file and registers itself with a static SetupkitCommand object.
#pragma once

#include <string>
#include <vector>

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

// Prints "setupkit: " + message to stderr.
void Error(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
// Reports a usage error for a command and returns kExitUsage.
int UsageError(const Command& command, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
// The arguments of a command that takes no options ("--" ends options);
// false after reporting an unknown option as a usage error.
bool PositionalOnly(const Command& command, const std::vector<std::string>& args, std::vector<std::string>* out);
// Finds a registered command by name.
const Command* FindCommand(const char* name);

}  // namespace setupkit
