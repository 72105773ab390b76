// Checks the setup script of a built installer against what the package
// holds: the game files of its file list, the installer data bank and the
// texts it carries.
#pragma once

#include <string>

#include "Tools/PackageKit/ScriptCheck.h"

namespace PackageKit {

// False with a message when the package cannot be read as an installer;
// otherwise the script's problems are in `result`.
bool CheckPackage(const std::string& package, ScriptCheckResult* result, std::string* error);

}  // namespace PackageKit
