// The installer's terminal front end.
#include "Setup/Terminal/TerminalSetupFrontEnd.h"

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "Platform/System.h"
#include "Setup/SetupObject.h"
#include "Setup/SetupText.h"
#include "Setup/SetupWizard.h"
#include "Setup/Terminal/TerminalWizard.h"

namespace {

// Prefixes the key with "$" so that LocalizeWizardText expands it as a reference:
// "SETUP_WIZARD_DIR_CHANGE" is looked up as "$SETUP_WIZARD_DIR_CHANGE".
std::string Text(const CSetupObject& setup, const char* key) {
  return LocalizeWizardText(setup, std::string("$") + key);
}

// A tick box drawn as text: "[x] " before the label when ticked, "[ ] " otherwise.
std::string Box(bool ticked, const std::string& label) { return (ticked ? "[x] " : "[ ] ") + label; }

// A choice of a plain question: its line and what it does.
struct Choice {
  std::string line;
  std::function<bool()> act;  // false ends the wizard as cancelled
};

}  // namespace

// While the full-screen wizard runs, messages are drawn over its page. Otherwise they go to the
// plain terminal dialogs with the localized words. A Yes/No style becomes a yes-or-no question,
// and any other style becomes a message answered with Ok.
SetupAnswer TerminalSetupFrontEnd::ShowMessage(const std::string& caption, const std::string& text,
                                               const SetupMessageStyle& style) {
  if (_wizard) return _wizard->Message(caption, text, style);
  _terminal.SetWords(LoadTerminalTexts().plain);
  if (style.buttons == SetupButtons::YesNo)
    return _terminal.AskYesNo(caption.c_str(), text.c_str()) ? SetupAnswer::Yes : SetupAnswer::No;
  _terminal.ShowMessage(caption.c_str(), text.c_str(), style.icon);
  return SetupAnswer::Ok;
}

void TerminalSetupFrontEnd::LogMessage(const std::string& caption, const std::string& text) {
  // The terminal is created on the first log line. A failed Create leaves _created false, so the
  // next line tries again.
  if (!_created) _created = _terminal.Create(true);
  _terminal.SetLog(text + "\n", text + "\n");
}

// Falls back to the numbered questions when the terminal is not full-screen or the screen does not
// open. _wizard points at the wizard on the stack only for the run, so ShowMessage draws over it
// and the pointer never outlives it.
bool TerminalSetupFrontEnd::RunWizard(CSetupObject& setup) {
  if (!_fullScreen || !_screen.Open()) return RunPlainWizard(setup);
  TerminalWizard wizard(_screen);
  _wizard = &wizard;
  const bool finished = wizard.Run(setup);
  _wizard = nullptr;
  _screen.Close();
  return finished;
}

// Each AskPage call answers one page, and the loop ends on reaching the copying page or on a
// cancel. The copying then asks nothing: ticks run until the installation finishes, with a 1 ms
// sleep between ticks while the copy is running.
bool TerminalSetupFrontEnd::RunPlainWizard(CSetupObject& setup) {
  WizardNavigator wizard(setup);
  wizard.Activate();
  while (wizard.Page() != WizardPage::Copying)
    if (!AskPage(setup, wizard)) return false;
  WizardCopying copying(setup);
  copying.Start();
  while (!copying.Tick().finished)
    if (setup.IsCopyRunning()) Platform::SleepMilliseconds(1);
  return true;
}

