// The payload phases.
#include "Updrift/PatchPhases.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>

#include "El/Delta/VcdiffDecoder.h"
#include "El/Install/BankExtractor.h"
#include "Platform/File.h"
#include "El/Patch/PathNames.h"
#include "Updrift/CrcList.h"
#include "Updrift/Distributions.h"

namespace {

constexpr uint64_t kSpaceMargin = kRoomMargin;

std::string Lower(std::string text) { return Platform::LowerAscii(std::move(text)); }

// A new file's relative name in the game maker's case when a list gives it.
std::string GivenName(const PhaseServices& services, const std::string& rel) {
  auto it = services.givenNames.find(NameKey(rel));
  return it == services.givenNames.end() ? Lower(rel) : it->second;
}

// An existing file's relative name as the installed version spells it
// (else as the new version does, else as given).
std::string DiskName(const PhaseServices& services, const std::string& rel) {
  const std::string key = NameKey(rel);
  auto it = services.installedNames.find(key);
  if (it != services.installedNames.end()) return it->second;
  it = services.givenNames.find(key);
  return it == services.givenNames.end() ? rel : it->second;
}

// Where the last extension of the file-name part starts, or npos.
size_t LastExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.find_first_of("\\/", dot) != std::string::npos) return std::string::npos;
  return dot;
}

std::string CutExtension(const std::string& name) { return name.substr(0, LastExtension(name)); }

// Cuts a last extension beginning with one of the two-character `marks`.
std::string CutSuffix(const std::string& name, const char* mark) {
  size_t dot = LastExtension(name);
  return dot != std::string::npos && name.compare(dot, 2, mark) == 0 ? name.substr(0, dot) : name;
}

// Reads "digits" at `at`; false when there are none.
bool ReadNumber(const std::string& text, size_t* at, int* value) {
  size_t start = *at;
  *value = 0;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9' && *at - start < 9)
    *value = *value * 10 + (text[(*at)++] - '0');
  return *at > start;
}

// "N.nn\" at `at` of a version-step name: the target version.
bool ReadTargetVersion(const std::string& name, size_t* at, int* major, int* minor) {
  if (!ReadNumber(name, at, major) || *at >= name.size() || name[*at] != '.') return false;
  ++*at;
  if (!ReadNumber(name, at, minor) || *at >= name.size() || !IsPathSeparator(name[*at])) return false;
  ++*at;
  return true;
}

uint64_t FileSize(const std::string& path) {
  Platform::FileInfo info;
  return Platform::GetFileInfo(path.c_str(), &info) ? info.size : 0;
}

void SetError(PatchContext& context, const std::string& file) {
  context.error = true;
  context.failedFile = file;
}

// A file of the destination written through a link (or one met on the way
// to it) would land wherever the link leads, maybe outside the game.
bool ThroughLink(const std::string& destination, const std::string& path) {
  if (path.compare(0, destination.size(), destination) != 0) return true;
  std::string link;
  return Platform::FindLinkBelow(destination, path.substr(destination.size()), &link);
}

// The same for several paths at one time: a folder they share is walked
// once, then each path's own last name is looked at.
bool ThroughAnyLink(const std::string& destination, std::initializer_list<const std::string*> paths) {
  std::set<std::string> folders;
  for (const std::string* path : paths) {
    if (path->compare(0, destination.size(), destination) != 0) return true;
    const std::string rel = path->substr(destination.size());
    const size_t cut = rel.find_last_of("\\/");
    std::string link;
    if (cut != std::string::npos && folders.insert(rel.substr(0, cut)).second &&
        Platform::FindLinkBelow(destination, rel.substr(0, cut), &link))
      return true;
    const std::string last = rel.substr(cut == std::string::npos ? 0 : cut + 1);
    if (!last.empty() && last != "." && Platform::IsLink(path->c_str())) return true;
  }
  return false;
}

// Paths of one delta or version-step entry.
struct DeltaEntry {
  std::string name;       // the payload name
  std::string display;    // the target after the destination (and sub-folder)
  std::string patchFile;  // where the payload is extracted
  std::string source;     // the file the delta applies to
  std::string output;     // what the action produces
  std::string final;      // what the output becomes
  bool sourceStays = false;  // an add-on's new file derived from the base game's
  bool inSubFolder = false;
  int targetMajor = 0, targetMinor = 0;
};

