// The patch window's logic over its front end.
#include "Updrift/ConsoleWindow.h"

#include <cstdio>

#include "Es/AppFrame.h"
#include "Updrift/Messages.h"

namespace {
// Room for a message as loaded and as formatted, by use.
constexpr size_t kCaptionSize = 512;
constexpr size_t kStatusSize = 512;
constexpr size_t kLogLoadSize = 1024;
constexpr size_t kLogLineSize = 4096;
constexpr size_t kTitleSize = 256;
constexpr size_t kBoxTextSize = 2048;

// Drops the oldest lines until the log fits its limit.
void TrimLog(std::string* log) {
  // The trim runs before the new line is appended, so the log can pass kLogLimit by up to that one
  // line until the next append trims it again.
  while (log->size() > ConsoleWindow::kLogLimit) {
    size_t end = log->find('\n');
    // With no line break left, the oversized text is a single line, so the whole log is dropped
    // rather than cut mid-line.
    if (end == std::string::npos) {
      log->clear();
      return;
    }
    log->erase(0, end + 1);
  }
}

// Message 1, loaded and formatted within kTitleSize, titles every box shown from this file.
std::string BoxTitle() { return FormatMessageText(kTitleSize, kTitleSize, 1); }
}  // namespace

bool ConsoleWindow::Create(bool visible) {
  if (!_view.Create(visible)) return false;
  _view.SetStatus("");
  return true;
}

bool ConsoleWindowProgress::Create(bool visible) {
  if (!ConsoleWindow::Create(visible)) return false;
  _view.StartAnimation();
  return true;
}

void ConsoleWindow::SetCaption(int id, ...) {
  va_list args;
  va_start(args, id);
  _view.SetTitle(FormatMessageTextV(kCaptionSize, kCaptionSize, id, args).c_str());
  va_end(args);
}

void ConsoleWindow::SetStatusText(const char* format, ...) {
  char text[kStatusSize];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  _view.SetStatus(text);
}

void ConsoleWindow::SetStatusMessage(int id, ...) {
  va_list args;
  va_start(args, id);
  _view.SetStatus(FormatMessageTextV(kStatusSize, kStatusSize, id, args).c_str());
  va_end(args);
}

void ConsoleWindow::AppendLog(int id, ...) {
  va_list args;
  va_start(args, id);
  AppendLogV(id, args);
  va_end(args);
}

void ConsoleWindow::AppendLogV(int id, va_list args) {
  // The message is loaded into kLogLoadSize but may expand to kLogLineSize once its arguments are
  // formatted; "\r\n" ends every line, which the trim relies on.
  std::string line = FormatMessageTextV(kLogLoadSize, kLogLineSize, id, args) + "\r\n";
  std::string text;
  {
    // The log is trimmed, extended and copied under the lock, so the view is handed a snapshot and
    // its call runs without the lock held.
    Platform::MutexLock lock(_lock);
    TrimLog(&_log);
    _log += line;
    text = _log;
  }
  _view.SetLog(text, line);
}

void ConsoleWindow::SetProgressRange(uint64_t total) {
  _total = total;
  _done = 0;
}

void ConsoleWindow::AddProgress(uint64_t bytes) {
  _done += bytes;
  // Three percent is the floor, so the bar never shows empty: with total 1000, done 10 gives 1.0
  // and shows 3, done 500 shows 50, done 1200 is capped at 100, and a zero total stays at 3.
  int percent = 3;
  if (_total != 0) {
    double share = double(_done) / double(_total) * 100.0;
    percent = share >= 100.0 ? 100 : share < 3.0 ? 3 : int(share);
  }
  char text[16];
  snprintf(text, sizeof text, "%d %%", percent);
  _view.SetProgress(percent, text);
}

void ConsoleWindow::MarkFinished() {
  Platform::MutexLock lock(_lock);
  _finished = true;
}

bool ConsoleWindow::IsFinished() {
  Platform::MutexLock lock(_lock);
  return _finished;
}

void ConsoleWindow::WaitForOk(bool enable) {
  // With enable false the OK button is left as it is, not disabled.
  if (enable) _view.EnableOk(true);
  _view.RunUntilClosed();
}

std::string ConsoleWindow::LogText() {
  Platform::MutexLock lock(_lock);
  return _log;
}

void ShowPhaseError(ConsoleWindow& window, const char* file, int phase) {
  window.AppendLog(9, file, phase);
  // Marking the run finished after logging is what keeps the window open for the user when the run
  // ends.
  window.MarkFinished();
}

void ShowMessageBox(Ui::IDialogs& dialogs, const char* text, Ui::MessageIcon icon) {
  LogLine("%s", text);
  dialogs.ShowMessage(BoxTitle().c_str(), text, icon);
}

int AskAbortRetryIgnore(Ui::IDialogs& dialogs, bool retryAllowed, int id, ...) {
  va_list args;
  va_start(args, id);
  std::string text = FormatMessageTextV(kBoxTextSize, kBoxTextSize, id, args);
  va_end(args);
  const std::string title = BoxTitle();
  for (;;) {
    Ui::AbortRetryIgnore answer = dialogs.AskAbortRetryIgnore(title.c_str(), text.c_str(), retryAllowed);
    // When retry is not allowed, a Retry answer shows the same box again; any other answer returns
    // at once.
    if (answer != Ui::AbortRetryIgnore::Retry || retryAllowed) return int(answer);
  }
}
