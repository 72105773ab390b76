// How an installation makes the system aware of the product: one call per
// run step after the copy. The installation passes itself, so the calls
// read the script's lists and record what they create in its logs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Sync.h"

class CSetupObject;

// The DirectX setup library in a folder holding the redistributable.
constexpr char kDirectXFolder[] = "DirectX";
constexpr char kDirectXLibrary[] = "DirectX\\dsetup.dll";
// The setup library's flags for a whole DirectX installation.
constexpr uint32_t kDirectXSetupFlags = 0x00010018;
constexpr char kOpenALInstaller[] = "OpenALwEAX.exe";
constexpr char kGameExplorerLibrary[] = "GameuxInstallHelper.dll";

// The setup result once the DirectX installer answered `outcome` (0 done,
// positive: a restart is needed, negative: it failed). An error already
// set stays, so a failed installation is never reported as done.
int DirectXSetupResult(int result, int outcome);
// The text shown for an OpenAL installer's exit code (-1: it could not be
// started); empty when there is nothing to say.
std::string OpenALOutcomeMessage(int outcome, bool programFound);

class ISetupIntegration {
 public:
  virtual ~ISetupIntegration() = default;
  // Each answers whether it did anything.
  virtual bool InstallDirectX(CSetupObject& setup) = 0;          // step 20
  virtual bool InstallOpenAL(CSetupObject& setup) = 0;           // step 25
  virtual bool AddFirewallExceptions(CSetupObject& setup) = 0;   // step 28
  virtual bool CreateStartMenuShortcuts(CSetupObject& setup) = 0;  // step 30
  virtual bool RegisterProduct(CSetupObject& setup) = 0;         // step 40
  virtual bool RegisterGameExplorer(CSetupObject& setup) = 0;    // step 45
  // Step 48: true once the programs to run are done.
  virtual bool StepProgramRunner(CSetupObject& setup) = 0;
  // The finishing actions "createdesktop" and "createsendto".
  virtual bool CreateDesktopShortcuts(CSetupObject& setup) = 0;
  virtual bool CreateSendToShortcuts(CSetupObject& setup) = 0;
  // The undo of A and G records in a rollback.
  virtual void RemoveSharedFileType(const std::string& extension, const std::string& application) = 0;
  virtual void RemoveGameExplorerInstance(const std::string& record) = 0;
  // The undo of a W record in a rollback.
  virtual void RemoveFirewallException(const std::string& programPath) = 0;
  // The user agreed to restart the machine for a component that needs it;
  // false when the system did not take the request.
  virtual bool RestartSystem() = 0;
};

// The registrations on this system: prerequisites, firewall, shortcuts,
// registry, file types, Game Explorer and the programs to run. Where the
// system lacks a component (no DirectX setup library, no firewall, no Game
// Explorer helper) the calls answer as they do when it is missing.
class SystemSetupIntegration : public ISetupIntegration {
 public:
  SystemSetupIntegration() = default;
  // Waits for a program runner that is still at work.
  ~SystemSetupIntegration() override;
  SystemSetupIntegration(const SystemSetupIntegration&) = delete;
  SystemSetupIntegration& operator=(const SystemSetupIntegration&) = delete;

  bool InstallDirectX(CSetupObject& setup) override;
  bool InstallOpenAL(CSetupObject& setup) override;
  bool AddFirewallExceptions(CSetupObject& setup) override;
  bool CreateStartMenuShortcuts(CSetupObject& setup) override;
  bool RegisterProduct(CSetupObject& setup) override;
  bool RegisterGameExplorer(CSetupObject& setup) override;
  bool StepProgramRunner(CSetupObject& setup) override;
  bool CreateDesktopShortcuts(CSetupObject& setup) override;
  bool CreateSendToShortcuts(CSetupObject& setup) override;
  void RemoveSharedFileType(const std::string& extension, const std::string& application) override;
  void RemoveGameExplorerInstance(const std::string& record) override;
  void RemoveFirewallException(const std::string& programPath) override;
  bool RestartSystem() override;

 private:
  static void RunnerEntry(void* self);
  // The runner thread: each program in order, waited for, then deleted.
  void RunPrograms();

  // The runner shares only its running flag with the main thread.
  Platform::Mutex _runnerLock;
  bool _runnerRunning = false;
  Platform::Thread* _runner = nullptr;
  std::string _runnerFolder;
  std::vector<std::string> _runnerPrograms;
};
