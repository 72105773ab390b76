/*
 * Connects C-string callers to the platform firewall calls. Each entry point reports a null
 * argument through GK_FAIL and then carries on with an empty string. It passes LogFirewall so that
 * every line the platform produces reaches LogLine. Adding succeeds only on Done, while removing
 * succeeds on anything but Failed.
 */
#include "El/WindowsFirewall/WindowsFirewall.h"

#include <string>

#include "Es/AppFrame.h"
#include "Platform/Firewall.h"

namespace {

void LogFirewall(const std::string& line, void*) { LogLine("%s", line.c_str()); }

// A missing argument is reported where it was missing, then reads as empty.
std::string Argument(const char* text) { return text ? text : std::string(); }

}  // namespace

bool WindowsFirewallAddApp(const char* programPath, const char* name) {
  if (!programPath) GK_FAIL("firewall: no program path");
  if (!name) GK_FAIL("firewall: no name");
  const std::string path = Argument(programPath);
  const std::string label = Argument(name);
  return Platform::FirewallAuthorizeProgram(path, label, LogFirewall, nullptr) == Platform::FirewallStatus::Done;
}

bool WindowsFirewallRemoveApp(const char* programPath) {
  if (!programPath) GK_FAIL("firewall: no program path");
  const std::string path = Argument(programPath);
  // Unlike adding, any outcome short of Failed counts here, which the tests rely on where no
  // system firewall is available.
  return Platform::FirewallRemoveProgram(path, LogFirewall, nullptr) != Platform::FirewallStatus::Failed;
}
