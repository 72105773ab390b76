// How an installation makes the system aware of the product: one call per
// run step after the copy. The installation passes itself, so the calls
// read the script's lists and record what they create in its logs.
#pragma once

#include <string>

class CSetupObject;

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
};

// Shortcuts, the uninstall entries, the product key, file types and the
// script's registry values; the other registrations answer that nothing
// was done.
class SystemSetupIntegration : public ISetupIntegration {
 public:
  bool InstallDirectX(CSetupObject& setup) override { return false; }
  bool InstallOpenAL(CSetupObject& setup) override { return false; }
  bool AddFirewallExceptions(CSetupObject& setup) override { return false; }
  bool CreateStartMenuShortcuts(CSetupObject& setup) override;
  bool RegisterProduct(CSetupObject& setup) override;
  bool RegisterGameExplorer(CSetupObject& setup) override { return false; }
  bool StepProgramRunner(CSetupObject& setup) override { return true; }
  bool CreateDesktopShortcuts(CSetupObject& setup) override;
  bool CreateSendToShortcuts(CSetupObject& setup) override;
  void RemoveSharedFileType(const std::string& extension, const std::string& application) override;
  void RemoveGameExplorerInstance(const std::string& record) override {}
};