// The choices are built in a fixed order: Next first, then the page's own choices, then Back last.
// Enter takes the first choice, so on an ordinary page Enter moves on.
bool TerminalSetupFrontEnd::AskPage(CSetupObject& setup, WizardNavigator& wizard) {
  const WizardPage page = wizard.Page();
  const WizardButtons buttons = wizard.Buttons();
  const TerminalTexts words = LoadTerminalTexts();
  _terminal.SetWords(words.plain);
  std::string prompt;
  std::vector<Choice> choices;
  // The comma expression calls Next and yields true. A refused destination keeps the page, and the
  // loop asks it again.
  if (buttons.next) choices.push_back({words.next, [&] { return wizard.Next(), true; }});
  switch (page) {
    case WizardPage::Welcome:
      prompt = Text(setup, "SETUP_WIZARD_WELCOME_MESSAGE");
      if (setup.allUsersBoxShown)
        choices.push_back({Box(setup.allUsers, Text(setup, "SETUP_WIZARD_ALL_USERS")),
                           [&] { return setup.allUsers = !setup.allUsers, true; }});
      break;
    case WizardPage::Information: prompt = LocalizeWizardText(setup, wizard.information); break;
    case WizardPage::Licence: {
      prompt = LocalizeWizardText(setup, wizard.licence.text);
      // radioIndex decides which of the two lines carries the "(*)" mark.
      const bool agreed = wizard.licence.radioIndex == kLicenceAgree;
      Choice agree{(agreed ? "(*) " : "( ) ") + Text(setup, "SETUP_WIZARD_LICENSE_AGREE"),
                   [&] { return wizard.ChooseLicence(kLicenceAgree), true; }};
      Choice disagree{(agreed ? "( ) " : "(*) ") + Text(setup, "SETUP_WIZARD_LICENSE_DISAGREE"),
                      [&] { return wizard.ChooseLicence(kLicenceDisagree), true; }};
      // Enter never agrees: while refused, the first choice is to refuse.
      if (!agreed) std::swap(agree, disagree);
      choices.push_back(std::move(agree));
      choices.push_back(std::move(disagree));
      break;
    }
    case WizardPage::Destination:
      prompt = Text(setup, "SETUP_WIZARD_DIR_MESSAGE") + "\n  " + wizard.destination.folderText + "\n" +
               LocalizeWizardText(setup, wizard.destination.spaceText);
      choices.push_back({Text(setup, "SETUP_WIZARD_DIR_CHANGE"), [&] {
                           std::string& folder = wizard.destination.folderText;
                           // WizardPageCaption gives a "$" reference, and the +1 skips its "$"
                           // because Text adds one again. When AskText gets no answer, the wizard
                           // ends as cancelled.
                           if (!_terminal.AskText(Text(setup, WizardPageCaption(page) + 1).c_str(),
                                                  Text(setup, "SETUP_WIZARD_DIR_MESSAGE").c_str(), &folder))
                             return false;
                           // The text is cut to kMaxFolderText bytes, the field's limit. The space
                           // line is then redone for the new text, whose drive root may differ.
                           folder.resize(std::min(folder.size(), kMaxFolderText));
                           wizard.destination.RefreshSpaceText();
                           return true;
                         }});
      break;
    case WizardPage::DirectX:
      prompt = Text(setup, "SETUP_WIZARD_DRX_MESSAGE1") + "\n" + Text(setup, "SETUP_WIZARD_DRX_MESSAGE2") + " " +
               setup.FormatDirectXVersion();
      choices.push_back({Box(setup.installDirectX, Text(setup, "SETUP_WIZARD_DRX_SETUP")),
                         [&] { return setup.installDirectX = !setup.installDirectX, true; }});
      break;
    // Never reached: RunPlainWizard stops asking once the copying page is current.
    case WizardPage::Copying: return true;
  }
  if (buttons.back) choices.push_back({words.back, [&] { return wizard.Back(), true; }});
  std::vector<std::string> lines;
  for (const Choice& c : choices) lines.push_back(c.line);
  const std::string title = LocalizeWizardText(setup, WizardPageCaption(page));
  const int answer = _terminal.ChooseFromList(title.c_str(), prompt.c_str(), lines);
  // A negative answer (the end of input) cancels. Otherwise the chosen action decides whether the
  // wizard goes on.
  return answer >= 0 && choices[size_t(answer)].act();
}

void TerminalSetupFrontEnd::ShowProgress(uint64_t copied, uint64_t total, const std::string& file) {
  if (_wizard) return;  // the copying page shows it
  // The percentage of bytes copied, capped at 100 and 0 for an empty total; 50 of 200 bytes gives
  // 25. Only a changed percentage reaches the terminal.
  const int percent = total == 0 ? 0 : int(copied >= total ? 100 : copied * 100 / total);
  if (percent == _percent) return;
  _percent = percent;
  if (!_created) _created = _terminal.Create(true);
  _terminal.SetProgress(percent, file.c_str());
}

void TerminalSetupFrontEnd::ShowResultDialog(CSetupObject& setup) {
  if (!_fullScreen || !_screen.Open()) return ShowPlainResultDialog(setup);
  TerminalWizard wizard(_screen);
  wizard.ShowResultDialog(setup);
  _screen.Close();
}

// The boxes as choices: Enter (OK) stores the ticks, the end of input
// closes the dialog without storing any.
void TerminalSetupFrontEnd::ShowPlainResultDialog(CSetupObject& setup) {
  const std::array<ResultBox, kResultBoxCount> boxes = ResultBoxes(setup.finishingActions);
  std::array<bool, kResultBoxCount> ticks{};
  for (size_t i = 0; i < boxes.size(); ++i) ticks[i] = boxes[i].ticked;
  const std::string title = Text(setup, "SETUP_RESULTOK_TITLE");
  const std::string prompt = Text(setup, "SETUP_RESULTOK_MESSAGE");
  _terminal.SetWords(LoadTerminalTexts().plain);
  for (;;) {
    std::vector<std::string> lines = {Text(setup, "SETUP_RESULTOK_OK")};
    std::vector<size_t> shown;
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (!boxes[i].shown) continue;
      shown.push_back(i);
      lines.push_back(Box(ticks[i], LocalizeWizardText(setup, boxes[i].label)));
    }
    const int answer = _terminal.ChooseFromList(title.c_str(), prompt.c_str(), lines);
    // The end of input closes the dialog with nothing stored.
    if (answer < 0) return;
    if (answer == 0) {
      StoreTickedActions(setup, ticks);
      return;
    }
    ticks[shown[size_t(answer) - 1]] = !ticks[shown[size_t(answer) - 1]];
  }
}

bool TerminalSetupFrontEnd::AskForDisc(const std::string& caption, const std::string& text) {
  const TerminalTexts words = LoadTerminalTexts();
  _terminal.SetWords(words.plain);
  // The disc question ends with the localized "Look again?", and the yes-or-no answer is returned
  // as it is.
  return _terminal.AskYesNo(caption.c_str(), (text + " " + words.lookAgain).c_str());
}