// Works out the paths of an entry; false when the entry does not count
// (`refused` set when its name would leave the destination).
bool PlanEntry(const PatchContext& context, bool crcAddressed, const std::string& name, const PhaseServices& services,
               DeltaEntry* e, bool* refused) {
  InstallRecords& records = *services.records;
  e->name = name;
  size_t at = context.prefix.size();
  if (crcAddressed) {
    ++at;  // the separator after "DFF"
  } else if (!ReadTargetVersion(name, &at, &e->targetMajor, &e->targetMinor)) {
    return false;
  }
  if (at >= name.size()) return false;
  const std::string stored = name.substr(at);
  std::string rel = CutSuffix(CutSuffix(stored, ".#"), ".!");
  std::string targetRel = crcAddressed ? rel : CutExtension(rel);
  // The suffixes stay on the extracted patch file's name: it is checked too.
  if (UnsafeEntryName(targetRel.c_str()) || UnsafeEntryName(stored.c_str())) {
    *refused = true;
    return false;
  }
  const std::string& dest = context.destination;
  if (context.targetSubdirectory.empty()) {
    // The payload's names are upper case; the lists know the files' own.
    const std::string onDisk = DiskName(services, targetRel);
    e->source = dest + onDisk;
    bool exists = Platform::FileExists(e->source.c_str());
    e->final = exists ? e->source : dest + GivenName(services, targetRel);
    e->patchFile = dest + onDisk + stored.substr(targetRel.size());
    // A file a CRC-addressed delta makes takes the name the game maker gave
    // it, in the uninstall log too.
    e->output = (crcAddressed ? e->final : dest + onDisk) + ".tmp";
    e->display = targetRel;
    *refused = ThroughAnyLink(dest, {&e->source, &e->final, &e->patchFile, &e->output});
    return !*refused;
  }
  const std::string sub = WithMatchingSeparator(dest + context.targetSubdirectory);
  e->inSubFolder = true;
  e->final = sub + GivenName(services, targetRel);
  if (ThroughLink(dest, e->final) || ThroughLink(dest, sub + stored) || ThroughLink(dest, e->final + ".tmp") ||
      ThroughLink(dest, dest + targetRel)) {
    *refused = true;
    return false;
  }
  CreatePathLogged(e->final.c_str(), true, records);
  if (Platform::FileExists(e->final.c_str())) {
    e->source = e->final;
  } else {
    e->source = dest + targetRel;
    e->sourceStays = true;
  }
  e->patchFile = sub + stored;
  e->output = e->final + ".tmp";
  e->display = GivenName(services, targetRel);
  return true;
}

// A version step an interrupted run already made.
bool AlreadyDone(const PhaseServices& services, const DeltaEntry& e) {
  const std::string ext = Lower(e.name.substr(std::min(e.name.size(), LastExtension(e.name))));
  if (ext == ".del" || ext == ".del-silent") return !Platform::FileExists(e.source.c_str());
  if (!Platform::FileExists(e.final.c_str())) return false;
  const uint32_t crc = FileCrc32(e.final.c_str());
  for (auto v = services.versionCrcs.lower_bound(e.targetMajor * 100 + e.targetMinor);
       v != services.versionCrcs.end() && v->first <= services.patchNumber; ++v) {
    auto it = v->second.find(NameKey(e.display));
    if (it == v->second.end()) continue;
    for (uint32_t want : it->second)
      if (want == crc) return true;
  }
  return false;
}

// The single-file check after an output replaced its target.
int CheckOne(const PatchContext& context, const DeltaEntry& e, bool crcAddressed, const std::string& destination) {
  PatchContext check = context;
  check.destination = destination;
  if (!crcAddressed) {
    check.currentMajor = e.targetMajor;
    check.currentMinor = e.targetMinor;
  }
  return VerifyCrcList(check, !crcAddressed, e.display.c_str(), nullptr, true);
}

