// Test helper: a link named `name` in `folder` to the folder `target`
// (relative to `folder`, with "/" separators), made by the system's own
// tool: a symbolic link on Linux and, under Wine, one of the host (which
// Wine shows as a reparse point); a junction on Windows.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/File.h"
#include "Platform/Process.h"

inline bool MakeFolderLink(const std::string& folder, const std::string& name, const std::string& target) {
  std::string program, commandLine;
  if (Platform::Separator() == '/') {
    program = "/bin/ln";
    commandLine = "ln -s " + Platform::QuoteArgument(target) + " " + Platform::QuoteArgument(name);
  } else if (Platform::FileExists("Z:\\bin\\ln")) {
    program = "Z:\\bin\\ln";
    commandLine = "ln -s " + Platform::QuoteArgument(target) + " " + Platform::QuoteArgument(name);
  } else {
    program = "cmd.exe";
    commandLine = "cmd.exe /c mklink /J " + Platform::QuoteArgument(name) + " " +
                  Platform::QuoteArgument(Platform::NativePath(target.c_str()));
  }
  Platform::Process process;
  uint32_t code = 1;
  return process.Start(program, commandLine, folder) && process.Wait() && process.ExitCode(&code) && code == 0 &&
         Platform::IsLink((folder + Platform::Separator() + name).c_str());
}
