// Install rights: whether the user may install software on this machine.
#pragma once

#include <string>

namespace Platform {

// Whether the user may write the install root and the machine-wide registry
// (HKEY_LOCAL_MACHINE\SOFTWARE). An empty `installRoot` is the Program
// Files folder (created when missing). Windows: an access check of the
// user's token against both security descriptors. Linux: write access to
// the install root (or the nearest folder that exists on its way) and to
// the registry store.
bool HasInstallRights(const std::string& installRoot = std::string());

}  // namespace Platform
