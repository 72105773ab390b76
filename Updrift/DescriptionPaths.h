// The paths a patch description names inside the game (and the Start-menu
// group its links go to): a description that would lead the run out of
// them is refused before the run writes anything.
#pragma once

#include <string>

#include "El/ParamFile/ParamFile.h"
#include "El/Patch/PatchDescription.h"

// The first key whose path would leave the folder it is taken against
// ("targetDirectory", "uninstallLog", "appName", and within their classes
// "FileAssociations.exeName", "Shortcuts.source", "Shortcuts.startMenuGroup",
// "WhatDistribution.file"); empty when every one stays inside.
std::string EscapingPathKey(ParamFile& file, const PatchDescription& description);
