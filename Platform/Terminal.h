// The interactive terminal of a full-screen text interface: raw key input
// with a timeout, the window size and unbuffered output. Only a program
// whose standard input and output are both a terminal uses it.
#pragma once

#include <string>

namespace Platform {

class RawTerminal {
 public:
  RawTerminal() = default;
  ~RawTerminal() { Leave(); }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  // Switches standard input to raw keys (no echo, no line editing, no
  // signals from keys). False when it is no terminal or cannot be switched.
  bool Enter();
  // Puts the terminal back as it was; harmless when not entered.
  void Leave();

  // One byte of input, waiting at most `timeoutMilliseconds` (negative:
  // without limit). kTimeout when none came, kEnd at the end of input.
  static constexpr int kTimeout = -1;
  static constexpr int kEnd = -2;
  int ReadByte(int timeoutMilliseconds);

  // The window's size in character cells; 80 x 24 when it cannot be told.
  void Size(int* columns, int* rows) const;

  // Writes the bytes to standard output at once.
  void Write(const std::string& bytes);

 private:
  bool _entered = false;
  alignas(8) unsigned char _saved[256] = {};  // the terminal's settings before Enter
};

}  // namespace Platform
