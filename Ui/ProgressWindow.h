// A progress window: title, status line, progress bar with its text, a log
// and an OK button. The program's logic decides what goes in; a front end
// only shows it. Everything but RunUntilClosed may be called from a worker
// thread while the creating thread runs RunUntilClosed or pumps.
#pragma once

#include <string>

#include "Platform/Sync.h"

namespace Ui {

class IProgressWindow {
 public:
  virtual ~IProgressWindow() = default;
  // Creating thread. False when the window cannot be made.
  virtual bool Create(bool visible) = 0;
  virtual void Show() = 0;
  virtual void SetTitle(const char* text) = 0;
  virtual void SetStatus(const char* text) = 0;
  // The whole log after `added` was appended (and old lines maybe dropped).
  virtual void SetLog(const std::string& text, const std::string& added) = 0;
  virtual void SetProgress(int percent, const char* text) = 0;
  virtual void EnableOk(bool enable) = 0;
  virtual void StartAnimation() = 0;
  virtual void StopAnimation() = 0;
  // False once the user has closed the window.
  virtual bool IsOpen() = 0;
  // Creating thread: returns when the user closes the window.
  virtual void RunUntilClosed() = 0;
  // Creating thread: keeps the window answering until `worker` has ended
  // and joins it. False when the system asked the program to quit first.
  virtual bool WaitPumping(Platform::Thread& worker) {
    worker.Join();
    return true;
  }
};

}  // namespace Ui
