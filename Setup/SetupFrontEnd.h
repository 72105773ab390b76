// What the installation asks of a front end: its one message box, the
// wizard, the copy progress, the result dialog and the insert-disc prompt.
// The step machine never calls a window function itself; the terminal and
// the Windows front ends implement this.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Ui/Dialogs.h"

class CSetupObject;

enum class SetupButtons { Ok, YesNo };
enum class SetupAnswer { Ok, Yes, No };

struct SetupMessageStyle {
  Ui::MessageIcon icon = Ui::MessageIcon::None;
  SetupButtons buttons = SetupButtons::Ok;
  // The answer of an unattended run (and of a terminal at the end of input).
  SetupAnswer answerUnattended = SetupAnswer::Ok;
};

class ISetupFrontEnd {
 public:
  virtual ~ISetupFrontEnd() = default;
  virtual SetupAnswer ShowMessage(const std::string& caption, const std::string& text,
                                  const SetupMessageStyle& style) = 0;
  // A message of an unattended run: shown or logged, never waited for.
  virtual void LogMessage(const std::string& caption, const std::string& text) = 0;
  // Shows the wizard (its pages and rules: SetupWizard.h); its copying page
  // runs the installation. True when the wizard ends with Finish.
  virtual bool RunWizard(CSetupObject& setup) = 0;
  // Copy progress: bytes copied of `total`, and the file in progress.
  virtual void ShowProgress(uint64_t copied, uint64_t total, const std::string& file) = 0;
  // The result dialog with a box for each finishing action (ResultBoxes);
  // OK stores the ticks in `setup.tickedActions` (StoreTickedActions).
  virtual void ShowResultDialog(CSetupObject& setup) = 0;
  // Asks for a disc; true to look again, false when the user cancels.
  virtual bool AskForDisc(const std::string& caption, const std::string& text) = 0;
  // Waits for a disc: true once `found` says it is in, false when the user
  // cancels. A window may look on its own while it waits; by default each
  // answer of AskForDisc looks once.
  virtual bool WaitForDisc(const std::string& caption, const std::string& text, const std::function<bool()>& found) {
    while (!found())
      if (!AskForDisc(caption, text)) return false;
    return true;
  }
};

// The front end of the program, made on first use: the build links the
// Setup program with the one of its system (the terminal, or the windows).
ISetupFrontEnd& ProgramSetupFrontEnd();
