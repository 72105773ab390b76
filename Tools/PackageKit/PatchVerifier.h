// Checks a built patch as the patch program will read it: the signature of
// its description, every payload entry (names that stay inside the game
// folder, deltas that read through, whole files against the new version's
// CRC list), and tells what the patch would do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace PackageKit {

struct PatchReport {
  std::vector<std::string> plan;      // what the patch would do, one line each
  std::vector<std::string> problems;  // why it would fail
  std::vector<std::string> warnings;  // what works but is not safe (an unsigned payload)
};

// `publicKey`: the 148-byte key blob the patch program was built with;
// `modernKey` (when not null) the modern one, whose signature is then
// required. False when the patch cannot be read or has problems.
bool VerifyPatch(const std::string& patch, const uint8_t* publicKey, PatchReport* report,
                 const uint8_t* modernKey = nullptr, size_t modernKeySize = 0);

}  // namespace PackageKit
