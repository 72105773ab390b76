// The run sequence of the patch program.
#include "Updrift/RunPatch.h"
#include "El/Patch/PathNames.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "El/Install/BankExtractor.h"
#include "Es/AppFrame.h"
#include "Platform/Crypto.h"
#include "Platform/File.h"
#include "Platform/Process.h"
#include "Updrift/CrcList.h"
#include "Updrift/DescriptionPaths.h"
#include "Updrift/Distributions.h"
#include "Updrift/GameFolder.h"
#include "Updrift/Messages.h"
#include "El/Patch/Manifest.h"
#include "El/Patch/PatchDescription.h"
#include "Updrift/PatchPhases.h"
#include "El/Patch/Signature.h"
#include "Updrift/UninstallLog.h"
#include "El/Patch/Version.h"

namespace {

constexpr size_t kBoxSize = 1024;

std::string Lower(std::string text) { return Platform::LowerAscii(std::move(text)); }

// A folder of one phase's own for the delta tool or the "Tmp\" files: made
// new under the user's temporary folder, so never one someone else made
// first or another run uses, and removed with everything in it when the
// phase ends, whichever way it ends.
class PhaseFolder {
 public:
  PhaseFolder() : _path(Platform::MakeTempFolder("Updrift-")), _previous(Platform::CurrentFolder()) {}
  ~PhaseFolder() {
    if (_path.empty()) return;
    // Windows cannot remove a folder that is current, and making a
    // folder for a file leaves it current.
    const std::string current = WithMatchingSeparator(Platform::CurrentFolder());
    if (current.compare(0, _path.size() + 1, WithMatchingSeparator(_path)) == 0)
      Platform::SetCurrentFolder(_previous.c_str());
    Platform::RemoveTree(_path.c_str());
  }
  PhaseFolder(const PhaseFolder&) = delete;
  PhaseFolder& operator=(const PhaseFolder&) = delete;
  bool Made() const { return !_path.empty(); }
  const std::string& Path() const { return _path; }

 private:
  std::string _path, _previous;
};

// Names the run owns in the game folder.
constexpr const char* kLockName = "Updrift.lock";
constexpr const char* kJournalName = "Updrift.journal";

// Held open for the whole run: a second run on the same game cannot open
// it and is refused. A killed run's lock is released by the system.
class GameLock {
 public:
  ~GameLock() {
    if (!Platform::IsValid(_h)) return;
    Platform::Files().Close(_h);
    Platform::DeleteFile(_path.c_str());
  }
  bool Take(const std::string& path) {
    _path = path;
    _h = Platform::Files().OpenWrite(path.c_str(), true);
    return Platform::IsValid(_h);
  }

