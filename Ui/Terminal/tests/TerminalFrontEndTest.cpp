// The terminal front end over files standing in for the standard streams:
// answers typed, answers missing (end of input), and what is printed where.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Ui/Terminal/TerminalFrontEnd.h"

namespace {

class Terminal {
 public:
  // Each stream is an anonymous temporary file. The input is written first and rewound so the
  // front end reads it from the start.
  explicit Terminal(const std::string& input, bool inputIsTerminal = false, bool outputIsTerminal = false) {
    _in = tmpfile();
    _out = tmpfile();
    _err = tmpfile();
    fputs(input.c_str(), _in);
    rewind(_in);
    ui = std::make_unique<Ui::TerminalFrontEnd>(
        Ui::TerminalFrontEnd::Streams{_in, _out, _err, inputIsTerminal, outputIsTerminal});
  }
  ~Terminal() {
    fclose(_in);
    fclose(_out);
    fclose(_err);
  }
  // Read flushes, rewinds and reads to the end, so Out and Err return everything written so far.
  std::string Out() { return Read(_out); }
  std::string Err() { return Read(_err); }

  std::unique_ptr<Ui::TerminalFrontEnd> ui;

 private:
  static std::string Read(FILE* f) {
    fflush(f);
    rewind(f);
    std::string s;
    int c;
    while ((c = fgetc(f)) != EOF) s += char(c);
    return s;
  }
  FILE* _in;
  FILE* _out;
  FILE* _err;
};

TEST(TerminalFrontEnd, EndOfInputNeverWaits) {
  // The input counts as a terminal here, so prompts and the wait for Enter are printed, yet the
  // empty input ends every wait at once.
  Terminal t("", true);
  t.ui->ShowMessage("Title", "Text", Ui::MessageIcon::Error);
  EXPECT_FALSE(t.ui->AskYesNo("Title", "Continue?"));
  // The answer is Abort even though Retry is the default, because -1 at the end of input maps to
  // Abort.
  EXPECT_EQ(t.ui->AskAbortRetryIgnore("Title", "Broken", true), Ui::AbortRetryIgnore::Abort);
  EXPECT_EQ(t.ui->ChooseFromList("Title", "Pick", {"Gold", "Retail"}), -1);
  t.ui->RunUntilClosed();
  EXPECT_FALSE(t.ui->IsOpen());
  // The message is printed to the error stream, not the output.
  EXPECT_NE(t.Err().find("Title\nText\n"), std::string::npos);
}

TEST(TerminalFrontEnd, QuestionsTakeTypedAnswers) {
  struct Case {
    const char* input;
    bool yes;
  } yesNo[] = {{"y\n", true}, {"YES\n", true}, {"n\n", false}, {"maybe\n\ny\n", true}, {"no", false}};
  for (const Case& c : yesNo) {
    Terminal t(c.input);
    EXPECT_EQ(t.ui->AskYesNo("T", "Q"), c.yes) << c.input;
  }
  struct Ari {
    const char* input;
    bool retryDefault;
    Ui::AbortRetryIgnore answer;
  } ari[] = {{"r\n", false, Ui::AbortRetryIgnore::Retry},
             {"ignore\n", false, Ui::AbortRetryIgnore::Ignore},
             {"\n", true, Ui::AbortRetryIgnore::Retry},
             {"\n", false, Ui::AbortRetryIgnore::Abort},
             {"x\na\n", true, Ui::AbortRetryIgnore::Abort}};
  for (const Ari& c : ari) {
    Terminal t(c.input);
    EXPECT_EQ(t.ui->AskAbortRetryIgnore("T", "Q", c.retryDefault), c.answer) << c.input;
  }
  struct Choice {
    const char* input;
    int index;
  } choices[] = {{"2\n", 1}, {"\n", 0}, {"c\n", -1}, {"7\n1\n", 0}};
  for (const Choice& c : choices) {
    Terminal t(c.input);
    EXPECT_EQ(t.ui->ChooseFromList("T", "Pick", {"Gold", "Retail"}), c.index) << c.input;
  }
}

// A program's own words are shown and answered with; the English answers
// still count, so a script answers the same in every language.
TEST(TerminalFrontEnd, QuestionsUseTheWordsTheProgramGivesAndStillTakeEnglish) {
  Ui::TerminalWords german;
  german.yes = "Ja";
  german.no = "Nein";
  german.cancel = "Abbrechen";
  german.numberOr = "Nummer, oder";
  german.pressEnterToContinue = "Weiter mit Enter.";
  struct Case {
    const char* input;
    bool yes;
  } yesNo[] = {{"j\n", true}, {"JA\n", true}, {"nein\n", false}, {"y\n", true}, {"no\n", false}};
  for (const Case& c : yesNo) {
    Terminal t(c.input);
    t.ui->SetWords(german);
    EXPECT_EQ(t.ui->AskYesNo("T", "Q"), c.yes) << c.input;
    // The marked words are lowered, so "Ja" shows as "[j]a".
    EXPECT_NE(t.Err().find("\n[j]a / [n]ein: "), std::string::npos) << t.Err();
  }
  struct Choice {
    const char* input;
    int index;
  } choices[] = {{"a\n", -1}, {"abbrechen\n", -1}, {"c\n", -1}, {"2\n", 1}};
  for (const Choice& c : choices) {
    Terminal t(c.input);
    t.ui->SetWords(german);
    EXPECT_EQ(t.ui->ChooseFromList("T", "Pick", {"Gold", "Retail"}), c.index) << c.input;
    EXPECT_NE(t.Err().find("Nummer, oder [a]bbrechen (Enter: 1): "), std::string::npos) << t.Err();
  }
  // The input counts as a terminal, so the message waits, and its "\n" answers the wait.
  Terminal t("\n", true);
  t.ui->SetWords(german);
  t.ui->ShowMessage("T", "Text", Ui::MessageIcon::Information);
  EXPECT_NE(t.Err().find("Weiter mit Enter.\n"), std::string::npos) << t.Err();
  // The defaults are the English words.
  Terminal english("c\n");
  EXPECT_EQ(english.ui->ChooseFromList("T", "Pick", {"Gold"}), -1);
  EXPECT_NE(english.Err().find("Number, or [c]ancel (Enter: 1): "), std::string::npos);
}

TEST(TerminalFrontEnd, HiddenWindowPrintsItsLogWhenShown) {
  Terminal t("");
  ASSERT_TRUE(t.ui->Create(false));
  t.ui->SetLog("first\r\n", "first\r\n");
  // The output is no terminal, so this progress, set while hidden, is never printed; Show prints
  // only the log.
  t.ui->SetProgress(3, "3 %");
  EXPECT_EQ(t.Out(), "");
  t.ui->Show();
  t.ui->SetTitle("Game: Updating");
  t.ui->SetLog("first\r\nsecond\r\n", "second\r\n");
  t.ui->SetProgress(50, "50 %");
  // The same text again prints nothing.
  t.ui->SetProgress(50, "50 %");
  EXPECT_EQ(t.Out(), "first\nGame: Updating\nsecond\n50 %\n");
}

TEST(TerminalFrontEnd, ProgressIsRedrawnInPlaceOnATerminal) {
  Terminal t("", false, true);
  t.ui->Create(true);
  t.ui->SetProgress(10, "10 %");
  t.ui->SetProgress(20, "20 %");
  t.ui->SetStatus("Checking file a");
  // Each draw starts with "\r\033[K". The status clears the line, prints its own line, and the
  // progress is drawn again below it.
  EXPECT_EQ(t.Out(), "\r\033[K10 %\r\033[K20 %\r\033[KChecking file a\n\r\033[K20 %");
}

}  // namespace

TEST(TerminalFrontEnd, TextAnswersReplaceKeepOrEnd) {
  // The input is a new folder, then an empty line, then the end of input.
  Terminal t("/srv/games\n\n");
  std::string text = "C:\\Games";
  EXPECT_TRUE(t.ui->AskText("Title", "Folder", &text));
  EXPECT_EQ("/srv/games", text);
  EXPECT_TRUE(t.ui->AskText("Title", "Folder", &text));
  EXPECT_EQ("/srv/games", text);
  EXPECT_FALSE(t.ui->AskText("Title", "Folder", &text));
  EXPECT_EQ("/srv/games", text);
  // The prompt shows the value from before the first answer.
  EXPECT_NE(std::string::npos, t.Err().find("Folder\n(Enter: C:\\Games): "));
}
