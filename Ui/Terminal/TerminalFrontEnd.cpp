// The terminal front end.
#include "Ui/Terminal/TerminalFrontEnd.h"
#include "Ui/FrontEnd.h"

#include <cctype>

#include "Platform/AsciiCase.h"
#include "Platform/System.h"

namespace Ui {

namespace {
// Windows-style line ends of the messages become plain ones.
std::string PlainLines(const std::string& text) {
  // Every carriage return is dropped, not only those before a line feed, so "a\r\nb\r" becomes
  // "a\nb".
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// The first character of a word (all of its UTF-8 bytes), in lower case:
// the letter that answers for it.
std::string FirstLetter(const std::string& word) {
  // An empty word gives an empty letter. Otherwise the lead byte and any continuation bytes
  // (10xxxxxx) after it are kept, so "Ja" gives "j" and a word starting with a two-byte character
  // keeps both bytes.
  size_t end = word.empty() ? 0 : 1;
  while (end < word.size() && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80) ++end;
  return Platform::LowerAscii(word.substr(0, end));
}

// "yes" as "[y]es".
std::string Marked(const std::string& word) {
  const std::string first = FirstLetter(word);
  // The whole word is lowered too, so "Nein" is shown as "[n]ein". The rest is cut after the
  // letter's byte count, not after one byte.
  return "[" + first + "]" + Platform::LowerAscii(word).substr(first.size());
}
}  // namespace

TerminalFrontEnd::Streams TerminalFrontEnd::StandardStreams() {
  // Both terminal flags are taken once here. They decide whether prompts wait for Enter and
  // whether the progress is redrawn in place.
  return {stdin, stdout, stderr, Platform::IsTerminal(Platform::StandardStream::Input),
          Platform::IsTerminal(Platform::StandardStream::Output)};
}

bool TerminalFrontEnd::Create(bool visible) {
  // Creating never fails. A hidden window keeps what it is given until Show.
  if (visible) Show();
  return true;
}

// A hidden window's title and log appear when it is shown.
void TerminalFrontEnd::Show() {
  Platform::MutexLock lock(_lock);
  // Only the first Show prints the stored title, log and status; later calls do nothing.
  // WriteLines and the progress-line helpers expect _lock to be held, as it is here.
  if (_visible) return;
  _visible = true;
  if (!_title.empty()) WriteLines(_title + "\n");
  WriteLines(_log);
  if (!_status.empty()) WriteLines(_status + "\n");
}

void TerminalFrontEnd::SetTitle(const char* text) {
  Platform::MutexLock lock(_lock);
  _title = PlainLines(text);
  if (_visible) WriteLines(_title + "\n");
}

void TerminalFrontEnd::SetStatus(const char* text) {
  Platform::MutexLock lock(_lock);
  _status = PlainLines(text);
  if (_visible && !_status.empty()) WriteLines(_status + "\n");
}

void TerminalFrontEnd::SetLog(const std::string& text, const std::string& added) {
  Platform::MutexLock lock(_lock);
  // The whole log is kept for a later Show, but only `added` is printed, so a visible window never
  // repeats older lines.
  _log = PlainLines(text);
  if (_visible) WriteLines(PlainLines(added));
}

void TerminalFrontEnd::SetProgress(int percent, const char* text) {
  Platform::MutexLock lock(_lock);
  // The percent is not used; only a change of text counts, so setting "50 %" twice prints it once.
  // A text set while hidden is kept, and it is drawn later only on a terminal.
  if (_progress == text) return;
  _progress = text;
  if (!_visible) return;
  if (_s.outputIsTerminal) {
    DrawProgressLine();
  } else {
    // Without a terminal each change is a line of its own, since a carriage return would redraw
    // nothing.
    fprintf(_s.out, "%s\n", text);
    fflush(_s.out);
  }
}

bool TerminalFrontEnd::IsOpen() {
  Platform::MutexLock lock(_lock);
  return _open;
}

void TerminalFrontEnd::RunUntilClosed() {
  {
    Platform::MutexLock lock(_lock);
    // The prompt is printed under the lock, but the read below runs without it, so a worker can
    // keep writing while the user is waited for.
    ClearProgressLine();
    if (_s.inputIsTerminal) fprintf(_s.err, "%s\n", _words.pressEnterToClose.c_str());
    fflush(_s.err);
  }
  std::string answer;
  // The line is read even when the input is no terminal, so a script's next line or the end of
  // input closes the window.
  ReadAnswer(&answer);
  Platform::MutexLock lock(_lock);
  _open = false;
}

void TerminalFrontEnd::ShowMessage(const char* title, const char* text, MessageIcon icon) {
  {
    Platform::MutexLock lock(_lock);
    ClearProgressLine();
    // The progress line is cleared first and drawn again once the message has been answered.
    fprintf(_s.err, "%s\n%s\n", title, PlainLines(text).c_str());
    if (_s.inputIsTerminal) fprintf(_s.err, "%s\n", _words.pressEnterToContinue.c_str());
    fflush(_s.err);
  }
  if (_s.inputIsTerminal) {
    std::string answer;
    ReadAnswer(&answer);
  }
  Platform::MutexLock lock(_lock);
  DrawProgressLine();
}

bool TerminalFrontEnd::AskYesNo(const char* title, const char* text) {
  std::string question =
      std::string(title) + "\n" + PlainLines(text) + "\n" + Marked(_words.yes) + " / " + Marked(_words.no) + ": ";
  // The -2 makes an empty line ask again instead of choosing. Only index 0 is Yes, so No and -1
  // (end of input) both give false.
  return Ask(question, {Platform::LowerAscii(_words.yes), Platform::LowerAscii(_words.no)}, -2, {"yes", "no"}) == 0;
}

AbortRetryIgnore TerminalFrontEnd::AskAbortRetryIgnore(const char* title, const char* text, bool retryDefault) {
  std::string question = std::string(title) + "\n" + PlainLines(text) + "\n[a]bort / [r]etry / [i]gnore (Enter: " +
                         (retryDefault ? "retry" : "abort") + "): ";
  int answer = Ask(question, {"abort", "retry", "ignore"}, retryDefault ? 1 : 0);
  // The end of input (-1) is Abort even when Retry is the default. The other indexes map straight
  // to the enum values 0, 1 and 2.
  return answer < 0 ? AbortRetryIgnore::Abort : AbortRetryIgnore(answer);
}

int TerminalFrontEnd::ChooseFromList(const char* title, const char* prompt, const std::vector<std::string>& lines) {
  std::string question = std::string(title) + "\n" + PlainLines(prompt) + "\n";
  std::vector<std::string> choices;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Choices are shown numbered from 1, and the number n sits at index n - 1 of `choices`, which
    // is the index returned.
    choices.push_back(std::to_string(i + 1));
    question += "  " + choices.back() + ") " + lines[i] + "\n";
  }
  std::vector<std::string> english = choices;
  choices.push_back(Platform::LowerAscii(_words.cancel));
  english.push_back("cancel");
  question += _words.numberOr + " " + Marked(_words.cancel) + " (Enter: 1): ";
  int answer = Ask(question, choices, lines.empty() ? -1 : 0, english);
  // Cancel sits at index lines.size(), so with two lines "c" gives 2 and then -1. An empty line
  // gives 0, or -1 when there are no lines.
  return answer < 0 || answer >= int(lines.size()) ? -1 : answer;
}

bool TerminalFrontEnd::AskText(const char* title, const char* prompt, std::string* text) {
  {
    Platform::MutexLock lock(_lock);
    ClearProgressLine();
    // The current value is shown as what Enter keeps.
    fprintf(_s.err, "%s\n%s\n(Enter: %s): ", title, PlainLines(prompt).c_str(), text->c_str());
    fflush(_s.err);
  }
  std::string answer;
  if (!ReadAnswer(&answer)) return false;
  // An empty line keeps `*text` and still returns true; only the end of input returns false.
  if (!answer.empty()) *text = answer;
  return true;
}

int TerminalFrontEnd::Ask(const std::string& question, const std::vector<std::string>& choices, int empty,
                          const std::vector<std::string>& english) {
  for (;;) {
    {
      Platform::MutexLock lock(_lock);
      ClearProgressLine();
      fputs(question.c_str(), _s.err);
      fflush(_s.err);
    }
    std::string answer;
    // The lock is not held while waiting, as in RunUntilClosed.
    if (!ReadAnswer(&answer)) return -1;
    answer = Platform::LowerAscii(answer);
    // Both lists are searched with the same index, the program's words first, and English entries
    // past choices.size() are ignored. With German Yes/No, "n" matches "nein" at 1 and "y" matches
    // "yes" at 0; the first match in that order wins.
    if (answer.empty() && empty != -2) return empty;
    for (const std::vector<std::string>* list : {&choices, &english})
      for (size_t i = 0; i < list->size() && i < choices.size(); ++i) {
        const std::string& c = (*list)[i];
        if (c.empty()) continue;
        // Numbered choices match only in full; words also match by their first letter.
        bool numeric = isdigit(static_cast<unsigned char>(c[0]));
        if (answer == c || (!numeric && answer == FirstLetter(c))) return int(i);
      }
  }
}

bool TerminalFrontEnd::ReadAnswer(std::string* answer) {
  answer->clear();
  int c;
  while ((c = fgetc(_s.in)) != EOF && c != '\n') *answer += char(c);
  while (!answer->empty() && (answer->back() == '\r' || answer->back() == ' ')) answer->pop_back();
  while (!answer->empty() && answer->front() == ' ') answer->erase(0, 1);
  // Text before the end of input without a line end still counts, so a last line "no" is read.
  // False comes only when nothing at all was read.
  return c != EOF || !answer->empty();
}

void TerminalFrontEnd::WriteLines(const std::string& text) {
  if (text.empty()) return;
  ClearProgressLine();
  fputs(text.c_str(), _s.out);
  // A missing final line end is added so the progress line drawn afterwards starts on a fresh
  // line.
  if (text.back() != '\n') fputc('\n', _s.out);
  DrawProgressLine();
  fflush(_s.out);
}

void TerminalFrontEnd::ClearProgressLine() {
  if (!_progressShown) return;
  // A carriage return goes back to column 0, then the line is erased to its end, leaving the
  // cursor where the next text goes.
  fputs("\r\033[K", _s.out);
  fflush(_s.out);
  _progressShown = false;
}

void TerminalFrontEnd::DrawProgressLine() {
  if (!_visible || !_s.outputIsTerminal || _progress.empty()) return;
  // No line end follows, so the cursor stays on the progress line and the next ClearProgressLine
  // can wipe it.
  fprintf(_s.out, "\r\033[K%s", _progress.c_str());
  fflush(_s.out);
  _progressShown = true;
}

}  // namespace Ui

namespace Ui {

FrontEnd ProgramFrontEnd() {
  // A function-local static is made only once, even when threads call at the same time for the
  // first time, so every caller shares one object and its lock.
  static TerminalFrontEnd* frontEnd = new TerminalFrontEnd(TerminalFrontEnd::StandardStreams());  // lives as long as the program
  // One object serves both as the window and as the dialogs.
  return {*frontEnd, *frontEnd};
}

}  // namespace Ui
