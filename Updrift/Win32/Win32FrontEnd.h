// The Windows front end of the patch program: the progress window is
// dialog 123 of the program's resources, the choice of a distribution
// dialog 126, and questions are system message boxes. The dialog belongs
// to the thread that creates it; the worker changes its controls through
// window messages, which that thread delivers while it pumps (WaitPumping,
// RunUntilClosed). Texts arrive as UTF-8 and are shown through the wide
// calls.
#pragma once

#include <string>
#include <vector>

#include "Platform/Sync.h"
#include "Ui/Dialogs.h"
#include "Ui/ProgressWindow.h"

namespace Ui {

class Win32FrontEnd : public IProgressWindow, public IDialogs {
 public:
  Win32FrontEnd();
  ~Win32FrontEnd() override;
  Win32FrontEnd(const Win32FrontEnd&) = delete;
  Win32FrontEnd& operator=(const Win32FrontEnd&) = delete;

  bool Create(bool visible) override;
  void Show() override;
  void SetTitle(const char* text) override;
  void SetStatus(const char* text) override;
  void SetLog(const std::string& text, const std::string& added) override;
  void SetProgress(int percent, const char* text) override;
  void EnableOk(bool enable) override;
  void StartAnimation() override;
  void StopAnimation() override;
  bool IsOpen() override;
  void RunUntilClosed() override;
  bool WaitPumping(Platform::Thread& worker) override;

  void ShowMessage(const char* title, const char* text, MessageIcon icon) override;
  bool AskYesNo(const char* title, const char* text) override;
  AbortRetryIgnore AskAbortRetryIgnore(const char* title, const char* text, bool retryDefault) override;
  int ChooseFromList(const char* title, const char* prompt, const std::vector<std::string>& lines) override;

  // The dialog procedure's way back in: the user closed the window.
  void Closed();

 private:
  // The dialog, or null once closed (read under the lock before every use).
  void* Dialog();
  // Text of a control, given as UTF-8.
  void SetControlText(int id, const char* text);

  Platform::Mutex _lock;
  void* _dialog = nullptr;
};

}  // namespace Ui
