// The step machine: one function from a step number to the next, the
// result at the end with its message, rollback and finishing actions.
#include "El/Install/SafePath.h"
#include "Platform/File.h"
#include "Platform/Interrupt.h"
#include "Platform/Process.h"
#include "Platform/Registry.h"
#include "Platform/Shell.h"
#include "Platform/System.h"
#include "Setup/SetupObject.h"
#include "Setup/SetupNames.h"
#include "Setup/SetupText.h"
#include "Setup/SetupWizard.h"

namespace {

constexpr uint32_t kWaitPoll = 100;

struct ResultMessage {
  int result;
  const char* key;
};
constexpr ResultMessage kResultMessages[] = {
    {ResultInternalError, "SETUP_STR_RESULT_INTERERR"},
    {ResultCancelled, "SETUP_STR_RESULT_CANCELUSER"},
    {ResultError, "SETUP_STR_RESULT_ERROR"},
};

// The parts of a finishing action line: kind, base and target.
struct FinishingAction {
  char kind = 0;
  char base = 0;
  std::string target;
};

FinishingAction ParseAction(const std::string& line) {
  FinishingAction a;
  if (line.size() < 7) return a;
  a.kind = char(line[0] & ~0x20);
  a.base = char(line[4] & ~0x20);
  const size_t bar = line.find('|', 6);
  a.target = line.substr(6, bar == std::string::npos ? std::string::npos : bar - 6);
  return a;
}

// "%L" is the language suffix when that file exists, else nothing when
// that one does; else the suffixed form stays.
std::string LocalizedTarget(const std::string& target, const std::string& suffix) {
  auto replaced = [&](const std::string& with) {
    std::string out = target;
    for (size_t at; (at = out.find("%L")) != std::string::npos;) out.replace(at, 2, with);
    return out;
  };
  const std::string withSuffix = replaced(suffix);
  if (Platform::FileExists(withSuffix.c_str())) return withSuffix;
  const std::string plain = replaced("");
  return Platform::FileExists(plain.c_str()) ? plain : withSuffix;
}

}  // namespace

bool CSetupObject::AdvanceSetup() {
  currentStep = RunStep(currentStep);
  return currentStep != kStepEnd;
}

void CSetupObject::RunCopyingPage() {
  currentStep = 10;
  while (currentStep != 100 && currentStep != kStepEnd) {
    currentStep = RunStep(currentStep);
    if (currentStep == 11) WaitForCopy(kCopyWaitMilliseconds);
  }
}

int CSetupObject::RunStep(int step) {
  // Ctrl+C (or a closed console) is a cancel the user confirmed: the run
  // ends as cancelled and is rolled back; the rollback itself is not cut.
  if (Platform::InterruptRequested() && !cancelConfirmed && step != 100 && step != kStepEnd) {
    Log("interrupted");
    cancelConfirmed = true;
    result = ResultCancelled;
    return 100;
  }
  if (step != 11 && step != 48) Log("step " + std::to_string(step));
  switch (step) {
    case 0: return Step0();
    case 1: return Step1();
    case 10: {
      if (!BeginJournal()) {
        result = ResultError;
        return 100;
      }
      Platform::MutexLock lock(_copyLock);
      _copy.copiedBytes = 0;
      return 11;
    }
    case 11: {
      const int next = CopyLoopStep();
      const CopyState progress = CopyProgress();
      _frontEnd.ShowProgress(progress.copiedBytes, uint64_t(totalSize), progress.destinationPath);
      return next;
    }
    case 12: StopCopy(); return 20;
    case 20:
      if (directx == DirectXMode::Silent || (directx == DirectXMode::Dialog && installDirectX))
        _integration.InstallDirectX(*this);
      return 25;
    case 25:
      if (installOpenAL) _integration.InstallOpenAL(*this);
      return 28;
    case 28: _integration.AddFirewallExceptions(*this); return 30;
    case 30: _integration.CreateStartMenuShortcuts(*this); return 40;
    case 40: _integration.RegisterProduct(*this); return 45;
    case 45: _integration.RegisterGameExplorer(*this); return 48;
    case 48: return _integration.StepProgramRunner(*this) ? 50 : 48;
    case 50:
      for (const std::string& text : pTexts) {
        AddRecords(applicationLogList, UninstallRecordKind::Text, text);
        if (!text.empty() && text[0] == 'P')
          AddRecords(applicationLogList, UninstallRecordKind::Text, "M:" + DestinationPath());
      }
      SaveLogs();
      return 100;
    case 100: return Step100();
    default: return 100;
  }
}

