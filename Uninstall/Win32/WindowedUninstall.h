// The uninstaller as a Windows program: the question and the closing
// message as message boxes, a progress window while it removes, nothing
// on the screen with "-silent", and at the end the uninstaller's own file
// and the folders that held it go too (a copy of it in the temporary
// folder removes them once this process has ended, and is itself deleted
// when it exits).
#pragma once

#include <string>
#include <vector>

// The whole program; `arguments` come after the program's name. Returns
// the uninstaller's exit status.
int RunWindowedUninstall(const std::vector<std::string>& arguments);
