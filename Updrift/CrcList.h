// The check of installed files against a patch's CRC lists.
#pragma once

#include <string>
#include <vector>

#include "El/Patch/CrcList.h"
#include "Updrift/PatchContext.h"

// Checks files of the destination against the list of the patch version
// (or, with `currentVersion`, the context's current version). 1 passed,
// 0 failed, 2 the user asked to retry.
int VerifyCrcList(const PatchContext& context, bool currentVersion, const char* singleFile,
                  const std::vector<std::string>* distributions, bool retryAllowed);