int CSetupObject::Step0() {
  if (!installRights) {
    ShowSetupMessage(LocalizeSetupText("SETUP_STR_NO_ACCESS"), {Ui::MessageIcon::Error});
    result = ResultError;
    return 100;
  }
  sourceDirectory = WithSeparator(Platform::CurrentFolder());
  volumeDirectory = sourceDirectory;
  scriptPath = sourceDirectory + "setup.dat";
  if (!ReadSetupScript()) return 100;
  if (!InterpretSetupScript()) {
    result = ResultError;
    return 100;
  }
  if (!destinationOverride.empty()) destinationDirectory = destinationOverride;
  // A run into this destination that was killed is undone before anything
  // else, the "already installed" question included.
  if (!RecoverInterruptedRun()) {
    result = ResultError;
    return 100;
  }
  ProbeDirectX();
  if (forceInstall == ForceInstall::Yes) return 1;
  Platform::RegKey key;
  if (!key.Open(Platform::RegRoot::LocalMachine, registryKey)) return 1;
  if (forceInstall == ForceInstall::Silent) return 10;
  const SetupMessageStyle question{Ui::MessageIcon::Question, SetupButtons::YesNo, SetupAnswer::Yes};
  if (ShowSetupMessage(LocalizeSetupText("SETUP_STR_ALREADY_INSTALLED"), question) == SetupAnswer::No) {
    result = ResultCancelled;
    return 100;
  }
  return 1;
}

int CSetupObject::Step1() {
  ExtractInstallerData();
  // Unattended: no wizard; the copy steps run from the start-up loop,
  // once the destination page's space check has passed (that the folder
  // can be written is the journal's first write, before any file's).
  if (silent) {
    uint32_t error = 0;
    const int64_t free = SystemFreeSpaceQuery()(SpaceCheckRoot(destinationDirectory), &error);
    if (free < 0) {
      Log("free space unknown: " + std::string(Platform::ErrorText(error)));
    } else if (free < RequiredSpace(totalSize)) {
      ShowSetupMessage(LocalizeSetupText("SETUP_STR_NOT_ENOUGH_SPACE"), {Ui::MessageIcon::Warning});
      result = ResultError;
      return 100;
    }
    return 10;
  }
  // A wizard that does not end with Finish is cancelled, whatever a step
  // had set meanwhile (a failed DirectX setup, say), and so is one the user
  // cancelled just as its last step finished it.
  const bool finished = _frontEnd.RunWizard(*this);
  if (!finished || cancelConfirmed) result = ResultCancelled;
  StopCopy();
  return 100;
}

void CSetupObject::ShowResultMessage() {
  for (const ResultMessage& m : kResultMessages)
    if (m.result == result) ShowSetupMessage(LocalizeSetupText(m.key), {Ui::MessageIcon::Warning});
}

int CSetupObject::Step100() {
  StopCopy();
  Log("result " + std::to_string(result));
  if (result == ResultInternalError || result == ResultCancelled || result == ResultError) {
    // The message says nothing was changed: it comes once that is true.
    Rollback();
    ShowResultMessage();
  } else if (result == ResultRestart) {
    DropBackups();
    const SetupMessageStyle question{Ui::MessageIcon::Question, SetupButtons::YesNo, SetupAnswer::No};
    // The result stays: the exit code tells that a restart is needed
    // whether or not the system restarts.
    if (ShowSetupMessage(LocalizeSetupText("SETUP_STR_RESULT_RESTART"), question) == SetupAnswer::Yes)
      Log(_integration.RestartSystem() ? "restart requested" : "restart requested, but the system does not restart");
  } else {
    if (result == ResultDirectXFailed)
      ShowSetupMessage(LocalizeSetupText("SETUP_STR_RESULT_DIRECTX_ERROR"), {Ui::MessageIcon::Warning});
    result = ResultOk;
    DropBackups();
    RunFinishingActions();
  }
  CleanUp();
  return kStepEnd;
}

