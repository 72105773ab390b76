// The terminal front end: the progress window and the dialogs on standard
// streams, for Linux and for scripts.
//
// Log lines, the title and the status line go to the output; the progress
// is one line redrawn in place on a terminal and a plain "NN %" line per
// change otherwise. Message boxes print their title and text to the error
// stream and wait for Enter only when the input is a terminal. Questions
// are answered on the input. At the end of input nothing waits: a Yes/No
// question is answered No, Abort/Retry/Ignore Abort, a choice is cancelled,
// and RunUntilClosed returns, so a script never hangs.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Sync.h"
#include "Ui/Dialogs.h"
#include "Ui/ProgressWindow.h"

namespace Ui {

// The words of the questions and prompts, English unless a program gives
// its own (from its texts). An answer is also taken in English, so a
// script answers the same whatever the language.
struct TerminalWords {
  std::string yes = "yes", no = "no", cancel = "cancel";  // the answers; "[y]es" marks the first letter
  std::string numberOr = "Number, or";                   // before "[c]ancel (Enter: 1): "
  std::string pressEnterToContinue = "Press Enter to continue.";
  std::string pressEnterToClose = "Press Enter to close.";
};

class TerminalFrontEnd : public IProgressWindow, public IDialogs {
 public:
  struct Streams {
    FILE* in;
    FILE* out;
    FILE* err;
    bool inputIsTerminal;
    bool outputIsTerminal;
  };
  // The process's standard streams.
  static Streams StandardStreams();
  explicit TerminalFrontEnd(const Streams& streams) : _s(streams) {}
  void SetWords(const TerminalWords& words) { _words = words; }

  bool Create(bool visible) override;
  void Show() override;
  void SetTitle(const char* text) override;
  void SetStatus(const char* text) override;
  void SetLog(const std::string& text, const std::string& added) override;
  void SetProgress(int percent, const char* text) override;
  void EnableOk(bool enable) override {}
  void StartAnimation() override {}
  void StopAnimation() override {}
  bool IsOpen() override;
  void RunUntilClosed() override;

  void ShowMessage(const char* title, const char* text, MessageIcon icon) override;
  bool AskYesNo(const char* title, const char* text) override;
  AbortRetryIgnore AskAbortRetryIgnore(const char* title, const char* text, bool retryDefault) override;
  int ChooseFromList(const char* title, const char* prompt, const std::vector<std::string>& lines) override;
  // A line of text; an empty answer keeps `*text`. False at the end of input.
  bool AskText(const char* title, const char* prompt, std::string* text);

 private:
  // Writes whole lines to the output, keeping the progress line below them.
  void WriteLines(const std::string& text);
  void ClearProgressLine();
  void DrawProgressLine();
  // One answer line without its line end; false at the end of input.
  bool ReadAnswer(std::string* answer);
  // Asks until an answer is one of `choices` (first letters count); the
  // index of the choice, `empty` for an empty line, -1 at the end of input.
  int Ask(const std::string& question, const std::vector<std::string>& choices, int empty,
          const std::vector<std::string>& english = {});

  Streams _s;
  TerminalWords _words;
  Platform::Mutex _lock;
  bool _visible = false;
  bool _open = true;
  std::string _title;
  std::string _status;
  std::string _log;
  std::string _progress;  // the text of the progress line, "" before any
  bool _progressShown = false;
};

}  // namespace Ui
