// Test helper: the test binary doubles as the program the process and
// registry tests start ("--child MODE ..."), so one file runs on both systems.
#pragma once

#include <string>
#include <vector>

#include "Platform/Process.h"

// The command line that runs this binary as a child with the given words.
inline std::string ChildCommandLine(const std::vector<std::string>& words) {
  std::string line = Platform::QuoteArgument(Platform::ExecutablePath()) + " --child";
  for (const std::string& w : words) line += " " + Platform::QuoteArgument(w);
  return line;
}

// The text the store crash test writes as value number i.
inline std::string CrashValue(int i) {
  std::string text = "value " + std::to_string(i) + ":";
  while (text.size() < 200) text += char('a' + (text.size() * 7 + size_t(i)) % 26);
  return text;
}