void CSetupObject::RunFinishingActions() {
  tickedActions.fill(false);
  if (silent) {
    // An unattended run shows no result dialog: the command line ticks.
    for (size_t i = 0; i < finishingActions.size() && i < tickedActions.size(); ++i)
      tickedActions[i] = IsSilentTask(finishingActions[i]);
  } else {
    if (!showResultOk && finishingActions.empty()) return;
    _frontEnd.ShowResultDialog(*this);
  }
  bool waited = false;
  for (size_t i = 0; i < finishingActions.size() && i < tickedActions.size(); ++i) {
    if (!tickedActions[i]) continue;
    waited |= ParseAction(finishingActions[i]).kind == 'W';
    RunFinishingAction(finishingActions[i]);
  }
  if (waited && showResultOk) ShowSetupMessage(LocalizeSetupText("SETUP_STR_RESULT_OK"), SetupMessageStyle());
}

bool CSetupObject::IsSilentTask(const std::string& line) const {
  const FinishingAction a = ParseAction(line);
  const size_t bar = line.size() > 6 ? line.find('|', 6) : std::string::npos;
  const std::string label = bar == std::string::npos ? std::string() : line.substr(bar + 1);
  std::string shown = label;
  ExpandReferences(shown, &productName);
  for (const std::string& name : silentTasks) {
    if (a.kind == 'E' && a.base == 'A' && EqualIgnoringCase(name, a.target)) return true;
    if (!label.empty() && (EqualIgnoringCase(name, label) || EqualIgnoringCase(name, shown))) return true;
  }
  return false;
}

void CSetupObject::RunFinishingAction(const std::string& line) {
  const FinishingAction a = ParseAction(line);
  Log("finishing action " + line);
  if (a.kind == 'E' && a.base == 'A') {
    const bool desktop = EqualIgnoringCase(a.target, "createdesktop");
    if (desktop || EqualIgnoringCase(a.target, "createsendto")) {
      if (desktop) _integration.CreateDesktopShortcuts(*this);
      else _integration.CreateSendToShortcuts(*this);
      SaveLogs();
    }
    return;
  }
  if (a.base != 'D' && a.base != 'S' && a.base != 'A') return;
  const std::string base = a.base == 'D' ? WithSeparator(DestinationPath()) : a.base == 'S' ? sourceDirectory : "";
  std::string target = a.base == 'A' ? a.target : LocalizedTarget(base + a.target, languageSuffix);
  Platform::Process process;
  if (a.kind == 'W') {
    if (process.Start(target, std::string()))
      while (!process.Wait(kWaitPoll)) {
      }
  } else if (a.kind == 'O') {
    Platform::OpenDocument(target, base);
  } else if (a.kind == 'E') {
    Platform::SetCurrentFolder(base.c_str());
    const size_t blank = a.target.find(' ');
    if (blank == std::string::npos) {
      process.Start(base + a.target, std::string(), base);
    } else {
      const std::string program = base + a.target.substr(0, blank);
      process.Start(program, "\"" + program + "\" " + a.target.substr(blank + 1), base);
    }
    process.Release();
  }
}

void CSetupObject::CleanUp() {
  const std::string dest = WithSeparator(DestinationPath());
  // Only inside the destination, and never through a link a player put
  // in the game folder.
  for (const std::string& name : deleteFiles)
    if (!UnsafeRelativePath(name)) Platform::DeleteNoFollow(dest.c_str(), (dest + name).c_str(), false);
  for (const std::string& name : deleteFolders)
    if (!UnsafeRelativePath(name)) Platform::DeleteNoFollow(dest.c_str(), (dest + name).c_str(), true);
  const std::string data = InstallerDataFolder();
  if (!data.empty() && Platform::FolderExists(data.c_str())) Platform::RemoveTree(data.c_str());
}
