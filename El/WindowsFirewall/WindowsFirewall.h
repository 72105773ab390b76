// Firewall exceptions of an installed product: its programs become
// authorized applications of the Windows Firewall's current profile, and
// the uninstaller takes them off again. Every failure is logged (LogLine)
// with the call and its HRESULT; nothing is shown to the user. Where there
// is no such firewall the calls log that and answer false.
#pragma once

// Makes `programPath` an enabled authorized application named `name`;
// true when it is enabled afterwards (already or newly). Null arguments
// are reported as internal failures and read as empty texts.
bool WindowsFirewallAddApp(const char* programPath, const char* name);

// Removes the program from the authorized applications; true when it is
// not listed afterwards or the system has no such firewall.
bool WindowsFirewallRemoveApp(const char* programPath);