 private:
  std::string _path;
  Platform::FileHandle _h = 0;
};

std::string ReadSmallFile(const std::string& path) {
  Platform::FileHandle h = Platform::Files().OpenRead(path.c_str());
  if (!Platform::IsValid(h)) return std::string();
  char buf[256];
  int64_t n = Platform::Files().Read(h, buf, sizeof buf);
  Platform::Files().Close(h);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// Deletes what an interrupted run may have left beside `target`: its
// output, extraction and atomic-write temporaries.
void RemoveTemporariesOf(const std::string& target) {
  for (const char* suffix : {".tmp", ".extract.tmp"}) Platform::DeleteFile((target + suffix).c_str());
  const size_t cut = target.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? "." : target.substr(0, cut);
  const std::string base = Lower(target.substr(cut == std::string::npos ? 0 : cut + 1));
  std::vector<std::string> names;
  if (!Platform::ListFolder(folder.c_str(), &names)) return;
  for (const std::string& name : names) {
    const std::string lower = Lower(name);
    // "<base>.<unique>.tmp" and "<base>.tmp.<unique>.tmp"
    if (lower.size() > base.size() + 5 && lower.compare(0, base.size() + 1, base + ".") == 0 &&
        lower.compare(lower.size() - 4, 4, ".tmp") == 0)
      Platform::DeleteFile((folder + Platform::Separator() + name).c_str());
  }
}

class Run {
 public:
  explicit Run(const RunPatchInput& in) : _in(in), _window(*in.window), _dialogs(in.window->Dialogs()) {}
  int Execute();

 private:
  int Refuse(const std::string& text) {
    ShowMessageBox(_dialogs, text.c_str(), Ui::MessageIcon::Error);
    return RunPatchFailed;
  }
  int RefuseMessage(int id, ...);
  int NotInstalled() { return _silent ? RunPatchFailed : RefuseMessage(2); }
  int PhaseError(const std::string& file, int phase) {
    ShowPhaseError(_window, file.c_str(), phase);
    return RunPatchFailed;
  }
  int DiskFull() { return RefuseMessage(7, DiskOfFolder(_gameFolder).c_str()); }
  bool Verified();
  bool FindGameFolder();
  int VersionGate();
  int ExtractDeltaTool();
  bool HasCrcList(int number) const;
  std::string CheckFolder() const;
  const std::vector<std::string>* Distributions() const { return _candidates.empty() ? nullptr : &_candidates; }
  struct Question {
    const CrcListEntry* entry;
    uint32_t crc;
  };
  int PreFlight();
  RunPlan PlanWrites();
  bool TargetsWritable(const RunPlan& plan);
  bool Room(const RunPlan& plan);
  void RemoveLeftovers();
  bool WriteJournal();
  bool MakeDurable();
  int InstalledState(std::vector<Question>* questions);
  bool ResultVerified();
  int Payload();
  int SameVersion();

  const RunPatchInput& _in;
  ConsoleWindowProgress& _window;
  Ui::IDialogs& _dialogs;
  bool _silent = false, _inCurrentFolder = false, _inWorkingFolder = false;
  ParamFile _file;
  PatchDescription _d;
  std::string _gameFolder, _installed;
  std::optional<PhaseFolder> _tempFolder;
  std::vector<std::string> _executables, _candidates;
  int _installedNumber = 0, _patchNumber = 0;
  PatchContext _context;
  InstallRecords _records;
  std::unique_ptr<IDeltaDecoder> _decoder;
  PhaseServices _services;
  GameLock _lock;
  std::string _resumeFrom;  // the version an interrupted run started from
  std::vector<CrcListEntry> _installedList;  // what the questions point into
};

int Run::RefuseMessage(int id, ...) {
  va_list args;
  va_start(args, id);
  std::string text = FormatMessageTextV(kBoxSize, kBoxSize, id, args);
  va_end(args);
  return Refuse(text);
}

// The description must carry a signature of its exact bytes.
bool Run::Verified() {
  PayloadBytes cfg, sign;
  if (!FindPayloadResource(*_in.payload, "VERSION.CFG", &cfg)) return Refuse("Patch file is corrupted, error 1."), false;
  if (!FindPayloadResource(*_in.payload, "VERSION.CFG.SIGN", &sign))
    return Refuse("Patch file is corrupted, error 2."), false;
  int result = Platform::SignatureMismatch;  // a short signature cannot match
  if (sign.size >= Platform::kRsa1024SignatureSize)
    result = VerifyDescriptionSignature(cfg.data, cfg.size, _in.publicKey, sign.data);
  if (result != 0) {
    char text[128];
    snprintf(text, sizeof text, "Patch file is corrupted, error %d/%u.", result, Platform::LastError());
    return Refuse(text), false;
  }
  // A program built with a modern key also needs the modern signature.
  if (_in.modernKeySize > 0) {
    PayloadBytes modern;
    if (!FindPayloadResource(*_in.payload, "VERSION.CFG.SIGN256", &modern))
      return Refuse("Patch file is corrupted, error 9."), false;
    int r = VerifyModernDescriptionSignature(cfg.data, cfg.size, _in.modernKey, _in.modernKeySize, modern.data,
                                             modern.size);
    if (r != 0) {
      char text[128];
      snprintf(text, sizeof text, "Patch file is corrupted, error %d/%u.", 10 + r, Platform::LastError());
      return Refuse(text), false;
    }
  }
  ParsePatchDescription(cfg.data, cfg.size, &_file);  // used as far as it was read
  // The manifest binds every payload entry to the signature; nothing is
  // written before the whole payload matched it.
  ManifestCheck manifest = CheckPayloadManifest(_file, *_in.payload);
  LogLine("%s", DescribeManifestCheck(manifest).c_str());
  if (manifest.result != ManifestResult::Ok && manifest.result != ManifestResult::Absent) {
    char text[128];
    snprintf(text, sizeof text, "Patch file is corrupted, error %d.", kManifestErrorCode);
    return Refuse(text), false;
  }
  _d = ReadPatchDescription(_file);
  SetMessageAppName(_d.displayName.c_str());
  SetMessageVersion(_d.version.c_str());
  return true;
}

bool Run::FindGameFolder() {
  if (_inWorkingFolder || _inCurrentFolder) {
    _gameFolder = _inWorkingFolder ? Platform::CurrentFolder() : _in.machine->ProgramFolder();
    LogLine("Dir: %s", _gameFolder.c_str());
  } else if (!_in.machine->ReadMachineString(_d.configApp, "MAIN", &_gameFolder)) {
    StoreKeys store = ReadStoreKeys(_file);
    std::string storeFolder;
    if (store.steamApp.empty() || store.steamRegKey.empty() || store.steamToZelkPath.empty() ||
        !_in.machine->ReadMachineString(store.steamApp, store.steamRegKey, &storeFolder))
      return false;
    std::string folder = StoreGameFolder(storeFolder, store.steamToZelkPath);
    if (CollectExecutables(_d, folder).empty()) return false;
    _gameFolder = folder;
  }
  if (_gameFolder.empty()) return false;
  _gameFolder = WithMatchingSeparator(_gameFolder);
  return true;
}

int Run::VersionGate() {
  if (_d.isPatch) {
    if (_d.requiredForPatch > 0 && _installedNumber < _d.requiredForPatch)
      return RefuseMessage(19, _d.requiredForPatch / 100, _d.requiredForPatch % 100, _installedNumber / 100,
                           _installedNumber % 100);
    if (EqualIgnoringCase(_installed, _d.version)) return RunPatchOk;
    if (!(strcmp(_d.version.c_str(), _installed.c_str()) > 0))
      return RefuseMessage(5, _installed.c_str(), _d.version.c_str());
  } else if (_d.requiredForAddons > _installedNumber) {
    return RefuseMessage(19, _d.requiredForAddons / 100, _d.requiredForAddons % 100, _installedNumber / 100,
                         _installedNumber % 100);
  }
  return RunPatchOk;
}

// The xdelta3 a patch carries is used, from a folder of this phase's own;
// without one, the decoder built in. RunPatchOk or the phase error shown.
int Run::ExtractDeltaTool() {
  PayloadBytes tool;
  std::string toolPath;
  if (FindPayloadResource(*_in.payload, "XDELTA3.EXE", &tool)) {
    _tempFolder.emplace();
    if (!_tempFolder->Made()) return PhaseError("Temporary directory", 5);
    toolPath = _tempFolder->Path() + Platform::Separator() + "xdelta3.exe";
    if (!ExtractResourceToFile(*_in.payload, _dialogs, "XDELTA3.EXE", toolPath.c_str()) ||
        !Platform::MakeExecutable(toolPath.c_str()))
      return PhaseError("cannot find xdelta3.exe", 5);
  }
  _decoder = _in.machine->MakeDeltaDecoder(toolPath);
  _services.decoder = _decoder.get();
  return _decoder ? RunPatchOk : PhaseError("cannot find xdelta3.exe", 5);
}

bool Run::HasCrcList(int number) const {
  PayloadBytes list;
  const std::string name = "crc\\" + VersionText(number / 100, number % 100) + "\\crc.crc";
  return FindPayloadResource(*_in.payload, name.c_str(), &list);
}

// The folder the CRC lists name their files in.
std::string Run::CheckFolder() const {
  return _d.targetDirectory.empty() ? _gameFolder : WithMatchingSeparator(_gameFolder + _d.targetDirectory);
}

// Before the first write: the installed game is a version the patch was
// built for, every file its list names is as that list says, every file
// the run writes can be written and the disks have room for all of it. A
// version the patch does not fit ends with message 3; a missing file, a
// changed one a delta needs, or one that cannot be written is named and
// ends the run; a full disk ends it with message 7; another changed file
// is the player's to decide on, once nothing else stops the run.
int Run::PreFlight() {
  for (;;) {
    std::vector<Question> questions;
    bool refused = false;
    if (_resumeFrom.empty() && _d.isPatch && !EqualIgnoringCase(_installed, _d.version)) {
      if (!HasCrcList(_installedNumber)) {
        // The builder carries the list of every old version it was given.
        const std::string own =
            PayloadResourceName(("crc\\" + VersionText(_patchNumber / 100, _patchNumber % 100) + "\\").c_str());
        for (const std::string& name : PayloadEntries(*_in.payload, "CRC\\"))
          if (name.compare(0, own.size(), own) != 0) return RefuseMessage(3, _installed.c_str(), _d.version.c_str());
      } else {
        const int state = InstalledState(&questions);
        if (state == RunPatchFailed) return RunPatchFailed;
        refused = state != RunPatchOk;
      }
    }
    const RunPlan plan = PlanWrites();
    if (!TargetsWritable(plan)) refused = true;
    if (refused) {
      _window.MarkFinished();
      return RunPatchFailed;
    }
    if (!Room(plan)) return RunPatchFailed;
    // The player decides on the changed files the patch leaves.
    int answer = 2;
    for (size_t i = 0; i < questions.size() && answer == 2; ++i) {
      const CrcListEntry& e = *questions[i].entry;
      answer = AskAbortRetryIgnore(_dialogs, true, 12, e.name.Data(), e.crcs[0], questions[i].crc);
    }
    if (answer == 1) continue;
    if (answer == 0) {
      _window.MarkFinished();
      return RunPatchFailed;
    }
    return RunPatchOk;
  }
}

// Every file this run writes into the game, by the branch it takes.
RunPlan Run::PlanWrites() {
  PatchContext plan = _context;
  plan.destination = _gameFolder;
  const bool same = EqualIgnoringCase(_installed, _d.version) && _d.isPatch;
  std::vector<std::string> whole;
  if (!same || _d.forceInstallAllFolder) whole.push_back(_installed + "\\");
  if (_d.isPatch) whole.push_back("All\\");
  if (!same) whole.push_back("Add\\");
  RunPlan result = PlanRunWrites(plan, _services, true, _d.isPatch && !same, whole);
  // The uninstall log is appended to.
  PlannedWrite log;
  log.target = _gameFolder + _d.uninstallLog;
  result.game.push_back(log);
  if (_d.isPatch && !same) {
    for (const std::string& name : PayloadEntries(*_in.payload, "Tmp\\")) {
      PayloadBytes bytes;
      if (FindPayloadResource(*_in.payload, name.c_str(), &bytes)) result.tempBytes += bytes.size;
    }
  }
  PayloadBytes tool;
  if (FindPayloadResource(*_in.payload, "XDELTA3.EXE", &tool)) result.tempBytes += tool.size;
  return result;
}

// Names every file of the plan that cannot be written now.
bool Run::TargetsWritable(const RunPlan& plan) {
  bool all = true;
  for (const PlannedWrite& w : plan.game) {
    const uint32_t blocker = _in.machine->WriteBlocker(w.target);
    if (blocker == Platform::ErrNone) continue;
    const std::string text = blocker == Platform::ErrSharingViolation
                                 ? "Couldn't apply patch, because " + w.target + " is in use by another program."
                                 : "Couldn't apply patch, because " + w.target + " cannot be written (" +
                                       Platform::ErrorText(blocker) + ").";
    _window.AppendLog(24, text.c_str());
    all = false;
  }
  return all;
}

// Room on the game's disk for every write, and on the temporary folder's
// for the delta tool and the "Tmp\" files; message 7 for the first that
// lacks it.
bool Run::Room(const RunPlan& plan) {
  const int64_t free = _in.machine->FreeSpace(_gameFolder);
  if (free >= 0 && uint64_t(free) < RoomNeeded(plan.game)) return DiskFull(), false;
  if (plan.tempBytes == 0) return true;
  const std::string temp = Platform::TempFolder();
  const int64_t tempFree = _in.machine->FreeSpace(temp);
  if (tempFree >= 0 && uint64_t(tempFree) < plan.tempBytes + kRoomMargin)
    return RefuseMessage(7, DiskOfFolder(temp).c_str()), false;
  return true;
}

namespace {

// Lower-case names of the files a delta of the patch reads.
std::set<std::string> DeltaSources(const IPayload& payload, std::set<std::string>* crcAddressed) {
  std::set<std::string> sources;
  for (const std::string& name : payload.Names()) {
    size_t cut = name.find('\\');
    if (cut == std::string::npos) continue;
    std::string rel = Lower(name.substr(cut + 1));
    const size_t dot = rel.rfind('.');
    if (dot == std::string::npos) continue;
    if (name.compare(0, 4, "DFF\\") == 0 && rel.compare(dot, 2, ".!") == 0) {
      crcAddressed->insert(rel.substr(0, dot));
      sources.insert(rel.substr(0, dot));
    } else if (name.find('-') < cut && rel.compare(dot, std::string::npos, ".upd") == 0) {
      sources.insert(rel.substr(0, dot));
    }
  }
  return sources;
}

std::vector<CrcListEntry> ListOf(const IPayload& payload, int number, const std::string& folder,
                                 const std::vector<std::string>* distributions) {
  PayloadBytes list;
  const std::string name = "crc\\" + VersionText(number / 100, number % 100) + "\\crc.crc";
  if (!FindPayloadResource(payload, name.c_str(), &list)) return {};
  const std::string text(reinterpret_cast<const char*>(list.data), list.size);
  return ParseCrcList(text.c_str(), folder, nullptr, distributions);
}

bool Listed(const CrcListEntry& e, uint32_t crc) {
  for (int i = 0; i < e.crcs.Size(); ++i)
    if (e.crcs[i] == crc) return true;
  return false;
}

}  // namespace

// One look at the installed files: RunPatchOk, RunPatchFailed (the window
// was closed), or 2 when something that stops the run was named. Changed
// files the patch leaves go to `questions`.
int Run::InstalledState(std::vector<Question>* questions) {
  std::set<std::string> crcAddressed;
  const std::set<std::string> sources = DeltaSources(*_in.payload, &crcAddressed);
  const std::string folder = CheckFolder();
  std::map<std::string, const CrcListEntry*> newer;
  const std::vector<CrcListEntry> target = ListOf(*_in.payload, _patchNumber, folder, Distributions());
  for (const CrcListEntry& e : target) newer[Lower(e.name.Data())] = &e;
  bool refused = false;
  _installedList = ListOf(*_in.payload, _installedNumber, folder, Distributions());
  const std::vector<CrcListEntry>& installed = _installedList;
  for (const CrcListEntry& e : installed) {
    // A window closed meanwhile ends the run before anything is written.
    if (!_window.IsOpen()) return RunPatchFailed;
    _window.SetStatusMessage(18, e.name.Data());
    const std::string key = Lower(e.name.Data());
    Platform::FileInfo info;
    bool present = Platform::GetFileInfo(e.fullPath.Data(), &info) && !info.isFolder && info.size > 0;
    if (present) {
      // A file that cannot be read is as good as missing.
      Platform::FileHandle h = Platform::Files().OpenRead(e.fullPath.Data());
      present = Platform::IsValid(h);
      if (present) Platform::Files().Close(h);
    }
    if (!present) {
      if (e.optional) continue;
      _window.AppendLog(10, e.name.Data());
      refused = true;
      continue;
    }
    if (e.crcs.Size() == 0) continue;
    const uint32_t crc = FileCrc32(e.fullPath.Data());
    _services.presentCrcs[NameKey(e.fullPath.Data())] = crc;
    if (Listed(e, crc)) continue;
    if (crcAddressed.count(key)) {
      // A CRC-addressed file may be in any state the patch has a delta for.
      char suffix[16];
      snprintf(suffix, sizeof suffix, ".!%08X", crc);
      PayloadBytes delta;
      auto it = newer.find(key);
      if (FindPayloadResource(*_in.payload, ("DFF\\" + key + suffix).c_str(), &delta) ||
          (it != newer.end() && Listed(*it->second, crc)))
        continue;
    }
    if (e.optional) {
      _window.AppendLog(20, e.name.Data(), e.crcs[0], crc);
      continue;
    }
    _window.AppendLog(12, e.name.Data(), e.crcs[0], crc);
    if (sources.count(key))
      refused = true;
    else
      questions->push_back({&e, crc});
  }
  _window.SetStatusText("%s", "");
  return refused ? 2 : RunPatchOk;
}

// The patched game against the new version's list, before the run says so
// or records it.
bool Run::ResultVerified() {
  if (!_d.isPatch || !HasCrcList(_patchNumber)) return true;
  PatchContext check = _context;
  check.destination = CheckFolder();
  if (VerifyCrcList(check, false, nullptr, Distributions(), false) == 1) return true;
  PhaseError(_d.version, 10);
  return false;
}

// After an interrupted run: the patch files, outputs and temporaries its
// entries would have left in the game.
void Run::RemoveLeftovers() {
  std::set<std::string> folders = {_gameFolder, CheckFolder()};
  for (const std::string& name : _in.payload->Names()) {
    const size_t cut = name.find('\\');
    if (cut == std::string::npos || name.compare(0, 4, "CRC\\") == 0) continue;
    const std::string rel = name.substr(cut + 1);
    if (UnsafeEntryName(rel.c_str())) continue;
    const bool delta = name.compare(0, 4, "DFF\\") == 0 || name.find('-') < cut;
    const size_t dot = rel.rfind('.');
    for (const std::string& folder : folders) {
      std::string link;
      if (Platform::FindLinkBelow(folder, rel, &link)) continue;  // never deleted through
      if (delta) {
        Platform::DeleteFile((folder + rel).c_str());  // the extracted patch file
        RemoveTemporariesOf(folder + rel);
        if (dot != std::string::npos) RemoveTemporariesOf(folder + rel.substr(0, dot));
      } else {
        RemoveTemporariesOf(folder + rel);
      }
    }
  }
}

// Before the first write into the game: where the run started from, so a
// run that finds it can finish the work.
bool Run::WriteJournal() {
  const std::string text = "from=" + _installed + "\nto=" + _d.version + "\n";
  return Platform::WriteFileAtomic((_gameFolder + kJournalName).c_str(), text.data(), text.size());
}

// Before the journal goes: what the run wrote is on the disk, so a power
// cut after it cannot leave a game that no run knows to finish. One flush
// for all the files, not one per file as they are written.
bool Run::MakeDurable() {
  std::vector<std::string> files = {_gameFolder};  // the game's file system on Linux
  for (const CrcListEntry& e : ListOf(*_in.payload, _patchNumber, CheckFolder(), Distributions()))
    files.push_back(e.fullPath.Data());
  if (!_d.uninstallLog.empty()) files.push_back(_gameFolder + _d.uninstallLog);
  return Platform::SyncFiles(files);
}

int Run::SameVersion() {
  const std::string installedPrefix = _installed + "\\";
  if (_d.forceInstallAllFolder) {
    InstallWholeFiles(_context, installedPrefix.c_str(), _services);
    InstallWholeFiles(_context, "All\\", _services);
  }
  _window.AppendLog(11, _context.patchMajor, _context.patchMinor);
  PatchContext check = _context;
  if (!_d.targetDirectory.empty()) check.destination = WithMatchingSeparator(_gameFolder + _d.targetDirectory);
  int result = VerifyCrcList(check, false, nullptr, nullptr, true);
  if (result == 1)
    _d.forceInstallAllFolder ? _window.AppendLog(6, _d.version.c_str()) : _window.AppendLog(4, _installed.c_str());
  else
    _window.AppendLog(9, _installed.c_str(), 10);
  _window.MarkFinished();
  if (_d.forceInstallAllFolder) {
    _in.machine->RunCommands(_file, _gameFolder);
    _in.machine->CreateShortcuts(_file, _gameFolder, _records, _context.selectedDistribution);
    AppendUninstallLog(_records, _gameFolder, _d.uninstallLog);
  }
  // Nothing here is left to finish, whatever the check found.
  if (!MakeDurable()) return PhaseError(kJournalName, 0);
  Platform::DeleteFile((_gameFolder + kJournalName).c_str());
  return result == 1 ? RunPatchOk : RunPatchFailed;
}

int Run::Payload() {
  if (PreFlight() != RunPatchOk) return RunPatchFailed;
  if (!WriteJournal()) return PhaseError(kJournalName, 0);
  // One range for every phase, so the bar moves by bytes from start to end.
  _context.destination = _gameFolder;
  _services.wholeRunProgress = true;
  _window.SetProgressRange(EstimateRunBytes(_context, _services, {_installed + "\\", "All\\", "Tmp\\", "Add\\"}));
  _window.AddProgress(0);
  if (ExtractDeltaTool() != RunPatchOk) return RunPatchFailed;
  _context.destination = _gameFolder;
  bool room = RunCrcAddressedPhase(_context, _services);
  _tempFolder.reset();
  if (!room) return DiskFull();
  if (_context.error) return PhaseError(_context.failedFile, 1);
  if (EqualIgnoringCase(_installed, _d.version) && _d.isPatch) return SameVersion();

  if (!_d.name.empty())
    _window.AppendLog(17, _d.name.c_str());
  else
    _window.AppendLog(16, _installed.c_str(), _d.version.c_str());
  if (_d.isPatch) {
    if (ExtractDeltaTool() != RunPatchOk) return RunPatchFailed;
    room = RunVersionStepPhases(_context, _services);
    _tempFolder.reset();
    if (!room) return DiskFull();
    if (_context.error) return PhaseError(_context.failedFile, 1);
  }
  const struct {
    std::string prefix;
    int phase;
    bool patchOnly;
  } wholeFiles[] = {{_installed + "\\", 2, false}, {"All\\", 3, true}};
  for (const auto& w : wholeFiles) {
    if (w.patchOnly && !_d.isPatch) break;
    InstallWholeFiles(_context, w.prefix.c_str(), _services);
    if (_context.error) return PhaseError(_context.failedFile, w.phase);
  }
  if (_d.isPatch) {
    _tempFolder.emplace();
    if (!_tempFolder->Made()) return PhaseError("Temporary directory", 5);
    PatchContext temp = _context;
    temp.destination = WithMatchingSeparator(_tempFolder->Path());
    // The files go with the folder: the game's uninstall log is not told of them.
    InstallRecords scratch;
    PhaseServices services = _services;
    services.records = &scratch;
    InstallWholeFiles(temp, "Tmp\\", services);
    _context.found = _context.found || temp.found;
    if (temp.error) return PhaseError(temp.failedFile, 5);
    _in.machine->RunCommands(_file, temp.destination);
    _tempFolder.reset();
  }
  InstallWholeFiles(_context, "Add\\", _services);
  if (_context.error) return PhaseError(_context.failedFile, 4);
  if (!_context.found) {
    // Nothing of the payload applied, so nothing is left to finish.
    Platform::DeleteFile((_gameFolder + kJournalName).c_str());
    return RefuseMessage(3, _installed.c_str(), _d.version.c_str());
  }
  if (!ResultVerified()) return RunPatchFailed;

  _in.machine->ApplyRegistryUpdates(_file, _context.selectedDistribution);
  if (_d.isPatch) _in.machine->UpdateDisplayVersion(_gameFolder, _d.uninstallLog, _d.version, _records);
  _in.machine->CreateShortcuts(_file, _gameFolder, _records, _context.selectedDistribution);
  AppendUninstallLog(_records, _gameFolder, _d.uninstallLog);
  if (!MakeDurable()) return PhaseError(kJournalName, 0);
  // The last step: from here a new run has nothing to finish.
  Platform::DeleteFile((_gameFolder + kJournalName).c_str());
  _window.SetStatusText("%s", "");
  _window.StopAnimation();
  if (!_d.name.empty())
    _window.AppendLog(8, _d.name.c_str());
  else
    _window.AppendLog(6, _d.version.c_str());
  _window.MarkFinished();
  return RunPatchOk;
}

int Run::Execute() {
  const std::string options = Lower(_in.commandLine);
  _silent = options.find("-silent") != std::string::npos;
  _inCurrentFolder = options.find("-incurrentfolder") != std::string::npos;
  _inWorkingFolder = options.find("-inworkingfolder") != std::string::npos;
  if (!Verified()) return RunPatchFailed;
  // Signed or not, a description is outside input: its paths stay inside
  // the game before anything is written.
  const std::string escaping = EscapingPathKey(_file, _d);
  if (!escaping.empty()) return PhaseError(escaping, 0);
  if (!FindGameFolder()) return NotInstalled();
  std::string link;
  if (Platform::FindLinkBelow(_gameFolder, _d.uninstallLog, &link)) return PhaseError(_d.uninstallLog, 0);
  if (Platform::FindLinkBelow(_gameFolder, kLockName, &link) || !_lock.Take(_gameFolder + kLockName))
    return Refuse("Another run of this patch is working on " + _gameFolder + ". Wait until it has ended, then try again.");
  {
    RemoveTemporariesOf(_gameFolder + kJournalName);
    const std::string journal = ReadSmallFile(_gameFolder + kJournalName);
    auto value = [&](const std::string& key) {
      const size_t at = journal.find(key + "=");
      if (at != 0 && (at == std::string::npos || journal[at - 1] != '\n')) return std::string();
      const size_t from = at + key.size() + 1;
      return journal.substr(from, journal.find_first_of("\r\n", from) - from);
    };
    _resumeFrom = value("from");
    const std::string to = value("to");
    // Only the patch that began the update can finish it.
    if (!_resumeFrom.empty() && !EqualIgnoringCase(to, _d.version))
      return Refuse("An update of " + _gameFolder + " to version " + to +
                    " was interrupted. Run that patch again to finish it first.");
  }
  _executables = CollectExecutables(_d, _gameFolder);
  auto readVersion = [&](const std::string& exe) { return _in.machine->ReadExeFileVersion(exe); };
  if (!InstalledVersion(_executables, _d, readVersion, &_installed)) return NotInstalled();
  // The executable may already be the new one: the version to finish from
  // is the one the interrupted run started at.
  if (!_resumeFrom.empty()) _installed = _resumeFrom;
  _patchNumber = ParseVersionNumber(_d.version.c_str());
  _installedNumber = ParseVersionNumber(_installed.c_str());
  _in.machine->ApplyFileAssociations(_file, _gameFolder + _d.targetDirectory, _records);
  int running = _in.machine->FindRunningExecutable(_executables);
  if (running >= 0) return Refuse("Couldn't apply patch, because " + _executables[size_t(running)] + " is running.");
  if (VersionGate() != RunPatchOk) return RunPatchFailed;

  DistributionTable table;
  LoadDistributions(_file, &table, &_candidates);
  if (!_candidates.empty()) DetectDistribution(_file, _gameFolder, &_candidates);
  if (_d.doNotInstallIntoSteam && IsStoreEdition(_gameFolder, _d.targetDirectory)) {
    _dialogs.ShowMessage("Patch error", "This patch will not work with Steam version of the game.",
                         Ui::MessageIcon::Error);
    return RunPatchFailed;
  }
  if (!_silent) {
    std::string question = FormatMessageText(kBoxSize, kBoxSize, 25) + "\n" + FormatMessageText(kBoxSize, kBoxSize, 26);
    if (!_dialogs.AskYesNo(FormatMessageText(256, 256, 1).c_str(), question.c_str())) return RunPatchDeclined;
  }
  if (!ChooseDistribution(_file, table, _window, &_candidates)) return RunPatchFailed;

  _window.Show();
  _context.currentMajor = _installedNumber / 100;
  _context.currentMinor = _installedNumber % 100;
  _context.patchMajor = _patchNumber / 100;
  _context.patchMinor = _patchNumber % 100;
  _context.window = &_window;
  _context.payload = _in.payload;
  _context.selectedDistribution = _candidates.empty() ? std::string() : _candidates[0];
  _context.targetSubdirectory = _d.targetDirectory;
  _services.records = &_records;
  _services.selected = _candidates;
  for (const CrcListEntry& e : ListOf(*_in.payload, _patchNumber, CheckFolder(), Distributions())) {
    _services.givenNames[NameKey(e.name.Data())] = e.name.Data();
    _services.versionCrcs[_patchNumber][NameKey(e.name.Data())].assign(e.crcs.Data(), e.crcs.Data() + e.crcs.Size());
  }
  for (const CrcListEntry& e : ListOf(*_in.payload, _installedNumber, CheckFolder(), Distributions()))
    _services.installedNames[NameKey(e.name.Data())] = e.name.Data();
  _services.resuming = !_resumeFrom.empty();
  _services.patchNumber = _patchNumber;
  for (int v = _installedNumber + 1; _services.resuming && v <= _patchNumber; ++v)
    for (const CrcListEntry& e : ListOf(*_in.payload, v, CheckFolder(), Distributions()))
      _services.versionCrcs[v][NameKey(e.name.Data())].assign(e.crcs.Data(), e.crcs.Data() + e.crcs.Size());
  if (!_d.name.empty())
    _window.SetCaption(17, _d.name.c_str());
  else if (!EqualIgnoringCase(_installed, _d.version))
    _window.SetCaption(16, _installed.c_str(), _d.version.c_str());
  else
    _window.SetCaption(31, _installed.c_str());
  _window.SetProgressRange(0);
  _window.AddProgress(0);
  if (!_resumeFrom.empty()) {
    const std::string note = "Finishing the update from version " + _resumeFrom + " that was interrupted.";
    _window.AppendLog(24, note.c_str());
    RemoveLeftovers();
  }
  return Payload();
}

}  // namespace

int RunPatch(const RunPatchInput& input) {
  Run run(input);
  return run.Execute();
}
