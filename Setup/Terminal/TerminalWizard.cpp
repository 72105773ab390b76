// The setup wizard on a full-screen terminal.
#include "Setup/Terminal/TerminalWizard.h"

#include <algorithm>
#include <array>

#include "Platform/System.h"
#include "Setup/SetupObject.h"
#include "Setup/SetupText.h"

// Gives every word of the terminal wizard, localized when the package has its key. Otherwise it
// uses the English word given here or the terminal's own English default. The plain words, used by
// the numbered-question dialogs, share yes, no and cancel with the full-screen ones.
TerminalTexts LoadTerminalTexts() {
  TerminalTexts t;
  const Ui::TerminalWords english;
  t.next = LocalizeSetupTextOr("SETUP_TERM_NEXT", "Next");
  t.back = LocalizeSetupTextOr("SETUP_TERM_BACK", "Back");
  t.cancel = LocalizeSetupTextOr("SETUP_TERM_CANCEL", "Cancel");
  t.ok = LocalizeSetupTextOr("SETUP_TERM_OK", "OK");
  t.yes = LocalizeSetupTextOr("SETUP_TERM_YES", "Yes");
  t.no = LocalizeSetupTextOr("SETUP_TERM_NO", "No");
  t.tick = LocalizeSetupTextOr("SETUP_TERM_TICK", "tick");
  t.agreeDisagree = LocalizeSetupTextOr("SETUP_TERM_AGREE_DISAGREE", "A: agree  D: disagree");
  t.lookAgain = LocalizeSetupTextOr("SETUP_TERM_LOOK_AGAIN", "Look again?");
  t.plain.yes = t.yes;
  t.plain.no = t.no;
  t.plain.cancel = t.cancel;
  t.plain.numberOr = LocalizeSetupTextOr("SETUP_TERM_NUMBER_OR", english.numberOr);
  t.plain.pressEnterToContinue = LocalizeSetupTextOr("SETUP_TERM_PRESS_ENTER", english.pressEnterToContinue);
  t.plain.pressEnterToClose = LocalizeSetupTextOr("SETUP_TERM_PRESS_ENTER_CLOSE", english.pressEnterToClose);
  return t;
}