// Runs the action until it succeeds or the user stops retrying; the result
// of the last run.
int RunAction(PatchContext& context, bool crcAddressed, PhaseServices& services, const DeltaEntry& e,
              const PayloadBytes* inMemory) {
  ConsoleWindowProgress& window = *context.window;
  for (;;) {
    ApplyPatch action(*services.decoder, *services.records, !context.targetSubdirectory.empty());
    if (inMemory) action.SetDeltaBytes(inMemory->data, inMemory->size);
    uint64_t patchSize = inMemory ? inMemory->size : FileSize(e.patchFile);
    int result = action.Process(e.output.c_str(), e.patchFile.c_str(), e.source.c_str(), 1);
    window.AddProgress(patchSize == 1 ? 1 : patchSize + FileSize(e.source));
    if (result != PatchFailed) return result;
    window.AppendLog(23, e.name.c_str(), action.ErrorText().Data());
    int answer = AskAbortRetryIgnore(window.Dialogs(), true, 30, e.display.c_str());
    if (answer == 1) continue;
    if (answer == 2) {
      if (crcAddressed) SetError(context, e.display);
    } else {
      Platform::DeleteFile(e.output.c_str());
      SetError(context, e.display);
    }
    return PatchFailed;
  }
}

void FinishProduced(PatchContext& context, bool crcAddressed, const DeltaEntry& e) {
  // The replacement is one step: the old target stays until the new one is
  // complete, and the new one keeps the old one's mode.
  if (Platform::FileExists(e.final.c_str())) Platform::CopyFileMode(e.final.c_str(), e.output.c_str());
  if (!Platform::ReplaceFile(e.output.c_str(), e.final.c_str())) {
    Platform::DeleteFile(e.output.c_str());
    SetError(context, e.display);
    return;
  }
  if (e.inSubFolder) {
    const std::string sub = WithMatchingSeparator(context.destination + context.targetSubdirectory);
    if (CheckOne(context, e, crcAddressed, sub) != 1) SetError(context, e.display);
  } else if (!crcAddressed) {
    CheckOne(context, e, crcAddressed, context.destination);
  }
}

// Whether a file's CRC is one the patch version's list gives it.
bool IsPatchVersion(const PhaseServices& services, const std::string& rel, uint32_t crc) {
  auto v = services.versionCrcs.find(services.patchNumber);
  if (v == services.versionCrcs.end()) return false;
  auto it = v->second.find(NameKey(rel));
  return it != v->second.end() && std::find(it->second.begin(), it->second.end(), crc) != it->second.end();
}

}  // namespace

std::string NameKey(const std::string& rel) {
  std::string key = Lower(rel);
  for (char& c : key)
    if (c == '/') c = '\\';
  return key;
}

bool CreatePathLogged(const char* path, bool withoutLastComponent, InstallRecords& records) {
  std::string full = path;
  bool absolute = !full.empty() && (IsPathSeparator(full[0]) || (full.size() > 1 && full[1] == ':'));
  if (!absolute) full = WithMatchingSeparator(Platform::CurrentFolder()) + full;
  if (withoutLastComponent) {
    size_t cut = full.find_last_of("\\/");
    full = cut == std::string::npos ? std::string() : full.substr(0, cut);
  }
  // The root ("\", "\\", "C:\") is left alone.
  size_t first = full.find_first_of("\\/");
  if (first == std::string::npos) return false;
  size_t start = first + 1;
  if (start < full.size() && IsPathSeparator(full[start])) ++start;
  for (size_t i = start; i <= full.size(); ++i) {
    if (i < full.size() && !IsPathSeparator(full[i])) continue;
    if (i == start || IsPathSeparator(full[i - 1])) continue;  // doubled separators
    const std::string folder = full.substr(0, i);
    if (!Platform::SetCurrentFolder(folder.c_str())) {
      if (!Platform::Files().CreateFolder(folder.c_str()) || !Platform::SetCurrentFolder(folder.c_str())) return false;
    }
    records.Add(UninstallRecordKind::Folder, folder);
  }
  return true;
}

void DeleteTree(const char* folder, bool removeFolder) {
  if (removeFolder) {
    Platform::RemoveTree(folder);
    return;
  }
  std::vector<std::string> names;
  if (!Platform::ListFolder(folder, &names)) return;
  for (const std::string& name : names) {
    const std::string path = WithMatchingSeparator(folder) + name;
    if (Platform::FolderExists(path.c_str()))
      Platform::RemoveTree(path.c_str());
    else
      Platform::DeleteFile(path.c_str());
  }
}

