// The patch window: what the run tells its user while it works. It keeps
// the log (at most about 30,720 characters), turns byte counts into a
// percentage, loads and formats the numbered messages, and hands the
// results to a front end (a dialog on Windows, the terminal elsewhere).
// Every operation may be called from the worker thread, except Create and
// WaitForOk, which belong to the thread that runs the front end.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "Es/PrintfFormat.h"
#include "Es/RefCount.h"
#include "Platform/Sync.h"
#include "Ui/Dialogs.h"
#include "Ui/ProgressWindow.h"

class ConsoleWindow {
 public:
  // The log keeps its newest lines within this many characters.
  static constexpr size_t kLogLimit = 30720;

  ConsoleWindow(Ui::IProgressWindow& view, Ui::IDialogs& dialogs) : _view(view), _dialogs(dialogs) {}
  virtual ~ConsoleWindow() = default;
  ConsoleWindow(const ConsoleWindow&) = delete;
  ConsoleWindow& operator=(const ConsoleWindow&) = delete;

  // Creates the window, hidden or shown, with an empty status line.
  virtual bool Create(bool visible);
  void Show() { _view.Show(); }
  // The window is still open (the user has not pressed OK or closed it).
  bool IsOpen() { return _view.IsOpen(); }

  void SetCaption(int id, ...);
  void SetStatusText(const char* format, ...) GK_PRINTF_FORMAT(2, 3);
  void SetStatusMessage(int id, ...);
  void AppendLog(int id, ...);
  void AppendLogV(int id, va_list args);

  void SetProgressRange(uint64_t total);
  void AddProgress(uint64_t bytes);

  void EnableOk(bool enable) { _view.EnableOk(enable); }
  void StopAnimation() { _view.StopAnimation(); }
  void MarkFinished();
  bool IsFinished();
  // Front-end thread: enables OK when asked and returns once the user closed
  // the window.
  void WaitForOk(bool enable);

  std::string LogText();
  Ui::IDialogs& Dialogs() { return _dialogs; }

 protected:
  Ui::IProgressWindow& _view;

 private:
  Ui::IDialogs& _dialogs;
  Platform::Mutex _lock;  // the finished flag and the log
  bool _finished = false;
  std::string _log;
  uint64_t _total = 0;
  uint64_t _done = 0;
};

// The window the patch program shows: shared by the thread that runs the
// front end and the worker, it plays its animation from the start.
class ConsoleWindowProgress : public ConsoleWindow, public RefCount {
 public:
  using ConsoleWindow::ConsoleWindow;
  bool Create(bool visible) override;
};

// Logs message 9 for the file and phase, and keeps the window open for the
// user when the run ends.
void ShowPhaseError(ConsoleWindow& window, const char* file, int phase);

// A message box titled with message 1; the text also goes to the log of the
// reporting object.
void ShowMessageBox(Ui::IDialogs& dialogs, const char* text, Ui::MessageIcon icon);

// Message `id` formatted with the arguments in an Abort/Retry/Ignore box:
// 0 abort, 1 retry, 2 ignore. Where retry is not allowed, Retry asks again.
int AskAbortRetryIgnore(Ui::IDialogs& dialogs, bool retryAllowed, int id, ...);
