// What the stand-ins read of their environment. A library sees the
// variables a test sets at run time only through the system's own call:
// the C runtime's copy is made when the process starts.
#pragma once

#include <cstdio>
#include <string>

extern "C" __declspec(dllimport) unsigned long __stdcall GetEnvironmentVariableA(const char* name, char* value,
                                                                                 unsigned long size);

// The variable's value; false when it is not set.
inline bool FakeEnvironment(const char* name, std::string* value) {
  char text[1024];
  const unsigned long n = GetEnvironmentVariableA(name, text, sizeof text);
  if (n == 0 || n >= sizeof text) return false;
  value->assign(text, n);
  return true;
}

// Appends a line to the file GK_FAKE_LOG, byte for byte.
inline void FakeNote(const std::string& line) {
  std::string path;
  if (!FakeEnvironment("GK_FAKE_LOG", &path)) return;
  if (FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}
