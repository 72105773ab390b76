// The installer's start-up and its run loop.
#include "Setup/PelSetupApp.h"

#include "El/Stringtable/Stringtable.h"
#include "Es/AppFrame.h"
#include "Platform/File.h"
#include "Platform/Interrupt.h"
#include "Platform/Locale.h"
#include "Platform/System.h"
#include "Setup/SetupNames.h"
#include "Setup/SetupText.h"

namespace {

// The libraries' log lines and reports go to the run log, not to a
// terminal the user watches.
class SetupAppFrame : public AppFrameFunctions {
 public:
  // Run installs this frame and removes it before the frame goes out of scope.
  explicit SetupAppFrame(CSetupObject& setup) : _setup(setup) {}

 protected:
  void Output(const char* line) override { _setup.Log(line); }

 private:
  CSetupObject& _setup;
};

// The name matches in any case, the value keeps its own: "-DIR=C:\Games" gives "C:\Games". A bare
// "-dir" is not taken.
bool TakeOption(const std::string& word, const char* name, std::string* value) {
  const std::string prefix = std::string(name) + "=";
  if (!StartsWithIgnoringCase(word, prefix)) return false;
  *value = word.substr(prefix.size());
  return true;
}

// "a, b,,c" as a, b and c.
std::vector<std::string> SplitTaskNames(const std::string& list) {
  std::vector<std::string> names;
  size_t start = 0;
  // "<=" lets the field after the last comma be read; blanks are trimmed on both sides and empty
  // fields are dropped.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    size_t first = list.find_first_not_of(' ', start), last = list.find_last_not_of(' ', comma - 1);
    if (first < comma && last != std::string::npos && last >= first) names.push_back(list.substr(first, last - first + 1));
    start = comma + 1;
  }
  return names;
}

}  // namespace

SetupCommandLine ParseSetupCommandLine(const std::vector<std::string>& arguments) {
  SetupCommandLine line;
  std::vector<std::string> rest;
  std::string tasks;
  // A later -tasks replaces an earlier one; unknown words are set aside.
  for (const std::string& word : arguments) {
    if (EqualIgnoringCase(word, "-silent")) line.silent = true;
    else if (TakeOption(word, "-tasks", &tasks)) line.tasks = SplitTaskNames(tasks);
    else if (!TakeOption(word, "-dir", &line.destination) && !TakeOption(word, "-lang", &line.language) &&
             !TakeOption(word, "-log", &line.logFile))
      rest.push_back(word);
  }
  // Only a single leftover word is used; with two or more, all are ignored.
  if (rest.size() == 1) {
    if (EqualIgnoringCase(rest[0], "-debug")) line.debug = true;
    else line.resourceModule = rest[0];
  }
  return line;
}

std::string LanguageSuffix(const std::string& language) {
  if (language.empty() || EqualIgnoringCase(language, "English")) return std::string();
  // "German" gives ".german"; an empty or English language gives no suffix.
  return LowerAscii("." + language);
}

CPelSetupApp::CPelSetupApp(ISetupFrontEnd& frontEnd, ISetupIntegration& integration) : _setup(frontEnd, integration) {
  _setup.owner = this;
}

void CPelSetupApp::LoadTexts() {
  // A setup.csv in the current folder wins over the packaged table.
  if (Platform::FileExists("setup.csv")) {
    LoadStringtable("global", "setup.csv");
    return;
  }
  Platform::ByteRange bytes;
  if (!_setup.sources.FindSetupResource("SETUP.CSV", &bytes)) return;  // the run goes on without texts
  // The table loader reads files, through the preprocessor.
  const std::string temp = Platform::TempFolder() + "__localizeSetup.csv";
  if (Platform::WriteFileAtomic(temp.c_str(), bytes.data, bytes.size)) LoadStringtable("global", temp.c_str());
  // The temporary copy is deleted whether or not it was written.
  Platform::DeleteFile(temp.c_str());
}

int CPelSetupApp::Run(const std::vector<std::string>& arguments, bool installRights) {
  const SetupCommandLine line = ParseSetupCommandLine(arguments);
  SetupAppFrame frame(_setup);
  SetAppFrameFunctions(&frame);
  _setup.debug = line.debug;
  _setup.resourceModulePath = line.resourceModule;
  _setup.sources.SetResourceModulePath(line.resourceModule);
  _setup.silent = line.silent;
  _setup.silentTasks = line.tasks;
  _setup.destinationOverride = line.destination;
  _setup.runLogPath = line.logFile;
  _setup.installRights = installRights;
  // An interrupt is a cancel: what was done is undone before the end.
  Platform::CatchInterrupts();

  const std::string language =
      line.language.empty() ? LanguageNameFromLangId(Platform::UserDefaultLanguageId()) : line.language;
  SetLanguage(language.c_str());
  _setup.languageSuffix = LanguageSuffix(language);
  LoadTexts();
  // Looked up only after LoadTexts, since the text comes from the loaded table.
  _setup.applicationTitle = LocalizeSetupText("SETUP_STR_APP_NAME");
  _setup.Log("language " + language);

  // Runs until AdvanceSetup returns false; at step 11 each pass also waits for the copy.
  while (_setup.AdvanceSetup()) {
    if (_setup.currentStep == 11) _setup.WaitForCopy(kCopyWaitMilliseconds);
  }
  // Cleared before the local frame is destroyed, so no pointer to it outlives Run.
  SetAppFrameFunctions(nullptr);
  return ExitCodeOfResult(_setup.result);
}
