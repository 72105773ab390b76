// Test front end: records what the window shows and answers questions from
// a script.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "Ui/Dialogs.h"
#include "Ui/ProgressWindow.h"

// Each call is recorded in a public field that the tests read directly. Every box is stored as
// "title|text". AskAbortRetryIgnore pops the scripted answers, then answers Abort once they run
// out.
class FakeFrontEnd : public Ui::IProgressWindow, public Ui::IDialogs {
 public:
  bool Create(bool visible) override {
    visible_ = visible;
    // The requested visibility is recorded even when creation is set to fail.
    return createSucceeds;
  }
  void Show() override { visible_ = true; }
  void SetTitle(const char* text) override { title = text; }
  void SetStatus(const char* text) override { statuses.push_back(text); }
  // The added text is ignored; log holds the whole text, as the real window shows it.
  void SetLog(const std::string& text, const std::string& added) override { log = text; }
  void SetProgress(int percent, const char* text) override {
    this->percent = percent;
    percents.push_back(percent);
    percentText = text;
  }
  void EnableOk(bool enable) override { okEnabled = enable; }
  void StartAnimation() override { animating = true; }
  void StopAnimation() override { animating = false; }
  bool IsOpen() override { return open; }
  // Closing the window at once makes any wait for the user return immediately.
  void RunUntilClosed() override { open = false; }

  void ShowMessage(const char* title, const char* text, Ui::MessageIcon icon) override {
    boxes.push_back(std::string(title) + "|" + text);
  }
  bool AskYesNo(const char* title, const char* text) override {
    boxes.push_back(std::string(title) + "|" + text);
    return yes;
  }
  Ui::AbortRetryIgnore AskAbortRetryIgnore(const char* title, const char* text, bool retryDefault) override {
    boxes.push_back(std::string(title) + "|" + text);
    if (answers.empty()) return Ui::AbortRetryIgnore::Abort;
    Ui::AbortRetryIgnore a = answers.front();
    answers.pop_front();
    return a;
  }
  // The lines are recorded as given and choice is returned unchanged, so a test gives the index in
  // the order the lines were passed. -1 acts as Cancel.
  int ChooseFromList(const char* title, const char* prompt, const std::vector<std::string>& lines) override {
    listShown = lines;
    return choice;
  }

  bool createSucceeds = true;
  bool visible_ = false;
  bool open = true;
  bool okEnabled = false;
  bool animating = false;
  bool yes = true;
  int choice = -1;
  // This stays -1 until the first SetProgress, which tells whether progress was ever shown.
  int percent = -1;
  std::string title, log, percentText;
  std::vector<std::string> statuses, boxes, listShown;
  std::vector<int> percents;
  std::deque<Ui::AbortRetryIgnore> answers;
};