bool EstimatePhaseSize(PatchContext& context, uint64_t* total) {
  for (const std::string& name : context.entries) {
    size_t at = context.prefix.size() + 1;
    int number = 0;
    ReadNumber(name, &at, &number);  // optional
    if (at >= name.size() || name[at] != '.') continue;
    ++at;
    if (!ReadNumber(name, &at, &number) || at >= name.size() || !IsPathSeparator(name[at])) continue;
    const std::string rel = CutExtension(CutSuffix(name.substr(at + 1), ".#"));
    PayloadBytes bytes;
    if (UnsafeEntryName(rel.c_str()) || !FindPayloadResource(*context.payload, name.c_str(), &bytes)) continue;
    const uint64_t t = bytes.size;
    const std::string target = context.destination + rel;
    Platform::FileInfo info;
    if (!Platform::GetFileInfo(target.c_str(), &info)) {
      *total += t;
      continue;
    }
    const uint64_t v = info.size;
    *total += t == 1 ? 1 : t + v;
    std::string folder = target.substr(0, target.find_last_of("\\/"));
    int64_t free = Platform::FreeSpace(folder.c_str());
    if (free >= 0 && uint64_t(free) < t + 2 * v + kSpaceMargin) return false;
  }
  return true;
}

bool ApplyDeltaEntries(PatchContext& context, bool crcAddressed, PhaseServices& services) {
  ConsoleWindowProgress& window = *context.window;
  for (const std::string& name : context.entries) {
    context.found = true;
    DeltaEntry e;
    bool refused = false;
    if (!PlanEntry(context, crcAddressed, name, services, &e, &refused)) {
      if (!refused) continue;
      SetError(context, name);
      return false;
    }
    if (!crcAddressed && services.resuming && AlreadyDone(services, e)) continue;
    window.SetStatusText("%s", e.display.c_str());
    // A delta the decoder reads from memory is not copied into the game.
    PayloadBytes bytes;
    const std::string action = Lower(PatchActionExtension(name.c_str()));
    const bool inMemory = services.decoder->DecodesFromMemory() && (action == ".upd" || action.compare(0, 2, ".!") == 0) &&
                          FindPayloadResource(*context.payload, name.c_str(), &bytes);
    if (inMemory) {
      // The folders the extraction would have made: a new file's may not be there yet.
      const size_t cut = e.patchFile.find_last_of("\\/");
      if (cut != std::string::npos) Platform::CreateFolders(e.patchFile.substr(0, cut).c_str());
    } else if (!ExtractResourceToFile(*context.payload, window.Dialogs(), name.c_str(), e.patchFile.c_str())) {
      SetError(context, e.final);
      return false;
    }
    switch (RunAction(context, crcAddressed, services, e, inMemory ? &bytes : nullptr)) {
      case PatchProduced:
        FinishProduced(context, crcAddressed, e);
        break;
      case PatchNothingToDo:
        if (crcAddressed) SetError(context, e.display);
        break;
      case PatchDeleted:
        Platform::DeleteFile(e.source.c_str());
        break;
      default:
        break;
    }
    if (!inMemory) Platform::DeleteFile(e.patchFile.c_str());
    if (context.error) return false;
  }
  return true;
}

