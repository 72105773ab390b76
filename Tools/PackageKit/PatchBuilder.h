// Builds a patch: a copy of the patch program whose resources carry the
// signed description, the CRC list of every version given, CRC-addressed
// deltas that carry each changed file from any older version to the new
// one, whole files for files no older version has, and the removal of
// files the new version no longer has. The same inputs
// always give the same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace PackageKit {

struct PatchVersionFolder {
  std::string version;  // "1.00"; any text ParseVersionNumber reads
  std::string folder;   // the product's files at that version
};

struct PatchBuildInput {
  std::string description;  // the binarized description
  std::string privateKeyPem;
  std::string modernPrivateKeyPem;  // RSA-3072; empty: no modern signature
  std::vector<PatchVersionFolder> oldVersions;
  PatchVersionFolder newVersion;
  std::string program;  // the patch program (Windows or Linux) to copy
  std::string xdelta3;  // empty: deltas by our encoder; else this program makes them and is carried
  std::string output;
  unsigned threads = 0;  // deltas made at once; 0: one per processor
  // Built-in encoder only: zlib-compressed sections, which the patch
  // program reads and xdelta3 does not (off: deltas xdelta3 reads too).
  bool zlibSections = true;
  // Entries the game maker adds as they are (version steps, Tmp\ and
  // Add\ files): resource name and file; they are signed like the rest.
  std::vector<std::pair<std::string, std::string>> entries;
};

// What went into the patch.
struct PatchBuildSummary {
  size_t deltas = 0;
  size_t wholeFiles = 0;
  size_t crcLists = 0;
  size_t removals = 0;  // files of older versions the new one no longer has
};

// Called before each file of the new version is handled, with its bytes.
using PatchBuildProgress = std::function<void(const std::string& relativeName, uint64_t bytes)>;

// False with the reason; the output is then left as it was.
bool BuildPatch(const PatchBuildInput& input, PatchBuildSummary* summary, std::string* error,
                const PatchBuildProgress& progress = {});

// The resource name of the CRC list of a version ("CRC\1.02\CRC.CRC").
std::string CrcListResourceName(int versionNumber);

}  // namespace PackageKit
