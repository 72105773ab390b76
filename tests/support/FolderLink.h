// Test helper: a link named `name` in `folder` to the folder `target`
// (relative to `folder`, with "/" separators), made by the system's own
// tool: a symbolic link on Linux and, under Wine, one of the host (which
// Wine shows as a reparse point); a junction on Windows.
#pragma once

#include <string>

#include "Platform/File.h"
#include "Platform/Process.h"
#include "Platform/System.h"

// Wine runs the host's programs too.
inline bool UnderWine() { return Platform::Separator() == '\\' && Platform::FileExists("Z:\\bin\\ln"); }

inline bool MakeFolderLink(const std::string& folder, const std::string& name, const std::string& target) {
  std::string program, commandLine;
  if (Platform::Separator() == '/') {
    program = "/bin/ln";
    commandLine = "ln -s " + Platform::QuoteArgument(target) + " " + Platform::QuoteArgument(name);
  } else if (UnderWine()) {
    program = "Z:\\bin\\ln";
    commandLine = "ln -s " + Platform::QuoteArgument(target) + " " + Platform::QuoteArgument(name);
  } else {
    program = "cmd.exe";
    commandLine = "cmd.exe /c mklink /J " + Platform::QuoteArgument(name) + " " +
                  Platform::QuoteArgument(Platform::NativePath(target.c_str()));
  }
  Platform::Process process;
  if (!process.Start(program, commandLine, folder)) return false;
  process.Wait();
  // Wine neither waits for a program of the host nor knows its exit code:
  // the link itself tells when it is there.
  const std::string link = folder + Platform::Separator() + name;
  for (int i = 0; i < 500 && !Platform::IsLink(link.c_str()); ++i) Platform::SleepMilliseconds(10);
  return Platform::IsLink(link.c_str());
}

// Removes the link, not what it leads to. Wine's RemoveDirectory would
// remove an empty target and keep the link: the host removes it there.
inline bool RemoveFolderLink(const std::string& path) {
  const std::string link = Platform::NativePath(path.c_str());
  if (!UnderWine()) return Platform::DeleteFile(link.c_str()) || Platform::Files().RemoveFolder(link.c_str());
  Platform::Process process;
  const size_t cut = link.find_last_of("\\");
  if (!process.Start("Z:\\bin\\rm", "rm " + Platform::QuoteArgument(link.substr(cut + 1)), link.substr(0, cut)))
    return false;
  process.Wait();
  for (int i = 0; i < 500 && Platform::IsLink(link.c_str()); ++i) Platform::SleepMilliseconds(10);
  return !Platform::IsLink(link.c_str());
}