bool RunCrcAddressedPhase(PatchContext& context, PhaseServices& services) {
  context.prefix = "DFF";
  context.entries = PayloadEntries(*context.payload, "DFF");
  SelectVariants(&context.entries, services.selected, VariantMode::ByFile);
  uint64_t total = 0;
  if (!EstimatePhaseSize(context, &total)) return false;
  if (!services.wholeRunProgress) context.window->SetProgressRange(total);
  std::vector<std::string> files = context.entries;
  for (std::string& f : files) f = CutSuffix(f, ".!");
  // How many deltas each file has: once all of a file's are applied, no
  // further one can match, and its new content need not be read again.
  std::map<std::string, size_t> deltasOf;
  for (const std::string& name : PayloadEntries(*context.payload, "DFF")) ++deltasOf[NameKey(CutSuffix(name, ".!"))];
  for (const std::string& file : files) {
    const std::string rel = file.substr(std::min(file.size(), size_t(4)));
    // Not even read: a device name would open the device.
    if (UnsafeEntryName(rel.c_str())) {
      SetError(context, file);
      break;
    }
    const std::string path = context.destination + (context.targetSubdirectory.empty() ? DiskName(services, rel) : rel);
    const std::string fromNothing = file + ".!00000000";
    bool madeFromNothing = false;
    std::set<uint32_t> seen;  // a chain that comes back to a CRC would never end
    const size_t deltas = deltasOf[NameKey(file)];
    for (size_t applied = 0; applied < deltas; ++applied) {
      uint32_t crc = FileCrc32(path.c_str());
      char suffix[16];
      snprintf(suffix, sizeof suffix, ".!%08X", crc);
      PayloadBytes bytes;
      std::string resource = file + suffix;
      if (!seen.insert(crc).second || !FindPayloadResource(*context.payload, resource.c_str(), &bytes)) {
        // A file the patch makes from nothing replaces whatever stray file
        // of that name is in the way, as a whole file would; one already as
        // the patch's list says is left alone (a finished earlier run).
        if (madeFromNothing || IsPatchVersion(services, rel, crc) ||
            !FindPayloadResource(*context.payload, fromNothing.c_str(), &bytes))
          break;
        resource = fromNothing;
      }
      if (resource == fromNothing) madeFromNothing = true;
      PatchContext one = context;
      one.entries.assign(1, resource);
      bool ok = ApplyDeltaEntries(one, true, services);
      context.error = one.error;
      context.failedFile = one.failedFile;
      context.found = context.found || one.found;
      if (!ok) break;
    }
    if (context.error) break;
  }
  return true;
}

bool RunVersionStepPhases(PatchContext& context, PhaseServices& services) {
  std::vector<std::vector<std::string>> steps;
  uint64_t total = 0;
  for (int m = context.currentMinor; m < context.patchMinor; ++m) {
    char prefix[32];
    snprintf(prefix, sizeof prefix, "%d.%02d-", context.currentMajor, m);
    context.prefix = prefix;
    context.entries = PayloadEntries(*context.payload, prefix);
    SelectVariants(&context.entries, services.selected, VariantMode::ByFile);
    if (!EstimatePhaseSize(context, &total)) return false;
    steps.push_back(context.entries);
  }
  if (!services.wholeRunProgress) context.window->SetProgressRange(total);
  for (size_t i = 0; i < steps.size(); ++i) {
    char prefix[32];
    snprintf(prefix, sizeof prefix, "%d.%02d-", context.currentMajor, context.currentMinor + int(i));
    context.prefix = prefix;
    context.entries = steps[i];
    if (!ApplyDeltaEntries(context, false, services)) break;
  }
  return true;
}

uint64_t EstimateRunBytes(const PatchContext& context, const PhaseServices& services,
                          const std::vector<std::string>& wholeFilePrefixes) {
  uint64_t total = 0;
  std::map<std::string, uint64_t> largestDelta;  // by target
  for (const std::string& name : PayloadEntries(*context.payload, "DFF\\")) {
    PayloadBytes bytes;
    if (!FindPayloadResource(*context.payload, name.c_str(), &bytes)) continue;
    uint64_t& largest = largestDelta[CutSuffix(name.substr(4), ".!")];
    largest = std::max<uint64_t>(largest, bytes.size);
  }
  for (const auto& [rel, size] : largestDelta)
    total += size == 1 ? 1 : size + (UnsafeEntryName(rel.c_str()) ? 0 : FileSize(context.destination + DiskName(services, rel)));
  PatchContext steps = context;
  for (int m = context.currentMinor; m < context.patchMinor; ++m) {
    char prefix[32];
    snprintf(prefix, sizeof prefix, "%d.%02d-", context.currentMajor, m);
    steps.prefix = prefix;
    steps.entries = PayloadEntries(*context.payload, prefix);
    SelectVariants(&steps.entries, services.selected, VariantMode::ByFile);
    EstimatePhaseSize(steps, &total);
  }
  for (const std::string& prefix : wholeFilePrefixes)
    for (const std::string& name : PayloadEntries(*context.payload, prefix.c_str())) {
      PayloadBytes bytes;
      if (FindPayloadResource(*context.payload, name.c_str(), &bytes)) total += bytes.size;
    }
  return total;
}

