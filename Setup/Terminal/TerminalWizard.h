// The setup wizard as a full-screen text interface, for a person at a
// terminal: the pages of the wizard with their rules (SetupWizard.h), the
// messages of the run while it is shown, and the result dialog.
//
// Keys: Enter is Next (or OK), Ctrl+B or Backspace Back, Esc Cancel (on the
// copying page after a question), Ctrl+C closes after a question on every
// page, as a window's close box does; Space ticks a box; arrows, PgUp,
// PgDn, Home and End scroll a text or move in the folder field; A and D
// choose agree or disagree on the licence page.
#pragma once

#include <string>
#include <vector>

#include "Setup/SetupFrontEnd.h"
#include "Setup/SetupWizard.h"
#include "Ui/Terminal/TerminalFrontEnd.h"
#include "Ui/Terminal/TerminalScreen.h"

// The terminal front ends' own words (buttons, keys, prompts), from the
// texts table ("SETUP_TERM_..." keys); English where the table lacks one.
struct TerminalTexts {
  std::string next, back, cancel, ok, yes, no, tick, agreeDisagree, lookAgain;
  Ui::TerminalWords plain;  // the numbered questions'
};
TerminalTexts LoadTerminalTexts();

class TerminalWizard {
 public:
  explicit TerminalWizard(Ui::TerminalScreen& screen) : _screen(screen), _words(LoadTerminalTexts()) {}

  // The pages; true when the copying page finished the installation.
  bool Run(CSetupObject& setup);
  // The result dialog: Space ticks, Enter is OK, Esc closes without storing.
  void ShowResultDialog(CSetupObject& setup);
  // A message box over the current page.
  SetupAnswer Message(const std::string& caption, const std::string& text, const SetupMessageStyle& style);

 private:
  // What the copying page shows.
  struct Copying {
    int percent = 0;
    std::string source, destination;
    int picture = -1;
  };
  bool RunCopyingPage(CSetupObject& setup);
  void DrawPage(CSetupObject& setup, WizardNavigator& wizard);
  void DrawCopying(CSetupObject& setup, const Copying& copying);
  // Title row, rule, body, rule, footer; the body's cursor as given.
  void Frame(const std::string& title, const std::vector<std::string>& body, const std::string& footer,
             int cursorRow = -1, int cursorColumn = -1);
  size_t BodyWidth() const;
  int BodyHeight() const;
  // Scrolls a text of `lines` lines in `height` rows; false for other keys.
  static bool Scroll(const Ui::Key& key, int lines, int height, int* top);

  Ui::TerminalScreen& _screen;
  TerminalTexts _words;
  std::vector<std::string> _frame;  // the last frame, under a message box
  int _top = 0;                     // first shown line of the page's text
  size_t _cursor = 0;               // in the folder field, in bytes
  WizardPage _shownPage = WizardPage::Copying;
};
