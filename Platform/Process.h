// Programs: starting them, waiting for them, and finding running ones.
//
// Command lines follow the Windows rules on every system: the first word is
// the program (quoted when it holds blanks), and the words are split as the
// Windows C runtime splits them. On Linux the program's path is mapped like
// every other path (see Machine.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

constexpr uint32_t kWaitForever = 0xffffffffu;

struct ProcessOptions {
  // The program inherits this process's inheritable handles (Linux: its
  // open descriptors); otherwise it gets only the standard ones.
  bool inheritHandles = false;
  // No console window for a console program (Windows).
  bool noWindow = true;
};

class Process {
 public:
  Process() = default;
  // Lets a running program go on; only the handle is closed.
  ~Process() { Release(); }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Starts `program` with `commandLine` (the whole line, the program's own
  // name first) in `folder` (empty: the current folder). An empty `program`
  // is the first word of the command line; an empty command line is the
  // program alone.
  bool Start(const std::string& program, const std::string& commandLine, const std::string& folder = std::string(),
             const ProcessOptions& options = ProcessOptions());
  // Waits at most `milliseconds` (kWaitForever: as long as it takes); true
  // when the program has ended.
  bool Wait(uint32_t milliseconds = kWaitForever);
  // The exit code of an ended program (Linux: 128 + the signal for a
  // program a signal ended). False while it runs.
  bool ExitCode(uint32_t* code);
  // Ends the program at once; its exit code becomes `exitCode`.
  bool Terminate(uint32_t exitCode);
  uint64_t Id() const { return _id; }
  bool Started() const { return _handle != 0; }
  // Forgets the program without ending it.
  void Release();

 private:
  uintptr_t _handle = 0;
  uint64_t _id = 0;
  bool _ended = false;
  uint32_t _exitCode = 0;
  bool _terminated = false;
  uint32_t _terminateCode = 0;
};

// The words of a command line by the Windows C runtime's rules (backslashes
// count before a quote only; "" inside quotes is a quote).
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// One word quoted by those rules, so SplitCommandLine gives it back.
std::string QuoteArgument(const std::string& word);

// Lets a program file written by this process be run (Linux: the execute
// bits; Windows has nothing to set).
bool MakeExecutable(const char* path);

// The full path of this program's executable file.
std::string ExecutablePath();

// The index of the first of `executables` that any process runs or has
// loaded as a module (a loaded file's full path beginning with the
// executable's full path, ignoring case), or -1.
int FindRunningExecutable(const std::vector<std::string>& executables);

}  // namespace Platform
