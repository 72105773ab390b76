// Test helper: an installation on a fresh private machine, with a front end
// that records every message and answers as told, and the texts of a small
// string table.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "El/Stringtable/Stringtable.h"
#include "Platform/File.h"
#include "Platform/Machine.h"
#include "Platform/System.h"
#include "Setup/SetupObject.h"
#include "Setup/SetupText.h"
#include "Setup/SetupWizard.h"

class RecordingFrontEnd : public ISetupFrontEnd {
 public:
  SetupAnswer ShowMessage(const std::string& caption, const std::string& text, const SetupMessageStyle& style) override {
    messages.push_back(text);
    return style.buttons == SetupButtons::YesNo ? (answerYes ? SetupAnswer::Yes : SetupAnswer::No) : SetupAnswer::Ok;
  }
  void LogMessage(const std::string& caption, const std::string& text) override { messages.push_back(text); }
  bool RunWizard(CSetupObject& setup) override {
    ++wizards;
    if (!finishWizard) return false;
    setup.RunCopyingPage();
    return true;
  }
  void ShowProgress(uint64_t copied, uint64_t total, const std::string& file) override { progress.push_back(copied); }
  // Offers the shown boxes and answers OK with each ticked or not as told.
  void ShowResultDialog(CSetupObject& setup) override {
    std::array<bool, kResultBoxCount> ticks{};
    const std::array<ResultBox, kResultBoxCount> boxes = ResultBoxes(setup.finishingActions);
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (!boxes[i].shown) continue;
      offered.push_back(LocalizeWizardText(setup, boxes[i].label));
      ticks[i] = tickActions;
    }
    StoreTickedActions(setup, ticks);
  }
  bool AskForDisc(const std::string& caption, const std::string& text) override { return false; }
  // Looks as a waiting window does, calling `beforeDiscLook` (the user at
  // the drive) before each look; gives up after `discLooks` looks.
  bool WaitForDisc(const std::string& caption, const std::string& text, const std::function<bool()>& found) override {
    discPrompts.push_back(text);
    for (int look = 0; look < discLooks; ++look) {
      if (beforeDiscLook) beforeDiscLook(look);
      if (found()) return true;
    }
    return false;
  }
  std::vector<std::string> discPrompts;
  std::function<void(int)> beforeDiscLook;
  int discLooks = 0;

  std::vector<std::string> messages;
  std::vector<uint64_t> progress;
  std::vector<std::string> offered;
  bool tickActions = false;
  bool answerYes = true;
  bool finishWizard = true;
  int wizards = 0;
};

// The system's integration, except that it never restarts the machine.
class TestIntegration : public SystemSetupIntegration {
 public:
  bool RestartSystem() override {
    ++restarts;
    return false;
  }
  bool CreateDesktopShortcuts(CSetupObject&) override {
    ++desktopShortcuts;
    return true;
  }
  int restarts = 0;
  int desktopShortcuts = 0;
};

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _dir = Platform::MakeTempFolder("gk-setup-");
    ASSERT_FALSE(_dir.empty());
    const char* old = Platform::GetEnv("GK_MACHINE_ROOT");
    _hadRoot = old != nullptr;
    if (old) _oldRoot = old;
    Platform::SetEnv("GK_MACHINE_ROOT", (_dir + "/machine").c_str());
    Platform::CreateFolders((_dir + "/machine/drive_c").c_str());
    Platform::CreateFolders((_dir + "/src").c_str());
    ClearStringtables();
    SetLanguage("English");
    _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
    _setup->sourceDirectory = Src("");
    _setup->volumeDirectory = _setup->sourceDirectory;
    _setup->sources.SetResourceModulePath(Src("no-module.exe"));
  }

  void TearDown() override {
    _setup.reset();
    ClearStringtables();
    Platform::SetEnv("GK_MACHINE_ROOT", _hadRoot ? _oldRoot.c_str() : nullptr);
    Platform::RemoveTree(_dir.c_str());
  }

  // A path in the package's source folder, "\"-terminated when empty.
  std::string Src(const std::string& name) const { return _dir + "/src/" + name; }
  std::string Dest(const std::string& name) const { return _dir + "/dest/" + name; }

  static void Write(const std::string& path, const std::string& bytes) {
    std::string folder = path.substr(0, path.find_last_of("/\\"));
    Platform::CreateFolders(folder.c_str());
    ASSERT_TRUE(Platform::WriteFileAtomic(path.c_str(), bytes.data(), bytes.size()));
  }
  static std::string Read(const std::string& path) {
    std::string out;
    Platform::FileHandle h = Platform::Files().OpenRead(path.c_str());
    if (!Platform::IsValid(h)) return "<missing>";
    char buf[65536];
    for (int64_t n; (n = Platform::Files().Read(h, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    Platform::Files().Close(h);
    return out;
  }

  // Texts of the "global" table, from CSV text.
  void LoadTexts(const std::string& csv) {
    Write(_dir + "/texts.csv", "LANGUAGE,English\n" + csv);
    ASSERT_TRUE(LoadStringtable("global", (_dir + "/texts.csv").c_str()));
  }

  // Reads and interprets a script given as lines.
  bool Interpret(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    _setup->SetScriptText(text);
    return _setup->InterpretSetupScript();
  }

  // Runs the copy steps (10 to 12) to their end; the step they end at.
  int RunCopy() {
    int step = 10;
    while (step == 10 || step == 11) step = _setup->RunStep(step);
    if (step == 12) step = _setup->RunStep(12);
    return step;
  }

  std::string _dir;
  bool _hadRoot = false;
  std::string _oldRoot;
  RecordingFrontEnd _frontEnd;
  TestIntegration _integration;
  std::unique_ptr<CSetupObject> _setup;
};