void InstallWholeFiles(PatchContext& context, const char* prefix, PhaseServices& services) {
  PatchContext phase = context;
  phase.prefix = prefix;
  if (!context.targetSubdirectory.empty())
    phase.destination = WithMatchingSeparator(phase.destination + context.targetSubdirectory);
  phase.entries = PayloadEntries(*context.payload, prefix);
  SelectVariants(&phase.entries, services.selected, VariantMode::ByName);
  ConsoleWindowProgress& window = *context.window;
  for (const std::string& name : phase.entries) {
    context.found = true;
    const std::string rel = name.substr(strlen(prefix));
    const std::string relCut = CutSuffix(rel, ".#");
    if (UnsafeEntryName(relCut.c_str())) {
      SetError(context, name);
      return;
    }
    const std::string display = GivenName(services, relCut);
    const std::string target = phase.destination + display;
    window.SetStatusText("%s", display.c_str());
    if (ThroughLink(context.destination, target)) {
      SetError(context, display);
      return;
    }
    if (!Platform::FileExists(target.c_str())) {
      CreatePathLogged(target.c_str(), true, *services.records);
      services.records->Add(UninstallRecordKind::File, target + ".tmp");
    }
    for (;;) {
      if (ExtractResourceToFile(*context.payload, window.Dialogs(), name.c_str(), target.c_str())) {
        PayloadBytes bytes;
        if (services.wholeRunProgress && FindPayloadResource(*context.payload, name.c_str(), &bytes))
          window.AddProgress(bytes.size);
        int check = VerifyCrcList(phase, false, rel.c_str(), nullptr, true);
        if (check == 1) break;
        if (check == 2) continue;
        SetError(context, display);
        return;
      }
      int answer = AskAbortRetryIgnore(window.Dialogs(), true, 21, name.c_str());
      if (answer == 1) continue;
      if (answer == 2) break;
      SetError(context, display);
      return;
    }
  }
}

namespace {

// The bytes a VCDIFF delta makes, read from its window headers; false when
// it is not one this program can read.
bool DeltaTargetSize(const PayloadBytes& bytes, uint64_t* size) {
  Delta::MemorySource delta(bytes.data, bytes.size);
  Delta::MemorySink none;
  Delta::VcdiffDecoder decoder(delta, nullptr, none);
  if (!decoder.ReadHeader()) return false;
  *size = 0;
  Delta::WindowInfo w;
  while (decoder.NextWindow(&w)) *size += w.targetLength;
  return decoder.ErrorText().empty();
}

class Planner {
 public:
  explicit Planner(RunPlan& plan) : _plan(plan) {}
  PlannedWrite& At(const std::string& target) {
    auto [it, added] = _index.emplace(NameKey(target), _plan.game.size());
    if (added) {
      PlannedWrite w;
      w.target = target;
      w.oldSize = FileSize(target);
      _plan.game.push_back(w);
    }
    return _plan.game[it->second];
  }
  // A write of `out` bytes with `patch` extracted beside it.
  void Write(const std::string& target, uint64_t out, uint64_t patch) {
    PlannedWrite& w = At(target);
    w.largestNew = std::max(w.largestNew, out);
    w.beside = std::max(w.beside, patch + out);
  }

 private:
  RunPlan& _plan;
  std::map<std::string, size_t> _index;
};

// A delta's output: its own count, or (not readable) at most the source and
// the delta together.
uint64_t DeltaOutput(const PayloadBytes& bytes, uint64_t source) {
  uint64_t size = 0;
  return DeltaTargetSize(bytes, &size) ? size : source + bytes.size;
}

}  // namespace

