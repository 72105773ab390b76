// The payload phases: CRC-addressed deltas, version steps and whole files,
// with the size estimate and free-space check that precede delta phases.
// Entries are applied one file at a time; a target is replaced in one step,
// so a crash leaves the old or the new file. Entry names that would leave
// the destination are refused and end the phase with an error.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Updrift/InstallRecords.h"
#include "Updrift/PatchAction.h"
#include "Updrift/PatchContext.h"

// What the phases need besides the context.
struct PhaseServices {
  IDeltaDecoder* decoder = nullptr;
  InstallRecords* records = nullptr;
  // The selected distribution and its ancestors (ranks variants).
  std::vector<std::string> selected;
  // Relative names as the game maker wrote them (the new version's CRC
  // list), by their lower-case form: payload names are upper-cased, and a
  // new file or folder must arrive in its own case.
  std::map<std::string, std::string> givenNames;
  // The same from the installed version's list: how a file the patch
  // changes is spelt on disk, so its path is found without matching case
  // folder by folder.
  std::map<std::string, std::string> installedNames;
  // Finishing a run that was interrupted: a version step whose file is
  // already as the list of its target version or a later one says
  // (`versionCrcs`: by version number, then NameKey), or a removal whose
  // file is gone, was done before and is skipped.
  bool resuming = false;
  // The window's progress range was set once for the whole run
  // (EstimateRunBytes): the phases only add to it.
  bool wholeRunProgress = false;
  int patchNumber = 0;
  // The patch version's list is there on every run: a file a delta from
  // nothing would make, already as that list says, is left alone.
  std::map<int, std::map<std::string, std::vector<uint32_t>>> versionCrcs;
  // CRCs the check of the installed files found, by NameKey of the full
  // path, so the plan of the run's writes need not read those files again.
  std::map<std::string, uint32_t> presentCrcs;
};

// The lower-case key of `givenNames` for a relative name.
std::string NameKey(const std::string& rel);

// Creates every folder of `path` (without its last component when asked)
// and records each one as "D:" + folder; the current folder ends up in the
// last one, where "patch.log" is written. True when the whole path exists.
bool CreatePathLogged(const char* path, bool withoutLastComponent, InstallRecords& records);

// Deletes every file and sub-folder of `folder` (read-only ones too), and
// the folder itself when asked. Failures are ignored.
void DeleteTree(const char* folder, bool removeFolder);

// Sums the bytes the version-step entries of the context will touch and
// checks that each target's volume has room for the patch, the output and
// the old file plus 10 MiB. False when a disk is too full.
bool EstimatePhaseSize(PatchContext& context, uint64_t* total);

// Applies the context's entries (deltas or version steps); false when a
// failure ended it (the context's error flag and failed file say which).
bool ApplyDeltaEntries(PatchContext& context, bool crcAddressed, PhaseServices& services);

// The CRC-addressed delta phase (prefix "DFF"): every file is carried
// through the chain of deltas that starts at its present CRC. False when
// the disk is too full; failures set the context's error flag.
bool RunCrcAddressedPhase(PatchContext& context, PhaseServices& services);

// The version-step phases from the context's current minor version to the
// patch's, stopping at the first failing step. False when a disk is too full.
bool RunVersionStepPhases(PatchContext& context, PhaseServices& services);

// The bytes a whole run reads and writes, as the phases count them: each
// delta with its source (a file's largest delta, its chain unknown until it
// runs), and every whole file of the given prefixes.
uint64_t EstimateRunBytes(const PatchContext& context, const PhaseServices& services,
                          const std::vector<std::string>& wholeFilePrefixes);

// Writes the whole files of `prefix` into the destination (plus the
// context's target subdirectory) and checks each against the CRC list.
void InstallWholeFiles(PatchContext& context, const char* prefix, PhaseServices& services);

// A file the run will write, as the checks before the first write see it.
struct PlannedWrite {
  std::string target;       // full path
  uint64_t oldSize = 0;     // on disk now, 0 when missing
  uint64_t largestNew = 0;  // the largest content any of its writes gives it
  // What lies beside it at most while it is replaced: the extracted patch
  // file and the output.
  uint64_t beside = 0;
  // The room a version-step phase asks of its volume before this entry:
  // patch, output and old file at once (the margin comes on top).
  uint64_t phaseRoom = 0;
};

struct RunPlan {
  std::vector<PlannedWrite> game;  // one per target, in run order
  uint64_t tempBytes = 0;          // the delta tool and the "Tmp\" files
};

// Every file a run will write into the game, from the payload and the
// files as they are: the CRC-addressed deltas whose source is there (when
// `crcAddressed`), the version steps from the context's version to the
// patch's (when `steps`), and the whole files of the given prefixes.
RunPlan PlanRunWrites(const PatchContext& context, const PhaseServices& services, bool crcAddressed, bool steps,
                      const std::vector<std::string>& wholeFilePrefixes);

// Free bytes a volume needs for the writes, in whatever order they come:
// what the files grow by in all, plus the largest room one replacement
// (or a phase's own check) asks for at once, plus the 10 MiB margin.
uint64_t RoomNeeded(const std::vector<PlannedWrite>& writes);
constexpr uint64_t kRoomMargin = 10485760;
