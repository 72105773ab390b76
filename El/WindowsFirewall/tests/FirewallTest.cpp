// Firewall exceptions: every outcome is logged, null arguments are
// reported, and a system without the firewall answers "not available".
#include <gtest/gtest.h>

#include "CaptureReports.h"
#include "El/WindowsFirewall/WindowsFirewall.h"
#include "Platform/Registry.h"

namespace {

// Whether this is the Linux build (its registry lives in a store file).
bool HasSystemFirewall() { return Platform::RegistryStoreFile(Platform::RegRoot::LocalMachine).empty(); }

TEST(Firewall, AddingLogsItsOutcome) {
  CaptureReports reports;
  bool added = WindowsFirewallAddApp("C:\\Games\\GameKitTest\\demo.exe", "GameKitTest Demo");
  if (!HasSystemFirewall()) {
    EXPECT_FALSE(added);
    EXPECT_TRUE(reports.Contains("not available"));
    EXPECT_TRUE(WindowsFirewallRemoveApp("C:\\Games\\GameKitTest\\demo.exe"));
    return;
  }
  // A real firewall may refuse (no rights, service stopped): then it says why.
  EXPECT_TRUE(added ? reports.Contains("enabled in the firewall") : reports.Contains("failed: 0x")) << added;
  if (added) {
    EXPECT_TRUE(WindowsFirewallRemoveApp("C:\\Games\\GameKitTest\\demo.exe"));
  }
}

TEST(Firewall, NullArgumentsAreReportedAndTheCallGoesOn) {
  CaptureReports reports;
  WindowsFirewallAddApp(nullptr, nullptr);
  EXPECT_TRUE(reports.Contains("firewall: no program path"));
  EXPECT_TRUE(reports.Contains("firewall: no name"));
  if (HasSystemFirewall() && !reports.Contains("not available")) {
    // An empty name fails when the application is created.
    EXPECT_TRUE(reports.Contains("failed: 0x"));
  }
}

}  // namespace