namespace {

// 50 ms between redraws of the copying page, so at most 20 redraws a second however often ticks
// change it.
constexpr int kRedrawNanoseconds = 50 * 1000 * 1000;
// Columns left blank before each body line; BodyWidth takes this margin from both sides.
constexpr size_t kMargin = 2;

std::string Text(const CSetupObject& setup, const char* key) {
  return LocalizeWizardText(setup, std::string("$") + key);
}

std::string Box(bool ticked, const std::string& label) { return (ticked ? "[x] " : "[ ] ") + label; }
std::string Radio(bool chosen, const std::string& label) { return (chosen ? "(*) " : "( ) ") + label; }

void Append(std::vector<std::string>& body, const std::vector<std::string>& lines) {
  body.insert(body.end(), lines.begin(), lines.end());
}

bool IsKey(const Ui::Key& key, char letter) {
  // An OR with 0x20 folds an ASCII capital to lower case, so 'A' and 'a' both match 'a'. `letter`
  // must therefore be given in lower case.
  return key.code == Ui::KeyCode::Char && key.text.size() == 1 && (key.text[0] | 0x20) == letter;
}

// The first character of a word (all its UTF-8 bytes), ASCII letters in
// upper case: the key that answers with it.
std::string KeyLetter(const std::string& word) {
  // Takes the first byte and then every continuation byte (10xxxxxx), so a multibyte first letter
  // stays whole. "nein" gives "N", and an empty word gives "".
  size_t end = word.empty() ? 0 : 1;
  while (end < word.size() && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80) ++end;
  std::string letter = word.substr(0, end);
  for (char& c : letter)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return letter;
}

// The key of the word's first letter, or the English letter.
bool IsAnswer(const Ui::Key& key, const std::string& word, char english) {
  // The English letter always answers. Otherwise the typed text, upper-cased in ASCII, must equal
  // the word's key letter. An empty word answers to no key but the English one.
  if (IsKey(key, english)) return true;
  if (key.code != Ui::KeyCode::Char) return false;
  std::string typed = key.text;
  for (char& c : typed)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return !word.empty() && typed == KeyLetter(word);
}

// The byte offset of the character before or after `at` in UTF-8 text.
size_t PreviousChar(const std::string& text, size_t at) {
  // Steps back past continuation bytes to a lead byte; from 0 it stays 0.
  while (at > 0 && (static_cast<unsigned char>(text[--at]) & 0xC0) == 0x80) {
  }
  return at;
}
size_t NextChar(const std::string& text, size_t at) {
  // Steps at least one byte, then on past continuation bytes, never beyond the end. At the start
  // of a two-byte character it returns at + 2.
  while (at < text.size() && (static_cast<unsigned char>(text[++at]) & 0xC0) == 0x80) {
  }
  return std::min(at, text.size());
}

// A page's long text as lines of the body's width, without the empty lines
// a final line end leaves.
std::vector<std::string> TextLines(const CSetupObject& setup, const std::string& text, size_t width) {
  // Wraps after expanding "$" references, so the line count follows the text as shown.
  std::vector<std::string> lines = Ui::WrapText(LocalizeWizardText(setup, text), width);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string ProgressBar(int percent, size_t width) {
  // Ten columns go to the brackets and the percentage tail. A width of 50 gives 40 cells, and 25 %
  // fills 10 of them with "#" and 30 with ".".
  const size_t inner = width > 10 ? width - 10 : 1;
  const size_t filled = inner * size_t(percent) / 100;
  return "[" + std::string(filled, '#') + std::string(inner - filled, '.') + "] " + std::to_string(percent) + " %";
}

}  // namespace

// At least 10 columns, even on a very narrow screen.
size_t TerminalWizard::BodyWidth() const { return size_t(std::max(_screen.Columns() - 2 * int(kMargin), 10)); }

// The frame adds four rows around the body (title, two rules, footer), so it is one row shorter
// than the screen. The body always gets at least 3 rows.
int TerminalWizard::BodyHeight() const { return std::max(_screen.Rows() - 5, 3); }

void TerminalWizard::Frame(const std::string& title, const std::vector<std::string>& body, const std::string& footer,
                           int cursorRow, int cursorColumn) {
  const std::string margin(kMargin, ' ');
  // The frame is kept in _frame so that Message can draw its box over the page last shown. Missing
  // body rows are left empty, and rows past BodyHeight are not drawn.
  _frame.assign(1, " " + title);
  _frame.push_back(std::string(size_t(_screen.Columns()), '='));
  for (int row = 0; row < BodyHeight(); ++row)
    _frame.push_back(size_t(row) < body.size() ? margin + body[size_t(row)] : std::string());
  _frame.push_back(std::string(size_t(_screen.Columns()), '-'));
  _frame.push_back(" " + footer);
  // The cursor row, given in body rows, is shifted by 3, and its column by the margin; with no
  // cursor row, -1 is passed.
  _screen.Draw(_frame, cursorRow < 0 ? -1 : cursorRow + 3, cursorColumn + int(kMargin));
}

bool TerminalWizard::Scroll(const Ui::Key& key, int lines, int height, int* top) {
  // `last` is the top that puts the final line on the bottom row; 30 lines in 10 rows give 20. Any
  // other key leaves `top` as it is and returns false.
  const int last = std::max(lines - height, 0);
  switch (key.code) {
    case Ui::KeyCode::Up: *top -= 1; break;
    case Ui::KeyCode::Down: *top += 1; break;
    case Ui::KeyCode::PageUp: *top -= height; break;
    case Ui::KeyCode::PageDown: *top += height; break;
    case Ui::KeyCode::Home: *top = 0; break;
    case Ui::KeyCode::EndKey: *top = last; break;
    default: return false;
  }
  *top = std::clamp(*top, 0, last);
  return true;
}

void TerminalWizard::DrawPage(CSetupObject& setup, WizardNavigator& wizard) {
  const size_t width = BodyWidth();
  std::vector<std::string> body;
  int cursorRow = -1, cursorColumn = 0;
  auto wrap = [&](const std::string& text) { return Ui::WrapText(text, width); };
  // A scrolled text in `height` rows, with a hint when it does not fit.
  auto scrolled = [&](const std::string& text, int height) {
    // _top is clamped here too, so a text or screen that shrank cannot leave it past the end. The
    // body is then padded to exactly `height` rows, which keeps the licence radios in one place.
    const std::vector<std::string> lines = TextLines(setup, text, width);
    _top = std::clamp(_top, 0, std::max(int(lines.size()) - height, 0));
    for (int i = 0; i < height && size_t(_top + i) < lines.size(); ++i) body.push_back(lines[size_t(_top + i)]);
    body.resize(size_t(height));
  };
  const WizardPage page = wizard.Page();
  switch (page) {
    case WizardPage::Welcome:
      Append(body, wrap(Text(setup, "SETUP_WIZARD_WELCOME_MESSAGE")));
      if (setup.allUsersBoxShown) {
        body.emplace_back();
        body.push_back(Box(setup.allUsers, Text(setup, "SETUP_WIZARD_ALL_USERS")));
      }
      break;
    case WizardPage::Information: scrolled(wizard.information, BodyHeight()); break;
    case WizardPage::Licence:
      // Three rows stay free for the blank line and the two radio lines below the text.
      scrolled(wizard.licence.text, BodyHeight() - 3);
      body.emplace_back();
      body.push_back(Radio(wizard.licence.radioIndex == kLicenceAgree, Text(setup, "SETUP_WIZARD_LICENSE_AGREE")));
      body.push_back(
          Radio(wizard.licence.radioIndex == kLicenceDisagree, Text(setup, "SETUP_WIZARD_LICENSE_DISAGREE")));
      break;
    case WizardPage::Destination: {
      Append(body, wrap(Text(setup, "SETUP_WIZARD_DIR_MESSAGE")));
      const std::string& folder = wizard.destination.folderText;
      // The cursor is a byte offset into the text, which may have changed since the cursor was
      // set.
      _cursor = std::min(_cursor, folder.size());
      // The field scrolls sideways to keep the cursor in view.
      const size_t fieldWidth = width > 4 ? width - 4 : 1;
      const std::string before = folder.substr(0, _cursor);
      size_t start = 0;
      while (Ui::DisplayWidth(before.substr(start)) >= fieldWidth) start = NextChar(before, start);
      body.push_back("> " + folder.substr(start));
      cursorRow = int(body.size()) - 1;
      // The 2 accounts for the "> " prefix.
      cursorColumn = 2 + int(Ui::DisplayWidth(before.substr(start)));
      Append(body, wrap(LocalizeWizardText(setup, wizard.destination.spaceText)));
      break;
    }
    case WizardPage::DirectX:
      Append(body, wrap(Text(setup, "SETUP_WIZARD_DRX_MESSAGE1")));
      body.push_back(Text(setup, "SETUP_WIZARD_DRX_MESSAGE2") + " " + setup.FormatDirectXVersion());
      body.emplace_back();
      body.push_back(Box(setup.installDirectX, Text(setup, "SETUP_WIZARD_DRX_SETUP")));
      break;
    case WizardPage::Copying: break;
  }
  const WizardButtons buttons = wizard.Buttons();
  const TerminalTexts& w = _words;
  // Back and Next, and their Enter and Ctrl+B hints, appear only when the button rule offers them;
  // Cancel and Esc always appear.
  std::string footer = buttons.back ? "[ < " + w.back + " ]  " : "";
  footer += buttons.next ? "[ " + w.next + " > ]  " : "";
  footer += "[ " + w.cancel + " ]    ";
  if (page == WizardPage::Welcome || page == WizardPage::DirectX) footer += "Space: " + w.tick + "  ";
  if (page == WizardPage::Licence) footer += w.agreeDisagree + "  ";
  footer += (buttons.next ? "Enter: " + w.next + "  " : std::string()) +
            (buttons.back ? "Ctrl+B: " + w.back + "  " : std::string()) + "Esc: " + w.cancel;
  Frame(LocalizeWizardText(setup, WizardPageCaption(page)), body, footer, cursorRow, cursorColumn);
}

// Each pass draws the page and waits without a time limit for one key. The navigator keeps the
// pages' state, and this loop keeps only the scroll top and the folder cursor.
bool TerminalWizard::Run(CSetupObject& setup) {
  WizardNavigator wizard(setup);
  wizard.Activate();
  for (;;) {
    const WizardPage page = wizard.Page();
    if (page == WizardPage::Copying) return RunCopyingPage(setup);
    // A newly shown page starts at its top, with the cursor after the folder text.
    if (page != _shownPage) {
      _shownPage = page;
      _top = 0;
      _cursor = wizard.destination.folderText.size();
    }
    DrawPage(setup, wizard);
    const Ui::Key key = _screen.ReadKey(-1);
    const bool editing = page == WizardPage::Destination;
    std::string& folder = wizard.destination.folderText;
    switch (key.code) {
      // End and Escape leave at once, returning false; only Ctrl+C asks first.
      case Ui::KeyCode::End:
      case Ui::KeyCode::Escape: return false;  // before the copying page, Cancel asks nothing
      // A refused Next (empty folder, too little space) shows its message through the front end,
      // drawn over this page, and the page stays.
      case Ui::KeyCode::Enter: wizard.Next(); continue;
      case Ui::KeyCode::Control:
        if (key.text == "b") wizard.Back();
        if (key.text == "c" && ConfirmCancel(setup)) return false;  // the close box: asks on every page
        continue;
      // Outside the folder field, Backspace goes back a page. Inside it, Backspace removes the
      // whole UTF-8 character before the cursor.
      case Ui::KeyCode::Backspace:
        if (!editing) {
          wizard.Back();
        } else if (_cursor > 0) {
          const size_t from = PreviousChar(folder, _cursor);
          folder.erase(from, _cursor - from);
          _cursor = from;
          // The space line depends on the folder text, so each edit redoes it.
          wizard.destination.RefreshSpaceText();
        }
        continue;
      default: break;
    }
    if (editing) {
      // A key's text is inserted at the cursor only if the field then stays within kMaxFolderText
      // bytes; a key that would pass the limit is ignored.
      if (key.code == Ui::KeyCode::Char && folder.size() + key.text.size() <= kMaxFolderText) {
        folder.insert(_cursor, key.text);
        _cursor += key.text.size();
        wizard.destination.RefreshSpaceText();
      } else if (key.code == Ui::KeyCode::Delete && _cursor < folder.size()) {
        folder.erase(_cursor, NextChar(folder, _cursor) - _cursor);
        wizard.destination.RefreshSpaceText();
      } else if (key.code == Ui::KeyCode::Left) {
        _cursor = PreviousChar(folder, _cursor);
      } else if (key.code == Ui::KeyCode::Right) {
        _cursor = NextChar(folder, _cursor);
      } else if (key.code == Ui::KeyCode::Home) {
        _cursor = 0;
      } else if (key.code == Ui::KeyCode::EndKey) {
        _cursor = folder.size();
      }
      continue;
    }
    const bool space = key.code == Ui::KeyCode::Char && key.text == " ";
    // Space ticks the all-users box only when the script shows it.
    if (page == WizardPage::Welcome && space && setup.allUsersBoxShown) setup.allUsers = !setup.allUsers;
    if (page == WizardPage::DirectX && space) setup.installDirectX = !setup.installDirectX;
    if (page == WizardPage::Licence) {
      // A and D pick a radio directly, and Space flips it. Each goes through ChooseLicence, so
      // Next follows the choice.
      if (IsKey(key, 'a'))
        wizard.ChooseLicence(kLicenceAgree);
      else if (IsKey(key, 'd'))
        wizard.ChooseLicence(kLicenceDisagree);
      else if (space)
        wizard.ChooseLicence(wizard.licence.radioIndex == kLicenceAgree ? kLicenceDisagree : kLicenceAgree);
    }
    if (page == WizardPage::Information || page == WizardPage::Licence) {
      const std::string& text = page == WizardPage::Information ? wizard.information : wizard.licence.text;
      const int height = page == WizardPage::Information ? BodyHeight() : BodyHeight() - 3;
      // Scrolling uses the same width and height as DrawPage, so the scroll limits match what is
      // drawn.
      Scroll(key, int(TextLines(setup, text, BodyWidth()).size()), height, &_top);
    }
  }
}

void TerminalWizard::DrawCopying(CSetupObject& setup, const Copying& copying) {
  std::vector<std::string> body = Ui::WrapText(Text(setup, "SETUP_WIZARD_STP_MESSAGE"), BodyWidth());
  body.emplace_back();
  body.push_back(ProgressBar(copying.percent, BodyWidth()));
  body.emplace_back();
  body.push_back(Text(setup, "SETUP_WIZARD_STP_SOURCE") + copying.source);
  body.push_back(Text(setup, "SETUP_WIZARD_STP_DESTINATION") + copying.destination);
  // The picture line names the file of the slide-show picture the last tick chose.
  if (copying.picture >= 0) {
    body.emplace_back();
    body.push_back("* " + setup.pictures[size_t(copying.picture)].file);
  }
  Frame(Text(setup, "SETUP_WIZARD_STP_TITLE"), body, "[ " + _words.cancel + " ]    Esc: " + _words.cancel);
}

bool TerminalWizard::RunCopyingPage(CSetupObject& setup) {
  WizardCopying page(setup);
  page.Start();
  Copying copying;
  // drawn starts at 0, so the first change is drawn at once.
  uint64_t drawn = 0;
  bool changed = true;
  for (;;) {
    const CopyingTick tick = page.Tick();
    // Each tick reports only what changed; its -1 and false fields keep the last values shown.
    if (tick.percent >= 0) copying.percent = tick.percent;
    if (tick.sourceChanged) copying.source = tick.sourceText;
    if (tick.destinationChanged) copying.destination = tick.destinationText;
    if (tick.picture >= 0) copying.picture = tick.picture;
    changed |= tick.percent >= 0 || tick.sourceChanged || tick.destinationChanged || tick.picture >= 0;
    const uint64_t now = Platform::MonotonicNanoseconds();
    // A finished tick is drawn regardless of the 50 ms gap, so the final state is always shown.
    if (tick.finished || (changed && now - drawn >= kRedrawNanoseconds)) {
      DrawCopying(setup, copying);
      drawn = now;
      changed = false;
    }
    if (tick.finished) return true;
    // While the copy runs, ReadKey is given 2, and otherwise 0, never the -1 the other pages use.
    // This lets the ticks go on without a key.
    const Ui::Key key = _screen.ReadKey(setup.IsCopyRunning() ? 2 : 0);
    if (key.code == Ui::KeyCode::Escape || (key.code == Ui::KeyCode::Control && key.text == "c")) {
      // ConfirmCancelHeld holds the run while it asks. A No resets drawn, so the page is redrawn
      // at once.
      if (page.ConfirmCancelHeld()) return false;
      changed = true;  // the question covered the page
      drawn = 0;
    }
  }
}

SetupAnswer TerminalWizard::Message(const std::string& caption, const std::string& text,
                                    const SetupMessageStyle& style) {
  const bool yesNo = style.buttons == SetupButtons::YesNo;
  // In a Yes/No question, Enter answers with the unattended answer when that is Yes, and with No
  // otherwise. Any other style answers with Ok.
  const SetupAnswer byDefault =
      yesNo ? (style.answerUnattended == SetupAnswer::Yes ? SetupAnswer::Yes : SetupAnswer::No) : SetupAnswer::Ok;
  // The box's text width is the columns minus 8, at least 20 and at most 70. 80 columns give 70,
  // and 50 give 42.
  const size_t width = std::min<size_t>(size_t(std::max(_screen.Columns() - 8, 20)), 70);
  std::vector<std::string> box = {"+" + std::string(width + 2, '-') + "+", "| " + Ui::FitWidth(caption, width) + " |",
                                  "|" + std::string(width + 2, '-') + "|"};
  for (const std::string& line : Ui::WrapText(text, width)) box.push_back("| " + Ui::FitWidth(line, width) + " |");
  const TerminalTexts& w = _words;
  // The hint reads like "(Y/N, Enter: No)", and the brackets around a word mark the default.
  const std::string keys = "(" + KeyLetter(w.yes) + "/" + KeyLetter(w.no) + ", Enter: ";
  const std::string buttons =
      yesNo ? (byDefault == SetupAnswer::Yes ? "[ " + w.yes + " ]   " + w.no + "      " + keys + w.yes + ")"
                                             : " " + w.yes + "    [ " + w.no + " ]     " + keys + w.no + ")")
            : "[ " + w.ok + " ]    (Enter)";
  box.push_back("| " + std::string(width, ' ') + " |");
  box.push_back("| " + Ui::FitWidth(buttons, width) + " |");
  box.push_back("+" + std::string(width + 2, '-') + "+");
  // The box is drawn over a copy of the last frame, padded to at least the screen's rows and
  // centred both ways. A box wider than the screen starts at column 0.
  std::vector<std::string> frame = _frame;
  frame.resize(size_t(std::max(_screen.Rows(), int(box.size()))));
  const size_t top = (frame.size() - box.size()) / 2;
  const size_t left = (size_t(_screen.Columns()) - std::min(size_t(_screen.Columns()), width + 4)) / 2;
  // The frame line is fitted to `left` columns, and the box line follows it.
  for (size_t i = 0; i < box.size(); ++i) frame[top + i] = Ui::FitWidth(frame[top + i], left) + box[i];
  for (;;) {
    _screen.Draw(frame);
    const Ui::Key key = _screen.ReadKey(-1);
    // End returns the unattended answer, as a run without a person would get.
    if (key.code == Ui::KeyCode::End) return style.answerUnattended;
    if (key.code == Ui::KeyCode::Enter) return byDefault;
    if (!yesNo && key.code == Ui::KeyCode::Escape) return SetupAnswer::Ok;
    // The first letters of the words, else the English ones.
    if (yesNo && IsAnswer(key, w.yes, 'y') && !IsAnswer(key, w.no, '\0')) return SetupAnswer::Yes;
    if (yesNo && (IsAnswer(key, w.no, 'n') || key.code == Ui::KeyCode::Escape)) return SetupAnswer::No;
  }
}

void TerminalWizard::ShowResultDialog(CSetupObject& setup) {
  const std::array<ResultBox, kResultBoxCount> boxes = ResultBoxes(setup.finishingActions);
  std::array<bool, kResultBoxCount> ticks{};
  // `shown` lists the indexes of the visible boxes, and `selected` is a position in that list, not
  // a box index.
  std::vector<size_t> shown;
  for (size_t i = 0; i < boxes.size(); ++i) {
    ticks[i] = boxes[i].ticked;
    if (boxes[i].shown) shown.push_back(i);
  }
  size_t selected = 0;
  for (;;) {
    std::vector<std::string> body = Ui::WrapText(Text(setup, "SETUP_RESULTOK_MESSAGE"), BodyWidth());
    body.emplace_back();
    for (size_t n = 0; n < shown.size(); ++n)
      body.push_back((n == selected ? "> " : "  ") +
                     Box(ticks[shown[n]], LocalizeWizardText(setup, boxes[shown[n]].label)));
    const std::string footer =
        "[ " + Text(setup, "SETUP_RESULTOK_OK") + " ]    Space: " + _words.tick + "  Enter: " + _words.ok;
    Frame(Text(setup, "SETUP_RESULTOK_TITLE"), body, footer);
    const Ui::Key key = _screen.ReadKey(-1);
    if (key.code == Ui::KeyCode::End || key.code == Ui::KeyCode::Escape) return;  // closed: nothing ticked
    if (key.code == Ui::KeyCode::Enter) {
      StoreTickedActions(setup, ticks);
      return;
    }
    // With no box shown, only Enter, Escape and End do anything.
    if (shown.empty()) continue;
    if (key.code == Ui::KeyCode::Up && selected > 0) --selected;
    if (key.code == Ui::KeyCode::Down && selected + 1 < shown.size()) ++selected;
    if (key.code == Ui::KeyCode::Char && key.text == " ") ticks[shown[selected]] = !ticks[shown[selected]];
  }
}
