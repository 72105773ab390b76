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
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

}  // namespace

TerminalFrontEnd::Streams TerminalFrontEnd::StandardStreams() {
  return {stdin, stdout, stderr, Platform::IsTerminal(Platform::StandardStream::Input),
          Platform::IsTerminal(Platform::StandardStream::Output)};
}

bool TerminalFrontEnd::Create(bool visible) {
  if (visible) Show();
  return true;
}

// A hidden window's title and log appear when it is shown.
void TerminalFrontEnd::Show() {
  Platform::MutexLock lock(_lock);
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
  _log = PlainLines(text);
  if (_visible) WriteLines(PlainLines(added));
}

void TerminalFrontEnd::SetProgress(int percent, const char* text) {
  Platform::MutexLock lock(_lock);
  if (_progress == text) return;
  _progress = text;
  if (!_visible) return;
  if (_s.outputIsTerminal) {
    DrawProgressLine();
  } else {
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
    ClearProgressLine();
    if (_s.inputIsTerminal) fputs("Press Enter to close.\n", _s.err);
    fflush(_s.err);
  }
  std::string answer;
  ReadAnswer(&answer);
  Platform::MutexLock lock(_lock);
  _open = false;
}

void TerminalFrontEnd::ShowMessage(const char* title, const char* text, MessageIcon icon) {
  {
    Platform::MutexLock lock(_lock);
    ClearProgressLine();
    fprintf(_s.err, "%s\n%s\n", title, PlainLines(text).c_str());
    if (_s.inputIsTerminal) fputs("Press Enter to continue.\n", _s.err);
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
  std::string question = std::string(title) + "\n" + PlainLines(text) + "\n[y]es / [n]o: ";
  return Ask(question, {"yes", "no"}, -2) == 0;
}

AbortRetryIgnore TerminalFrontEnd::AskAbortRetryIgnore(const char* title, const char* text, bool retryDefault) {
  std::string question = std::string(title) + "\n" + PlainLines(text) + "\n[a]bort / [r]etry / [i]gnore (Enter: " +
                         (retryDefault ? "retry" : "abort") + "): ";
  int answer = Ask(question, {"abort", "retry", "ignore"}, retryDefault ? 1 : 0);
  return answer < 0 ? AbortRetryIgnore::Abort : AbortRetryIgnore(answer);
}

int TerminalFrontEnd::ChooseFromList(const char* title, const char* prompt, const std::vector<std::string>& lines) {
  std::string question = std::string(title) + "\n" + PlainLines(prompt) + "\n";
  std::vector<std::string> choices;
  for (size_t i = 0; i < lines.size(); ++i) {
    choices.push_back(std::to_string(i + 1));
    question += "  " + choices.back() + ") " + lines[i] + "\n";
  }
  choices.push_back("cancel");
  question += "Number, or [c]ancel (Enter: 1): ";
  int answer = Ask(question, choices, lines.empty() ? -1 : 0);
  return answer < 0 || answer >= int(lines.size()) ? -1 : answer;
}

bool TerminalFrontEnd::AskText(const char* title, const char* prompt, std::string* text) {
  {
    Platform::MutexLock lock(_lock);
    ClearProgressLine();
    fprintf(_s.err, "%s\n%s\n(Enter: %s): ", title, PlainLines(prompt).c_str(), text->c_str());
    fflush(_s.err);
  }
  std::string answer;
  if (!ReadAnswer(&answer)) return false;
  if (!answer.empty()) *text = answer;
  return true;
}

int TerminalFrontEnd::Ask(const std::string& question, const std::vector<std::string>& choices, int empty) {
  for (;;) {
    {
      Platform::MutexLock lock(_lock);
      ClearProgressLine();
      fputs(question.c_str(), _s.err);
      fflush(_s.err);
    }
    std::string answer;
    if (!ReadAnswer(&answer)) return -1;
    answer = Platform::LowerAscii(answer);
    if (answer.empty() && empty != -2) return empty;
    for (size_t i = 0; i < choices.size(); ++i) {
      const std::string& c = choices[i];
      bool numeric = isdigit(static_cast<unsigned char>(c[0]));
      if (answer == c || (!numeric && answer.size() == 1 && answer[0] == c[0])) return int(i);
    }
  }
}

bool TerminalFrontEnd::ReadAnswer(std::string* answer) {
  answer->clear();
  int c;
  while ((c = fgetc(_s.in)) != EOF && c != '\n') *answer += char(c);
  while (!answer->empty() && (answer->back() == '\r' || answer->back() == ' ')) answer->pop_back();
  while (!answer->empty() && answer->front() == ' ') answer->erase(0, 1);
  return c != EOF || !answer->empty();
}

void TerminalFrontEnd::WriteLines(const std::string& text) {
  if (text.empty()) return;
  ClearProgressLine();
  fputs(text.c_str(), _s.out);
  if (text.back() != '\n') fputc('\n', _s.out);
  DrawProgressLine();
  fflush(_s.out);
}

void TerminalFrontEnd::ClearProgressLine() {
  if (!_progressShown) return;
  fputs("\r\033[K", _s.out);
  fflush(_s.out);
  _progressShown = false;
}

void TerminalFrontEnd::DrawProgressLine() {
  if (!_visible || !_s.outputIsTerminal || _progress.empty()) return;
  fprintf(_s.out, "\r\033[K%s", _progress.c_str());
  fflush(_s.out);
  _progressShown = true;
}

}  // namespace Ui

namespace Ui {

FrontEnd ProgramFrontEnd() {
  static TerminalFrontEnd* frontEnd = new TerminalFrontEnd(TerminalFrontEnd::StandardStreams());  // lives as long as the program
  return {*frontEnd, *frontEnd};
}

}  // namespace Ui
