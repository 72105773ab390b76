// Firewall exceptions for programs: the Windows Firewall's list of
// authorized applications of the current profile. Other systems have no
// such list; the calls answer that it is not available.
//
// Every failure is told to `log` as one line in the form
// "<call> failed: 0x<code>\n" (the system's HRESULT), followed by a line
// naming the stage that failed; success is told the same way. Nothing is
// shown to the user.
#pragma once

#include <string>

namespace Platform {

enum class FirewallStatus { Done, Failed, NotAvailable };

using FirewallLog = void (*)(const std::string& line, void* context);

// Makes sure the program is an enabled authorized application under
// `name`: Done when it already was or now is.
FirewallStatus FirewallAuthorizeProgram(const std::string& programPath, const std::string& name, FirewallLog log,
                                        void* context);
// Takes the program off the list: Done when it is not listed afterwards.
FirewallStatus FirewallRemoveProgram(const std::string& programPath, FirewallLog log, void* context);

}  // namespace Platform
