// The installer on a terminal: messages and questions through the dialogs
// of a front end (at the end of input nothing waits and a question takes
// its default), the copy progress on its progress line, and a wizard that
// asks once whether to install into the destination folder.
#pragma once

#include <cstdint>
#include <string>

#include "Setup/SetupFrontEnd.h"
#include "Ui/Dialogs.h"
#include "Ui/ProgressWindow.h"

class TerminalSetupFrontEnd : public ISetupFrontEnd {
 public:
  TerminalSetupFrontEnd(Ui::IDialogs& dialogs, Ui::IProgressWindow& progress) : _dialogs(dialogs), _progress(progress) {}

  SetupAnswer ShowMessage(const std::string& caption, const std::string& text, const SetupMessageStyle& style) override;
  void LogMessage(const std::string& caption, const std::string& text) override;
  bool RunWizard(CSetupObject& setup) override;
  void ShowProgress(uint64_t copied, uint64_t total, const std::string& file) override;
  void ShowResultDialog(CSetupObject& setup) override;
  bool AskForDisc(const std::string& caption, const std::string& text) override;

 private:
  Ui::IDialogs& _dialogs;
  Ui::IProgressWindow& _progress;
  int _percent = -1;
  bool _created = false;
};