RunPlan PlanRunWrites(const PatchContext& context, const PhaseServices& services, bool crcAddressed, bool steps,
                      const std::vector<std::string>& wholeFilePrefixes) {
  RunPlan plan;
  Planner planner(plan);
  const std::string& dest = context.destination;
  const std::string sub = context.targetSubdirectory.empty() ? dest : WithMatchingSeparator(dest + context.targetSubdirectory);
  if (crcAddressed) {
    // A file is written when a delta starts at its present content; the
    // chain it then follows is known only as it runs.
    std::map<std::string, std::vector<std::string>> byFile;
    for (const std::string& name : PayloadEntries(*context.payload, "DFF\\"))
      byFile[CutSuffix(name, ".!")].push_back(name);
    for (const auto& [file, names] : byFile) {
      const std::string rel = file.substr(4);
      if (UnsafeEntryName(rel.c_str())) continue;
      const std::string path = dest + rel;
      char suffix[16];
      auto known = services.presentCrcs.find(NameKey(path));
      snprintf(suffix, sizeof suffix, ".!%08X", known != services.presentCrcs.end() ? known->second : FileCrc32(path.c_str()));
      PayloadBytes first;
      if (!FindPayloadResource(*context.payload, (file + suffix).c_str(), &first)) continue;
      // Named as the game maker wrote it (names match ignoring case); with
      // a target subdirectory the output goes there.
      const std::string target = sub + GivenName(services, rel);
      const uint64_t source = FileSize(path);
      for (const std::string& name : names) {
        PayloadBytes bytes;
        if (FindPayloadResource(*context.payload, name.c_str(), &bytes))
          planner.Write(target, DeltaOutput(bytes, source), bytes.size);
      }
    }
  }
  for (int m = context.currentMinor; steps && m < context.patchMinor; ++m) {
    char prefix[32];
    snprintf(prefix, sizeof prefix, "%d.%02d-", context.currentMajor, m);
    std::vector<std::string> entries = PayloadEntries(*context.payload, prefix);
    SelectVariants(&entries, services.selected, VariantMode::ByFile);
    for (const std::string& name : entries) {
      size_t at = strlen(prefix);
      int major = 0, minor = 0;
      if (!ReadTargetVersion(name, &at, &major, &minor) || at >= name.size()) continue;
      const std::string rel = CutSuffix(name.substr(at), ".#");
      const std::string targetRel = CutExtension(rel);
      if (UnsafeEntryName(targetRel.c_str()) || UnsafeEntryName(rel.c_str())) continue;
      const std::string ext = Lower(rel.substr(std::min(rel.size(), LastExtension(rel))));
      PayloadBytes bytes;
      if (!FindPayloadResource(*context.payload, name.c_str(), &bytes) || ext == ".ini" || ext == ".equ") continue;
      const std::string target = sub + GivenName(services, targetRel);
      const std::string source = Platform::FileExists(target.c_str()) ? target : dest + targetRel;
      PlannedWrite& w = planner.At(target);
      if (ext == ".del" || ext == ".del-silent") continue;  // written only in the sense of going
      const uint64_t v = FileSize(source);
      planner.Write(target, ext == ".new" ? bytes.size : DeltaOutput(bytes, v), bytes.size);
      if (Platform::FileExists(source.c_str())) w.phaseRoom = std::max(w.phaseRoom, bytes.size + 2 * v);
    }
  }
  for (const std::string& prefix : wholeFilePrefixes) {
    std::vector<std::string> entries = PayloadEntries(*context.payload, prefix.c_str());
    SelectVariants(&entries, services.selected, VariantMode::ByName);
    for (const std::string& name : entries) {
      const std::string rel = CutSuffix(name.substr(prefix.size()), ".#");
      PayloadBytes bytes;
      if (UnsafeEntryName(rel.c_str()) || !FindPayloadResource(*context.payload, name.c_str(), &bytes)) continue;
      planner.Write(sub + GivenName(services, rel), bytes.size, 0);
    }
  }
  return plan;
}

uint64_t RoomNeeded(const std::vector<PlannedWrite>& writes) {
  uint64_t growth = 0, once = 0;
  for (const PlannedWrite& w : writes) {
    if (w.largestNew > w.oldSize) growth += w.largestNew - w.oldSize;
    once = std::max({once, w.beside, w.phaseRoom});
  }
  return growth + once + kRoomMargin;
}
