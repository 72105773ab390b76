// The payload manifest: inside the signed description, one line per
// payload entry with its size and SHA-256, so the signature covers every
// byte the patch carries. The patch program checks the whole payload
// against it before it writes anything; a description without one (from
// another builder) is still accepted, its payload then unsigned.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "El/ParamFile/ParamFile.h"
#include "El/Patch/Payload.h"
#include "Platform/Crypto.h"

// The class of the description that holds the lines.
constexpr const char* kPayloadManifestClass = "PayloadManifest";

// The error number of "Patch file is corrupted, error %d." for a payload
// that does not match its manifest.
constexpr int kManifestErrorCode = 8;

struct ManifestEntry {
  std::string name;  // upper case, as the payload names it
  uint64_t size = 0;
  uint8_t sha256[Platform::kSha256Size] = {};
};

// The description and its signatures, which the manifest cannot list.
bool IsDescriptionResource(const std::string& upperName);

// "<64 hex digits> <decimal size> <name>".
std::string ManifestLine(const ManifestEntry& entry);
bool ParseManifestLine(const std::string& line, ManifestEntry* entry);

// The binarized description `description` with the manifest class added;
// false with the reason (one that already has a manifest is refused).
bool AddPayloadManifest(const std::string& description, const std::vector<ManifestEntry>& entries,
                        std::string* withManifest, std::string* error);

enum class ManifestResult {
  Ok,
  Absent,     // no manifest: the payload is not covered by the signature
  Malformed,  // a line that does not read, or a name listed twice
  Missing,    // a listed entry is not in the payload
  Differs,    // a listed entry has another size or digest
  Unlisted,   // the payload has an entry the manifest does not list
};

struct ManifestCheck {
  ManifestResult result = ManifestResult::Ok;
  std::string entry;  // the entry (or line) at fault
};

// Reads the manifest of a parsed description; Absent, Malformed or Ok.
ManifestResult ReadPayloadManifest(ParamFile& description, std::vector<ManifestEntry>* entries);

// Every entry of `payload` against the manifest of `description`, in
// manifest order, then the entries it does not list.
ManifestCheck CheckPayloadManifest(ParamFile& description, const IPayload& payload);

// "ALL\BIN\GAME.EXE: differs from the manifest", for logs and tools.
std::string DescribeManifestCheck(const ManifestCheck& check);
