#include "El/WindowsFirewall/WindowsFirewall.h"

#include <string>

#include "Es/AppFrame.h"
#include "Platform/Firewall.h"

namespace {

void LogFirewall(const std::string& line, void*) { LogLine("%s", line.c_str()); }

std::string Argument(const char* text, const char* what) {
  if (text) return text;
  ReportFailure("%s(%d) : %s", __FILE__, __LINE__, (std::string("firewall: no ") + what).c_str());
  return std::string();
}

}  // namespace

bool WindowsFirewallAddApp(const char* programPath, const char* name) {
  const std::string path = Argument(programPath, "program path");
  const std::string label = Argument(name, "name");
  return Platform::FirewallAuthorizeProgram(path, label, LogFirewall, nullptr) == Platform::FirewallStatus::Done;
}

bool WindowsFirewallRemoveApp(const char* programPath) {
  const std::string path = Argument(programPath, "program path");
  return Platform::FirewallRemoveProgram(path, LogFirewall, nullptr) != Platform::FirewallStatus::Failed;
}
