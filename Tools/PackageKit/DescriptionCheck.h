// Checks a patch description before a patch is built from it: syntax
// errors with their line, keys the patch program does not know (a
// misspelt key is silently ignored there), and the keys it requires.
#pragma once

#include <string>
#include <vector>

#include "Tools/PackageKit/ScriptCheck.h"

class ParamFile;

namespace PackageKit {

// Loads the description at `path` (text, run through the preprocessor, or
// binary) into `file` and checks it. False when it cannot be read at all;
// otherwise its problems are in `problems` (errors mean no patch).
bool CheckPatchDescription(const std::string& path, ParamFile* file, std::vector<CheckProblem>* problems);

// The keys a loaded description has that the patch program does not read,
// and the required keys it lacks; `source` (the description's text, may be
// empty) gives the lines.
void CheckDescriptionKeys(ParamFile& file, const std::string& source, std::vector<CheckProblem>* problems);

}  // namespace PackageKit
