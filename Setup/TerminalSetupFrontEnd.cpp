// The installer's terminal front end.
#include "Setup/TerminalSetupFrontEnd.h"

#include <array>

#include "Setup/SetupObject.h"
#include "Setup/SetupText.h"
#include "Setup/SetupWizard.h"

namespace {

// Maps the setup's icon kinds onto the dialogs' icons; any kind not listed, Information included,
// is shown with the Information icon.
Ui::MessageIcon IconOf(SetupIcon icon) {
  switch (icon) {
    case SetupIcon::Stop: return Ui::MessageIcon::Error;
    case SetupIcon::Exclamation: return Ui::MessageIcon::Warning;
    case SetupIcon::Question: return Ui::MessageIcon::Question;
    default: return Ui::MessageIcon::Information;
  }
}

}  // namespace

SetupAnswer TerminalSetupFrontEnd::ShowMessage(const std::string& caption, const std::string& text,
                                               const SetupMessageStyle& style) {
  // Only a YesNo style asks a question; every other button set is shown as a plain message and
  // answers Ok, whatever the user does.
  if (style.buttons == SetupButtons::YesNo)
    return _dialogs.AskYesNo(caption.c_str(), text.c_str()) ? SetupAnswer::Yes : SetupAnswer::No;
  _dialogs.ShowMessage(caption.c_str(), text.c_str(), IconOf(style.icon));
  return SetupAnswer::Ok;
}

void TerminalSetupFrontEnd::LogMessage(const std::string& caption, const std::string& text) {
  // The progress window is created on first need, by either a log line or a progress step, and
  // `_created` keeps that to a single Create call.
  if (!_created) _created = _progress.Create(true);
  _progress.SetLog(text + "\n", text + "\n");
}

// Instead of pages, one yes/no question stands for the whole wizard; No returns false without
// copying, Yes runs the copying at once and success is read back from setup.result.
bool TerminalSetupFrontEnd::RunWizard(CSetupObject& setup) {
  std::string question = setup.applicationTitle + ": install " + setup.productName + " into " +
                         setup.DestinationPath() + "?";
  if (!_dialogs.AskYesNo(setup.applicationTitle.c_str(), question.c_str())) return false;
  setup.RunCopyingPage();
  return setup.result == ResultOk;
}

void TerminalSetupFrontEnd::ShowProgress(uint64_t copied, uint64_t total, const std::string& file) {
  // A zero total gives 0 and copied at or above total gives 100; e.g. 250 of 1000 bytes gives 25.
  // Only a change in whole percent reaches the window, and `_percent` starting at -1 makes the
  // first call draw.
  const int percent = total == 0 ? 0 : int(copied >= total ? 100 : copied * 100 / total);
  if (percent == _percent) return;
  _percent = percent;
  if (!_created) _created = _progress.Create(true);
  _progress.SetProgress(percent, file.c_str());
}

void TerminalSetupFrontEnd::ShowResultDialog(CSetupObject& setup) {
  // Each shown box becomes one yes/no question, in box order; hidden boxes stay false from the
  // value initialisation.
  std::array<bool, kResultBoxCount> ticks{};
  const std::array<ResultBox, kResultBoxCount> boxes = ResultBoxes(setup.finishingActions);
  for (size_t i = 0; i < boxes.size(); ++i)
    if (boxes[i].shown)
      ticks[i] = _dialogs.AskYesNo(setup.applicationTitle.c_str(), LocalizeWizardText(setup, boxes[i].label).c_str());
  StoreTickedActions(setup, ticks);
}

bool TerminalSetupFrontEnd::AskForDisc(const std::string& caption, const std::string& text) {
  // Yes means look for the disc again, so true asks the caller to retry.
  return _dialogs.AskYesNo(caption.c_str(), (text + " Look again?").c_str());
}
