// Confinement of relative paths to their folder.
#include "El/Install/ConfinedPath.h"

#include "El/Install/SafePath.h"

// The same check as every other path from outside: ".." may climb back
// up inside the folder, never above it.
bool IsInsideFolder(const std::string& relative) { return UnsafeRelativePath(relative) == nullptr; }
