// Message boxes and questions, independent of how a front end shows them.
// All of them are shown with no owner window and may be asked from any
// thread; each returns when the user has answered.
#pragma once

#include <string>
#include <vector>

namespace Ui {

enum class MessageIcon { None, Information, Warning, Error, Question };

// The answers of an Abort/Retry/Ignore box, numbered as callers count them.
enum class AbortRetryIgnore { Abort = 0, Retry = 1, Ignore = 2 };

class IDialogs {
 public:
  virtual ~IDialogs() = default;
  virtual void ShowMessage(const char* title, const char* text, MessageIcon icon) = 0;
  // True for Yes.
  virtual bool AskYesNo(const char* title, const char* text) = 0;
  // `retryDefault` makes Retry the answer of a plain confirmation; else Abort.
  virtual AbortRetryIgnore AskAbortRetryIgnore(const char* title, const char* text, bool retryDefault) = 0;
  // One of `lines`, shown in the given order with the first one selected:
  // its index, or -1 when the user cancels.
  virtual int ChooseFromList(const char* title, const char* prompt, const std::vector<std::string>& lines) = 0;
};

}  // namespace Ui
