// The full-screen terminal interface.
#include "Ui/Terminal/TerminalScreen.h"

#include <algorithm>
#include <cctype>

namespace Ui {

namespace {

constexpr int kEscapeWait = 30;  // ms after an Escape byte before it counts as the key

// Continuation bytes of UTF-8 have the form 10xxxxxx.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes a UTF-8 character has, from its first byte.
size_t CharLength(unsigned char c) {
  // Bytes below 0xC0, both ASCII and stray continuation bytes, count as one-byte characters.
  if (c < 0xC0) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  return 4;
}

struct Sequence {
  const char* bytes;  // after the Escape byte
  KeyCode code;
};
// Each entry is compared with the whole tail after Escape. Both the "[" and the "O" forms of the
// arrow, Home and End keys are listed.
constexpr Sequence kSequences[] = {
    {"[A", KeyCode::Up},      {"[B", KeyCode::Down},      {"[C", KeyCode::Right},   {"[D", KeyCode::Left},
    {"OA", KeyCode::Up},      {"OB", KeyCode::Down},      {"OC", KeyCode::Right},   {"OD", KeyCode::Left},
    {"[H", KeyCode::Home},    {"[F", KeyCode::EndKey},    {"OH", KeyCode::Home},    {"OF", KeyCode::EndKey},
    {"[1~", KeyCode::Home},   {"[4~", KeyCode::EndKey},   {"[7~", KeyCode::Home},   {"[8~", KeyCode::EndKey},
    {"[5~", KeyCode::PageUp}, {"[6~", KeyCode::PageDown}, {"[3~", KeyCode::Delete}, {"[Z", KeyCode::BackTab},
};

}  // namespace

bool KeyDecoder::Finish(KeyCode code, Key* key) {
  key->code = code;
  // Only Char keys carry their bytes. The pending buffer is emptied so the next byte starts fresh.
  key->text = code == KeyCode::Char ? _pending : std::string();
  _pending.clear();
  return true;
}

bool KeyDecoder::Push(unsigned char byte, Key* key) {
  if (!_pending.empty() && _pending[0] == '\033') {
    _pending += char(byte);
    const std::string tail = _pending.substr(1);
    for (const Sequence& s : kSequences)
      if (tail == s.bytes) return Finish(s.code, key);
    // A sequence ends with a letter or "~"; unknown ones are dropped.
    const bool ended = tail.size() > 1 && (isalpha(byte) || byte == '~');
    // A one-byte tail other than "[" or "O" is no sequence: that byte is decoded again as its own
    // key, and the Escape itself gives no key. Tails over 8 bytes are dropped so a broken sequence
    // cannot grow without end. For "\033[15~", the "~" ends an unknown tail and all five bytes are
    // dropped.
    if (ended || (tail.size() == 1 && byte != '[' && byte != 'O') || tail.size() > 8) {
      _pending.clear();
      if (tail.size() == 1) return Push(byte, key);  // Escape, then a key of its own
    }
    return false;
  }
  if (!_pending.empty()) {  // inside a UTF-8 character
    _pending += char(byte);
    // Example: the lead byte 0xE2 needs three bytes, so the second byte returns false and the
    // third finishes the key.
    if (_pending.size() < CharLength(static_cast<unsigned char>(_pending[0]))) return false;
    return Finish(KeyCode::Char, key);
  }
  switch (byte) {
    case '\r':
    // So "\r\n" gives two Enter keys.
    case '\n': return Finish(KeyCode::Enter, key);
    case '\t': return Finish(KeyCode::Tab, key);
    case 127:
    case 8: return Finish(KeyCode::Backspace, key);
    case '\033': _pending = "\033"; return false;
    default: break;
  }
  if (byte < 32) {
    key->code = KeyCode::Control;
    // Byte 2 gives "b", as 1 gives "a". Enter, Tab and Backspace were already taken above.
    key->text = std::string(1, char('a' + byte - 1));
    return true;
  }
  _pending = std::string(1, char(byte));
  // The lead byte of a longer character waits for its continuation bytes; any other byte is a
  // one-byte Char at once.
  if (CharLength(byte) > 1 && !IsContinuation(byte)) return false;
  return Finish(KeyCode::Char, key);
}

bool KeyDecoder::Flush(Key* key) {
  // Half a sequence or half a character stays pending; only a lone Escape becomes a key.
  if (_pending != "\033") return false;
  return Finish(KeyCode::Escape, key);
}

size_t DisplayWidth(const std::string& text) {
  size_t width = 0;
  // Each character takes one cell whatever its width on screen, so "Für" is 3.
  for (char c : text) width += IsContinuation(static_cast<unsigned char>(c)) ? 0 : 1;
  return width;
}

std::string FitWidth(const std::string& text, size_t width) {
  std::string out;
  size_t cells = 0;
  for (size_t i = 0; i < text.size();) {
    // The min keeps a character cut short at the end of the text from reading past it.
    const size_t length = std::min(CharLength(static_cast<unsigned char>(text[i])), text.size() - i);
    // The check comes before the append, so at most `width` characters are copied and the rest is
    // padded; "ab" at 4 becomes "ab  ".
    if (cells == width) break;
    out.append(text, i, length);
    ++cells;
    i += length;
  }
  out.append(width - cells, ' ');
  return out;
}

std::vector<std::string> WrapText(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  // Width 0 gives no lines. An empty text gives one empty line, since start 0 passes the loop test
  // once.
  if (width == 0) return lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    while (DisplayWidth(paragraph) > width) {
      // The byte offset of the cell just past the width.
      size_t cut = 0;
      // The paragraph has more than `width` characters here, so the walk stays inside it.
      for (size_t cells = 0; cells < width; ++cells) cut += CharLength(static_cast<unsigned char>(paragraph[cut]));
      // The rfind also finds a blank at `cut` itself. For "one two three" at width 8, cut is 8,
      // and the blank at 7 gives "one two" with "three" left.
      size_t blank = paragraph.rfind(' ', cut);
      // A blank at 0 would give an empty line, so then the line is cut hard, as "abcdef" at 4
      // gives "abcd" and "ef".
      const bool atBlank = blank != std::string::npos && blank > 0;
      lines.push_back(paragraph.substr(0, atBlank ? blank : cut));
      paragraph.erase(0, atBlank ? blank + 1 : cut);
    }
    lines.push_back(paragraph);
    // A text ending in "\n" gives a last empty line, because the loop breaks only when no line end
    // was found.
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

bool TerminalScreen::Open() {
  if (_open) return true;
  if (!_terminal.Enter()) return false;
  _open = true;
  _terminal.Size(&_columns, &_rows);
  // This turns on the alternate screen, hides the cursor and clears the screen. The size is read
  // first so the first frame fits.
  _terminal.Write("\033[?1049h\033[?25l\033[2J");
  return true;
}

void TerminalScreen::Close() {
  if (!_open) return;
  // The cursor and the normal screen come back before the terminal's own settings are restored.
  _terminal.Write("\033[?25h\033[?1049l");
  _terminal.Leave();
  _open = false;
}

Key TerminalScreen::ReadKey(int timeoutMilliseconds) {
  Key key;
  for (int wait = timeoutMilliseconds;;) {
    const int byte = _terminal.ReadByte(wait);
    // Ending input still yields a pending lone Escape before End.
    if (byte == Platform::RawTerminal::kEnd) {
      if (_decoder.Flush(&key)) return key;
      key.code = KeyCode::End;
      return key;
    }
    if (byte == Platform::RawTerminal::kTimeout) {
      if (_decoder.Flush(&key)) return key;
      // Without a lone Escape a timeout gives None, and a partial sequence stays in the decoder
      // for the next call.
      return Key();
    }
    if (_decoder.Push(static_cast<unsigned char>(byte), &key)) return key;
    // Only the first byte waits the caller's time. Later bytes of a key get kEscapeWait, and the
    // loop goes on until a key is complete.
    wait = kEscapeWait;  // the rest of a sequence follows at once
  }
}

void TerminalScreen::Draw(const std::vector<std::string>& lines, int cursorRow, int cursorColumn) {
  // The size is read on every frame so a resized terminal is drawn at its new size.
  _terminal.Size(&_columns, &_rows);
  std::string frame = "\033[?25l\033[H";
  for (int row = 0; row < _rows; ++row) {
    // The last row is one cell narrower so the bottom-right cell is never written, which on many
    // terminals would scroll the screen.
    frame += FitWidth(size_t(row) < lines.size() ? lines[row] : std::string(), size_t(_columns) - (row + 1 == _rows));
    // No line end follows the last row, for the same reason.
    if (row + 1 < _rows) frame += "\r\n";
  }
  if (cursorRow >= 0)
    frame += "\033[" + std::to_string(cursorRow + 1) + ";" + std::to_string(cursorColumn + 1) + "H\033[?25h";
  _terminal.Write(frame);
}

}  // namespace Ui
