// The patch window's rules: the log's limit, the percentage, the boxes.
#include <gtest/gtest.h>

#include "Updrift/ConsoleWindow.h"
#include "Updrift/Messages.h"
#include "Updrift/tests/FakeFrontEnd.h"

namespace {

// Before each test the fixture sets the application name and version that the messages use. The
// window is given the fake as both its progress window and its dialogs.
class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageAppName("Vanterra Interactive");
    SetMessageVersion("9.99");
  }
  FakeFrontEnd ui;
  ConsoleWindowProgress window{ui, ui};
};

TEST_F(Window, CreateClearsStatusAndStartsTheAnimation) {
  ASSERT_TRUE(window.Create(false));
  EXPECT_FALSE(ui.visible_);
  EXPECT_EQ(ui.statuses, std::vector<std::string>{""});
  EXPECT_TRUE(ui.animating);
  // Only the front end's result decides: a failing fake Create makes the window's Create return
  // false.
  ui.createSucceeds = false;
  EXPECT_FALSE(window.Create(false));
}

TEST_F(Window, ProgressPercentages) {
  struct Case {
    uint64_t total, add;
    int percent;
  } cases[] = {{1000000, 5000, 3}, {0, 5000, 3}, {1000, 500, 50}, {1000, 999, 99}, {1000, 5000, 100}, {3, 1, 33}};
  for (const Case& c : cases) {
    window.SetProgressRange(c.total);
    window.AddProgress(c.add);
    EXPECT_EQ(ui.percent, c.percent) << c.total << " " << c.add;
    EXPECT_EQ(ui.percentText, std::to_string(c.percent) + " %");
  }
  window.SetProgressRange(100);
  window.AddProgress(60);
  window.AddProgress(30);
  EXPECT_EQ(ui.percent, 90);
}

TEST_F(Window, LogDropsItsOldestLines) {
  // AppendLog(10, name) logs "File <name> is missing.". 2000 such lines exceed kLogLimit, so the
  // oldest are dropped from the front, on a line boundary.
  for (int i = 0; i < 2000; ++i) window.AppendLog(10, ("file" + std::to_string(i)).c_str());
  std::string log = window.LogText();
  EXPECT_EQ(ui.log, log);
  EXPECT_LE(log.size(), ConsoleWindow::kLogLimit + 100);
  EXPECT_GT(log.size(), ConsoleWindow::kLogLimit - 100);
  EXPECT_EQ(log.compare(0, 5, "File "), 0);  // starts at a whole line
  EXPECT_NE(log.find("File file1999 is missing.\r\n"), std::string::npos);
  EXPECT_EQ(log.find("File file0 is missing."), std::string::npos);
}

TEST_F(Window, CaptionStatusAndPhaseError) {
  SetMessageAppName("Ridge Runner");
  window.SetCaption(16, "1.00", "1.02");
  EXPECT_EQ(ui.title, "Ridge Runner: Updating version 1.00 to version 1.02...");
  window.SetStatusMessage(18, "Data\\a.pak");
  EXPECT_EQ(ui.statuses.back(), "Checking file Data\\a.pak");
  EXPECT_FALSE(window.IsFinished());
  ShowPhaseError(window, "Data\\a.pak", 3);
  EXPECT_TRUE(window.IsFinished());
  EXPECT_NE(window.LogText().find("Error in file Data\\a.pak, phase 3.\r\n"), std::string::npos);
  // The fake's RunUntilClosed closes the window, so WaitForOk returns at once with OK enabled.
  window.WaitForOk(true);
  EXPECT_TRUE(ui.okEnabled);
  EXPECT_FALSE(window.IsOpen());
}

TEST_F(Window, AbortRetryIgnoreAsksAgainWhenRetryIsNotAllowed) {
  ui.answers = {Ui::AbortRetryIgnore::Retry, Ui::AbortRetryIgnore::Retry, Ui::AbortRetryIgnore::Ignore};
  // When retry is not allowed, each Retry asks again. Two Retries and an Ignore make three boxes
  // and the result 2. The codes print as eight hex digits.
  EXPECT_EQ(AskAbortRetryIgnore(ui, false, 12, "a.pak", 1u, 2u), 2);
  ASSERT_EQ(ui.boxes.size(), 3u);
  EXPECT_EQ(ui.boxes[0], "Vanterra Interactive Patch|Error found in file a.pak (00000001!=00000002)");
  ui.answers = {Ui::AbortRetryIgnore::Retry};
  // With retry allowed, Retry gives 1, and the now empty script answers Abort, which gives 0.
  EXPECT_EQ(AskAbortRetryIgnore(ui, true, 30, "a.pak"), 1);
  EXPECT_EQ(AskAbortRetryIgnore(ui, true, 30, "a.pak"), 0);
  ShowMessageBox(ui, "Patch file is corrupted, error 1.", Ui::MessageIcon::Error);
  EXPECT_EQ(ui.boxes.back(), "Vanterra Interactive Patch|Patch file is corrupted, error 1.");
}

}  // namespace
