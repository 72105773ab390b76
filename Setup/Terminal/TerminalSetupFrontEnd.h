// The installer on a terminal. A person at a terminal gets the wizard as a
// full-screen text interface (TerminalWizard); a script or a pipe gets the
// same pages as plain numbered questions on standard input, where Enter
// takes the first choice and the end of input cancels, so no run waits for
// ever. Messages and questions go through the dialogs of the front end
// (or over the full-screen wizard while it is shown), the copy progress on
// its progress line.
#pragma once

#include <cstdint>
#include <string>

#include "Setup/SetupFrontEnd.h"
#include "Ui/Terminal/TerminalFrontEnd.h"
#include "Ui/Terminal/TerminalScreen.h"

class TerminalWizard;
class WizardNavigator;

class TerminalSetupFrontEnd : public ISetupFrontEnd {
 public:
  // `fullScreen`: standard input and output are a terminal.
  TerminalSetupFrontEnd(Ui::TerminalFrontEnd& terminal, bool fullScreen)
      : _terminal(terminal), _fullScreen(fullScreen) {}

  SetupAnswer ShowMessage(const std::string& caption, const std::string& text, const SetupMessageStyle& style) override;
  void LogMessage(const std::string& caption, const std::string& text) override;
  bool RunWizard(CSetupObject& setup) override;
  void ShowProgress(uint64_t copied, uint64_t total, const std::string& file) override;
  void ShowResultDialog(CSetupObject& setup) override;
  bool AskForDisc(const std::string& caption, const std::string& text) override;

 private:
  // The pages as numbered questions; false when cancelled.
  bool RunPlainWizard(CSetupObject& setup);
  // One page's question; false when cancelled.
  bool AskPage(CSetupObject& setup, WizardNavigator& wizard);
  void ShowPlainResultDialog(CSetupObject& setup);

  Ui::TerminalFrontEnd& _terminal;
  bool _fullScreen;
  Ui::TerminalScreen _screen;
  TerminalWizard* _wizard = nullptr;  // while the full-screen wizard is shown
  int _percent = -1;
  bool _created = false;
};
