// A full-screen text interface on the terminal: keys decoded from the
// terminal's escape sequences, and whole frames drawn on the alternate
// screen so the user's terminal is left as it was.
#pragma once

#include <string>
#include <vector>

#include "Platform/Terminal.h"

namespace Ui {

enum class KeyCode {
  None,  // no key within the wait
  End,   // end of input
  Char,  // a printable character, in `text`
  Enter,
  Escape,
  Tab,
  BackTab,
  Backspace,
  Delete,
  Up,
  Down,
  Left,
  Right,
  PageUp,
  PageDown,
  Home,
  EndKey,
  Control,  // Ctrl + the letter in `text`
};

struct Key {
  KeyCode code = KeyCode::None;
  std::string text;
};

// Bytes in, keys out. An Escape byte is a key of its own only when nothing
// follows it at once (Flush); otherwise it starts a sequence.
class KeyDecoder {
 public:
  // A byte of input; true with `*key` when it completed one.
  bool Push(unsigned char byte, Key* key);
  // The input paused: a lone Escape becomes the Escape key.
  bool Flush(Key* key);

 private:
  bool Finish(KeyCode code, Key* key);
  std::string _pending;  // an unfinished escape sequence or UTF-8 character
};

// The number of character cells a UTF-8 text takes (one per character).
size_t DisplayWidth(const std::string& text);
// The text cut or padded with blanks to exactly `width` cells.
std::string FitWidth(const std::string& text, size_t width);
// Lines of at most `width` cells, broken at blanks where possible; line ends
// in the text ("\n", "\r\n") start new lines.
std::vector<std::string> WrapText(const std::string& text, size_t width);

class TerminalScreen {
 public:
  ~TerminalScreen() { Close(); }
  // Raw keys and the alternate screen; false when the terminal cannot.
  bool Open();
  // Back to the normal screen and the terminal's own settings.
  void Close();
  bool IsOpen() const { return _open; }

  int Columns() const { return _columns; }
  int Rows() const { return _rows; }
  // The next key, waiting at most `timeoutMilliseconds` (negative: no limit).
  Key ReadKey(int timeoutMilliseconds);
  // A whole frame: one text per row (cut to the width); the cursor shown
  // at (row, column) when `cursorRow` >= 0.
  void Draw(const std::vector<std::string>& lines, int cursorRow = -1, int cursorColumn = -1);

 private:
  Platform::RawTerminal _terminal;
  KeyDecoder _decoder;
  bool _open = false;
  int _columns = 80;
  int _rows = 24;
};

}  // namespace Ui
