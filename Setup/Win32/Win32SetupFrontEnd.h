// The installer's Windows front end: system message boxes, the wizard as a
// property sheet, the result dialog, and the disc prompt. The copying page
// shows the progress itself; outside the wizard the progress calls keep
// the program's messages flowing. A silent run shows no window: its
// messages go to standard output and the run log.
#pragma once

#include "Setup/SetupFrontEnd.h"

class Win32SetupFrontEnd : public ISetupFrontEnd {
 public:
  SetupAnswer ShowMessage(const std::string& caption, const std::string& text, const SetupMessageStyle& style) override;
  void LogMessage(const std::string& caption, const std::string& text) override;
  bool RunWizard(CSetupObject& setup) override;
  void ShowProgress(uint64_t copied, uint64_t total, const std::string& file) override;
  void ShowResultDialog(CSetupObject& setup) override;
  bool AskForDisc(const std::string& caption, const std::string& text) override;
  // Dialog 140: the prompt in its text control, a look every 2 s.
  bool WaitForDisc(const std::string& caption, const std::string& text, const std::function<bool()>& found) override;
};
