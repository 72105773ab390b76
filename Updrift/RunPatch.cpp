// The run sequence of the patch program.
#include "Updrift/RunPatch.h"
#include "El/Patch/PathNames.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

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

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return text;
}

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
    const std::string current = WithSeparator(Platform::CurrentFolder());
    if (current.compare(0, _path.size() + 1, WithSeparator(_path)) == 0) Platform::SetCurrentFolder(_previous.c_str());
    Platform::RemoveTree(_path.c_str());
  }
  PhaseFolder(const PhaseFolder&) = delete;
  PhaseFolder& operator=(const PhaseFolder&) = delete;
  bool Made() const { return !_path.empty(); }
  const std::string& Path() const { return _path; }

 private:
  std::string _path, _previous;
};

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
  _gameFolder = WithSeparator(_gameFolder);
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

int Run::SameVersion() {
  const std::string installedPrefix = _installed + "\\";
  if (_d.forceInstallAllFolder) {
    InstallWholeFiles(_context, installedPrefix.c_str(), _services);
    InstallWholeFiles(_context, "All\\", _services);
  }
  _window.AppendLog(11, _context.patchMajor, _context.patchMinor);
  PatchContext check = _context;
  if (!_d.targetDirectory.empty()) check.destination = WithSeparator(_gameFolder + _d.targetDirectory);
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
  return result == 1 ? RunPatchOk : RunPatchFailed;
}

int Run::Payload() {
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
    temp.destination = WithSeparator(_tempFolder->Path());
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
  if (!_context.found) return RefuseMessage(3, _installed.c_str(), _d.version.c_str());

  _in.machine->ApplyRegistryUpdates(_file, _context.selectedDistribution);
  _in.machine->CreateShortcuts(_file, _gameFolder, _records, _context.selectedDistribution);
  AppendUninstallLog(_records, _gameFolder, _d.uninstallLog);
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
  _executables = CollectExecutables(_d, _gameFolder);
  auto readVersion = [&](const std::string& exe) { return _in.machine->ReadExeFileVersion(exe); };
  if (!InstalledVersion(_executables, _d, readVersion, &_installed)) return NotInstalled();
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
  if (!_d.name.empty())
    _window.SetCaption(17, _d.name.c_str());
  else if (!EqualIgnoringCase(_installed, _d.version))
    _window.SetCaption(16, _installed.c_str(), _d.version.c_str());
  else
    _window.SetCaption(31, _installed.c_str());
  _window.SetProgressRange(0);
  _window.AddProgress(0);
  return Payload();
}

}  // namespace

int RunPatch(const RunPatchInput& input) {
  Run run(input);
  return run.Execute();
}
