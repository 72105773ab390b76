// Checks a built patch as the patch program will read it: the signature of
// its description, every payload entry (names that stay inside the game
// folder, deltas that read through, whole files against the new version's
// CRC list), and tells what the patch would do. Given the game's folders at
// older versions, it decodes every delta whose source they hold, as the
// patch program would, and checks each result against the new CRC list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Tools/PackageKit/PatchBuilder.h"

namespace PackageKit {

struct PatchReport {
  std::vector<std::string> plan;      // what the patch would do, one line each
  std::vector<std::string> problems;  // why it would fail
  std::vector<std::string> warnings;  // what works but is not safe (an unsigned payload)
};

// The signature is checked against the key the patch program carries
// (PATCH.KEY; without it the key setupkit was built with, as the program's
// own) and, when `publicKey` (a 148-byte blob) is given, against that too.
// The modern signature likewise: against the modern key the program
// carries (PATCH.KEY256, else the built-in one; none: not required) and
// `modernKey` when given. False when the patch cannot be read or has
// problems.
bool VerifyPatch(const std::string& patch, const uint8_t* publicKey, PatchReport* report,
                 const std::vector<PatchVersionFolder>& oldVersions = {}, const uint8_t* modernKey = nullptr,
                 size_t modernKeySize = 0);

}  // namespace PackageKit
