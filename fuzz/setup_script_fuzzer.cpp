// The installer's setup script and package file list on hostile input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "QuietReports.h"
#include "Setup/PackageSources.h"
#include "Setup/SetupObject.h"

namespace {

// A front end that asks no one: each message gets the answer its style gives for unattended runs,
// the wizard and disc prompts return false, and progress, logs and results are dropped.
class SilentFrontEnd : public ISetupFrontEnd {
 public:
  SetupAnswer ShowMessage(const std::string&, const std::string&, const SetupMessageStyle& style) override {
    return style.answerUnattended;
  }
  void LogMessage(const std::string&, const std::string&) override {}
  bool RunWizard(CSetupObject&) override { return false; }
  void ShowProgress(uint64_t, uint64_t, const std::string&) override {}
  void ShowResultDialog(CSetupObject&) override {}
  bool AskForDisc(const std::string&, const std::string&) override { return false; }
};

// Registrations are not wanted here: every step answers "nothing done".
class NoIntegration : public SystemSetupIntegration {
 public:
  bool CreateStartMenuShortcuts(CSetupObject&) override { return false; }
  bool RegisterProduct(CSetupObject&) override { return false; }
  bool CreateDesktopShortcuts(CSetupObject&) override { return false; }
  bool CreateSendToShortcuts(CSetupObject&) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SilenceReports();
  std::vector<PackageFile> files;
  // The same bytes are first read as a package file list, and every volume it yields must lie in 0
  // to 255.
  ParsePackageFileList({data, size}, &files);
  for (const PackageFile& file : files)
    if (file.volume < 0 || file.volume > 255) __builtin_trap();

  SilentFrontEnd frontEnd;
  NoIntegration integration;
  CSetupObject setup(frontEnd, integration);
  // Odd-length inputs run with debug set, so one corpus reaches both settings.
  setup.debug = size % 2 == 1;
  setup.sourceDirectory = "\\nonexistent-gk-fuzz\\";
  setup.sources.SetResourceModulePath("\\nonexistent-gk-fuzz\\package.exe");
  // The script lines split from the text must each be non-empty and at most 999 characters long.
  setup.SetScriptText(std::string(reinterpret_cast<const char*>(data), size));
  for (const std::string& line : setup.scriptLines)
    if (line.empty() || line.size() > 999) __builtin_trap();
  setup.InterpretSetupScript();
  // After interpretation, finishing actions must not exceed kMaxFinishingActions, and each log's
  // logNames must end with its own name.
  if (setup.finishingActions.size() > size_t(kMaxFinishingActions)) __builtin_trap();
  for (const CSetupLogFileItem& log : setup.logs)
    if (log.logNames.empty() || log.logNames.back() != log.name) __builtin_trap();
  return 0;
}
