// The registrations of an installation: prerequisites, firewall
// exceptions, shortcuts, the uninstall entries, the product key, file
// types, the script's registry values, Game Explorer and the programs to
// run.
#include "Setup/SetupIntegration.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "El/Install/FileTypes.h"
#include "El/Install/GameExplorer.h"
#include "El/Install/RegistryData.h"
#include "El/Install/UninstallLog.h"
#include "El/WindowsFirewall/WindowsFirewall.h"
#include "Platform/File.h"
#include "Platform/Library.h"
#include "Platform/Process.h"
#include "Platform/Registry.h"
#include "Platform/Shell.h"
#include "Platform/System.h"
#include "Setup/SetupObject.h"
#include "Setup/SetupNames.h"
#include "Setup/SetupText.h"

namespace {

// Game Explorer's scopes.
constexpr int kScopeCurrentUser = 2;
constexpr int kScopeAllUsers = 3;
// Deleting a program the runner ran: the system may hold its file a moment.
constexpr int kDeleteAttempts = 10;
constexpr uint32_t kDeletePause = 100;

const char kUninstallRoot[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Creates the shortcuts of one list in `folder`; every link is recorded,
// made or not, and a folder that cannot be made ends the list.
bool CreateShortcuts(CSetupObject& setup, ShortcutList list, const std::string& folder) {
  if (folder.empty()) return false;
  const std::string dest = WithSeparator(setup.DestinationPath());
  for (const CSetupFileItem& item : setup.shortcuts[int(list)]) {
    std::string name = item.source;
    for (char& c : name)
      if (c == ':') c = ' ';
    const std::string link = folder + "\\" + name + ".lnk";
    for (const std::string& log : item.logNames)
      if (!setup.CreateFolders(&log, link, true)) return false;
    if (item.logNames.empty() && !setup.CreateFolders(nullptr, link, true)) return false;
    Platform::Shortcut shortcut;
    shortcut.target = dest + item.destination;
    shortcut.arguments = item.arguments;
    shortcut.description = item.source;
    shortcut.workingFolder = FolderOf(shortcut.target);
    if (!Platform::CreateShortcut(link, shortcut)) setup.Log("cannot create the shortcut " + link);
    setup.AddRecords(item.logNames, UninstallRecordKind::File, Platform::ShortcutFile(link));
  }
  return true;
}

// The script's "value name:string:root:key:data" (the data runs to the end).
struct RegistryEntry {
  std::string valueName, key, data;
  Platform::RegRoot root = Platform::RegRoot::LocalMachine;
};

bool ParseRegistryEntry(const std::string& entry, RegistryEntry* out) {
  size_t cut[4];
  size_t at = 0;
  for (size_t& c : cut) {
    c = entry.find(':', at);
    if (c == std::string::npos) return false;
    at = c + 1;
  }
  out->valueName = entry.substr(0, cut[0]);
  out->key = entry.substr(cut[2] + 1, cut[3] - cut[2] - 1);
  out->data = entry.substr(cut[3] + 1);
  return Platform::ParseRegRoot(entry.substr(cut[1] + 1, cut[2] - cut[1] - 1), &out->root);
}

// An H record names a machine value this installation wrote: the
// uninstaller removes it, and removes a K record's key only when every
// value in it is named so.
void RecordMachineValue(CSetupObject& setup, const std::vector<std::string>& logNames, const std::string& key,
                        const std::string& name) {
  setup.AddRecords(logNames, UninstallRecordKind::MachineValue, key + ":" + name);
}

// A K record makes the uninstaller (and nothing else) remove the whole key:
// only keys that hold nothing but what this installation wrote get one, so
// a key such as the system's list of programs run at start-up never goes.
void RecordOwnedKey(CSetupObject& setup, const std::vector<std::string>& logNames, const std::string& key) {
  // The keys this run made on the way (the vendor's key above the
  // product's) come first, so the uninstaller, going last first, finds
  // them empty once the key below has gone, and removes them too.
  for (size_t cut = key.find('\\'); cut != std::string::npos; cut = key.find('\\', cut + 1))
    if (setup.registry.CreatedKey(Platform::RegRoot::LocalMachine, key.substr(0, cut)))
      setup.AddRecords(logNames, UninstallRecordKind::MachineKey, key.substr(0, cut));
  if (setup.registry.OwnsKey(Platform::RegRoot::LocalMachine, key))
    setup.AddRecords(logNames, UninstallRecordKind::MachineKey, key);
  else
    setup.Log("the key " + key + " holds more than this installation: it stays at uninstall");
}

// The C and V records of the logs of an earlier installation of the
// product, in its folder (the product key's earlier "MAIN") and in this
// one. They still say which keys are the product's and what other
// programs' values it took over: a re-installation finds its own earlier
// values there.
std::vector<UninstallRecord> EarlierClassKeyRecords(CSetupObject& setup) {
  std::vector<std::string> folders = {setup.DestinationPath()};
  bool existed = false;
  Platform::RegValue main;
  if (setup.registry.Before(Platform::RegRoot::LocalMachine, setup.registryKey, "MAIN", &existed, &main) && existed &&
      main.IsText())
    folders.push_back(main.data);
  std::vector<UninstallRecord> records;
  for (const std::string& folder : folders)
    for (const std::string& name : setup.applicationLogList) {
      UninstallLog log;
      if (!ReadUninstallLog(WithSeparator(folder) + name, &log)) continue;
      FileTypes::DefaultValueBefore value;
      for (const UninstallRecord& record : log.records)
        if (record.kind == UninstallRecordKind::ClassesKey ||
            (record.kind == UninstallRecordKind::DefaultValue &&
             FileTypes::ParseDefaultValueRecord(record.argument, &value)))
          records.push_back(record);
    }
  return records;
}

const UninstallRecord* RecordOfKey(const std::vector<UninstallRecord>& records, const std::string& key) {
  for (const UninstallRecord& record : records)
    if (EqualIgnoringCase(record.kind == UninstallRecordKind::ClassesKey ? record.argument
                                                                   : FileTypes::DefaultValueRecordKey(record.argument),
                    key))
      return &record;
  return nullptr;
}

// A C record makes the uninstaller remove the key: only keys this
// installation made (or an earlier one of the product) get one. A key that
// was there before stays, and when its default value changed, a record of
// what it was lets the uninstaller put it back (the rollback has the
// journal for that).
void RecordClassKey(CSetupObject& setup, const FileTypes::KeyText& written, const std::vector<UninstallRecord>& earlier) {
  using Platform::RegRoot;
  FileTypes::DefaultValueBefore before;
  before.key = written.key;
  if (!setup.registry.Before(RegRoot::ClassesRoot, written.key, "", &before.existed, &before.old)) return;
  if (const UninstallRecord* kept = before.existed ? RecordOfKey(earlier, written.key) : nullptr) {
    setup.AddRecords(setup.applicationLogList, kept->kind, kept->argument);
    return;
  }
  if (setup.registry.MadeKey(RegRoot::ClassesRoot, written.key)) {
    setup.AddRecords(setup.applicationLogList, UninstallRecordKind::ClassesKey, written.key);
    return;
  }
  if (before.existed && before.old == Platform::RegValue::Text(written.text)) return;  // nothing to put back
  const std::string record = FormatDefaultValueRecord(before);
  if (record.empty()) setup.Log("the earlier value of " + written.key + " cannot be kept for the uninstaller");
  else setup.AddRecords(setup.applicationLogList, UninstallRecordKind::DefaultValue, record);
}

// File types and the script's registry values, with their records in the
// application logs.
void RegisterFileTypesAndValues(CSetupObject& setup) {
  const std::string dest = setup.DestinationPath();
  const std::vector<UninstallRecord> earlier =
      setup.fileTypes.empty() ? std::vector<UninstallRecord>() : EarlierClassKeyRecords(setup);
  for (const std::string& entry : setup.fileTypes) {
    FileTypes::SimpleFileType type = FileTypes::ParseSimpleFileType(entry);
    type.programPath = WithSeparator(dest) + type.programPath;
    for (const FileTypes::KeyText& key : FileTypes::SimpleFileTypeKeys(type))
      if (setup.registry.SetText(Platform::RegRoot::ClassesRoot, key.key, "", key.text))
        RecordClassKey(setup, key, earlier);
  }
  for (const std::string& entry : setup.fileTypesEx) {
    FileTypes::SharedFileType type = FileTypes::ParseSharedFileType(entry);
    type.programPath = WithSeparator(dest) + type.programPath;
    FileTypes::RegisterSharedFileType(type, RegistryData::kMaxText);
    setup.AddRecords(setup.applicationLogList, UninstallRecordKind::SharedFileType,
                     type.extension + ":" + type.applicationName);
  }
  for (const std::string& entry : setup.registryEntries) {
    RegistryEntry value;
    if (!ParseRegistryEntry(entry, &value)) continue;
    if (!setup.registry.SetText(value.root, value.key, value.valueName, RegistryData::Expand(value.data, dest)))
      continue;
    if (value.root == Platform::RegRoot::LocalMachine) {
      RecordMachineValue(setup, setup.applicationLogList, value.key, value.valueName);
      RecordOwnedKey(setup, setup.applicationLogList, value.key);
    }
    if (value.root == Platform::RegRoot::CurrentUser)
      setup.AddRecords(setup.applicationLogList, UninstallRecordKind::UserValue, value.key + ":" + value.valueName);
  }
}

// "name:program[:arguments]" of a Game Explorer task.
struct GameTask {
  std::string name, program, arguments;
};

GameTask ParseGameTask(const std::string& entry) {
  GameTask task;
  const size_t first = entry.find(':');
  task.name = entry.substr(0, first);
  if (first == std::string::npos) return task;
  const size_t second = entry.find(':', first + 1);
  task.program = entry.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  if (second != std::string::npos) task.arguments = entry.substr(second + 1);
  return task;
}

void CreateGameTasks(const Platform::Library& library, int scope, unsigned char guid[16], bool support,
                     const std::vector<std::string>& entries, const std::string& dest) {
  int index = 0;
  for (const std::string& entry : entries) {
    const GameTask task = ParseGameTask(entry);
    int32_t ignored;  // a task that cannot be made leaves the game registered
    library.CallWithScopeGuidFlagIndexTexts("CreateTaskA", scope, guid, support, index++, task.name,
                                            dest + task.program, task.arguments, &ignored);
  }
}

// Runs the OpenAL installer and waits for it; its exit code, or -1 when it
// cannot be started.
int RunOpenALInstaller(const std::string& program) {
  Platform::Process process;
  if (!process.Start(program, Platform::QuoteArgument(program) + " /s /r")) return -1;
  uint32_t code = 0;
  if (!process.Wait() || !process.ExitCode(&code)) return -1;
  return int32_t(code);
}

// The command the list of installed programs runs. A path with a blank is
// quoted: unquoted, the system would try "C:\Program.exe" first.
std::string UninstallCommand(const std::string& uninstaller, const char* arguments) {
  std::string command = uninstaller.find(' ') == std::string::npos ? uninstaller : '"' + uninstaller + '"';
  if (*arguments) command += std::string(" ") + arguments;
  return command;
}

// What the list of installed programs shows beside the name, and how a
// script removes the game without questions.
void WriteUninstallDetails(CSetupObject& setup, const std::vector<std::string>& logNames, const std::string& key,
                           const std::string& uninstaller) {
  using Platform::RegRoot;
  auto noted = [&](bool written, const char* name) {
    if (written) RecordMachineValue(setup, logNames, key, name);
  };
  noted(setup.registry.SetText(RegRoot::LocalMachine, key, "QuietUninstallString", UninstallCommand(uninstaller, "-silent")),
        "QuietUninstallString");
  noted(setup.registry.SetText(RegRoot::LocalMachine, key, "InstallLocation", TrimTrailingSeparator(setup.DestinationPath())),
        "InstallLocation");
  noted(setup.registry.SetText(RegRoot::LocalMachine, key, "DisplayIcon", uninstaller), "DisplayIcon");
  // In KiB, rounded up, as the list expects.
  const int64_t kib = setup.totalSize > 0 ? (setup.totalSize + 1023) / 1024 : 0;
  noted(setup.registry.SetDword(RegRoot::LocalMachine, key, "EstimatedSize", uint32_t(std::min<int64_t>(kib, UINT32_MAX))),
        "EstimatedSize");
  noted(setup.registry.SetDword(RegRoot::LocalMachine, key, "NoModify", 1), "NoModify");
  noted(setup.registry.SetDword(RegRoot::LocalMachine, key, "NoRepair", 1), "NoRepair");
  // Only what the package says of the product: the installer's own version
  // resource is this program's, not the game's.
  Platform::ByteRange bytes;
  if (!setup.sources.FindSetupResource(PackageLayout::kProductResource, &bytes)) return;
  const PackageLayout::ProductInfo product =
      PackageLayout::ParseProductInfo(std::string(reinterpret_cast<const char*>(bytes.data), bytes.size));
  if (!product.version.empty())
    noted(setup.registry.SetText(RegRoot::LocalMachine, key, "DisplayVersion", product.version), "DisplayVersion");
  if (!product.publisher.empty())
    noted(setup.registry.SetText(RegRoot::LocalMachine, key, "Publisher", product.publisher), "Publisher");
}

}  // namespace

void SystemSetupIntegration::RemoveSharedFileType(const std::string& extension, const std::string& application) {
  FileTypes::RemoveSharedFileType(extension, application);
}

bool SystemSetupIntegration::CreateStartMenuShortcuts(CSetupObject& setup) {
  using Platform::SpecialFolder;
  const std::string programs =
      Platform::GetSpecialFolder(setup.allUsers ? SpecialFolder::CommonPrograms : SpecialFolder::Programs, true);
  return CreateShortcuts(setup, ShortcutList::StartMenu, programs.empty() ? programs : programs + "\\" + setup.startMenuGroup);
}

bool SystemSetupIntegration::CreateDesktopShortcuts(CSetupObject& setup) {
  using Platform::SpecialFolder;
  return CreateShortcuts(setup, ShortcutList::Desktop,
                         Platform::GetSpecialFolder(setup.allUsers ? SpecialFolder::CommonDesktop : SpecialFolder::Desktop, true));
}

bool SystemSetupIntegration::CreateSendToShortcuts(CSetupObject& setup) {
  return CreateShortcuts(setup, ShortcutList::SendTo, Platform::GetSpecialFolder(Platform::SpecialFolder::SendTo, true));
}

bool SystemSetupIntegration::RegisterProduct(CSetupObject& setup) {
  const std::string dest = setup.DestinationPath();
  using Platform::RegRoot;
  for (const CSetupLogFileItem& log : setup.logs) {
    const std::string path = kUninstallRoot + log.displayName;
    const std::string uninstaller =
        log.uninstallerRelative ? WithSeparator(dest) + log.uninstallerPath : log.uninstallerPath;
    if (!setup.registry.SetText(RegRoot::LocalMachine, path, "UninstallString", UninstallCommand(uninstaller, "")))
      continue;
    RecordMachineValue(setup, log.logNames, path, "UninstallString");
    if (setup.registry.SetText(RegRoot::LocalMachine, path, "DisplayName", log.displayText))
      RecordMachineValue(setup, log.logNames, path, "DisplayName");
    WriteUninstallDetails(setup, log.logNames, path, uninstaller);
    RecordOwnedKey(setup, log.logNames, path);
  }
  if (setup.registry.SetText(RegRoot::LocalMachine, setup.registryKey, "MAIN", TrimTrailingSeparator(dest))) {
    RecordMachineValue(setup, setup.applicationLogList, setup.registryKey, "MAIN");
    RecordOwnedKey(setup, setup.applicationLogList, setup.registryKey);
  }
  RegisterFileTypesAndValues(setup);
  return true;
}

// --- prerequisites ---

int DirectXSetupResult(int result, int outcome) {
  if (result > 0) return result;
  if (outcome < 0) return ResultDirectXFailed;
  if (outcome > 0 && result == ResultOk) return ResultRestart;
  return result;
}

std::string OpenALOutcomeMessage(int outcome, bool programFound) {
  switch (outcome) {
    case 0: return std::string();
    case -1: return LocalizeSetupText(programFound ? "SETUP_STR_OPEN_AL_ERROR" : "SETUP_STR_OPEN_AL_ERROR_PATH");
    case 1: return LocalizeSetupText("SETUP_STR_OPEN_AL_REBOOT");
    case 2: return LocalizeSetupText("SETUP_STR_OPEN_AL_ACCESS_DENIED");
    default: {
      char text[80];
      snprintf(text, sizeof text, "Unable to install OpenAL.\nReturned value was: %d", outcome);
      return text;
    }
  }
}

bool SystemSetupIntegration::InstallDirectX(CSetupObject& setup) {
  setup.ExtractDirectXInstaller();
  Platform::Library library;
  int32_t outcome = -1;  // no library, or no setup function in it
  if (library.Load(WithSeparator(setup.InstallerDataFolder()) + kDirectXLibrary) ||
      library.Load(setup.sourceDirectory + kDirectXLibrary)) {
    if (!library.CallWithWindowTextFlags("DirectXSetupA", 0, setup.sourceDirectory + kDirectXFolder,
                                         kDirectXSetupFlags, &outcome))
      outcome = -1;
  } else {
    setup.Log("DirectX: no setup library");
  }
  setup.Log("DirectX setup answered " + std::to_string(outcome));
  setup.result = DirectXSetupResult(setup.result, outcome);
  return outcome >= 0;
}

bool SystemSetupIntegration::InstallOpenAL(CSetupObject& setup) {
  setup.ExtractInstallerData();
  std::string program = WithSeparator(setup.InstallerDataFolder()) + kOpenALInstaller;
  if (!Platform::FileExists(program.c_str())) program = setup.sourceDirectory + kOpenALInstaller;
  const int outcome = RunOpenALInstaller(program);
  setup.Log("OpenAL installer " + program + " answered " + std::to_string(outcome));
  const std::string message = OpenALOutcomeMessage(outcome, Platform::FileExists(program.c_str()));
  if (!message.empty()) setup.ShowSetupMessage(message, {Ui::MessageIcon::Warning});
  return outcome == 0;
}

// --- firewall, Game Explorer ---

bool SystemSetupIntegration::AddFirewallExceptions(CSetupObject& setup) {
  bool added = false;
  const std::string dest = WithSeparator(setup.DestinationPath());
  for (const std::string& entry : setup.firewallEntries) {
    const size_t colon = entry.find(':');
    if (colon == std::string::npos) continue;  // names no program
    const std::string program = dest + entry.substr(colon + 1);
    if (!WindowsFirewallAddApp(program.c_str(), entry.substr(0, colon).c_str())) continue;
    setup.AddRecords(setup.applicationLogList, UninstallRecordKind::Firewall, program);
    added = true;
  }
  return added;
}

void SystemSetupIntegration::RemoveFirewallException(const std::string& programPath) {
  WindowsFirewallRemoveApp(programPath.c_str());
}

bool SystemSetupIntegration::RegisterGameExplorer(CSetupObject& setup) {
  if (setup.gameExplorerFile.empty()) return false;
  const std::string dest = WithSeparator(setup.DestinationPath());
  const std::string libraryPath = dest + kGameExplorerLibrary;
  Platform::Library library;
  if (!library.Load(libraryPath) || !library.Has("AddToGameExplorerA") || !library.Has("CreateTaskA")) {
    setup.Log("Game Explorer: no " + libraryPath + " with its functions");
    setup.result = ResultError;
    return false;
  }
  const int scope = setup.allUsers ? kScopeAllUsers : kScopeCurrentUser;
  unsigned char guid[16] = {};
  int32_t hr = 0;
  library.CallWithTwoTextsScopeGuid("AddToGameExplorerA", dest + setup.gameExplorerFile, dest, scope, guid, &hr);
  if (hr < 0) {
    setup.Log("Game Explorer refused the game: " + std::to_string(hr));
    setup.result = ResultError;
    return false;
  }
  CreateGameTasks(library, scope, guid, false, setup.playTasks, dest);
  CreateGameTasks(library, scope, guid, true, setup.supportTasks, dest);
  setup.AddRecords(setup.applicationLogList, UninstallRecordKind::GameExplorer,
                   FormatGameExplorerGuid(GameExplorerGuidFromBytes(guid)) + ":" + libraryPath);
  return true;
}

void SystemSetupIntegration::RemoveGameExplorerInstance(const std::string& record) {
  ::RemoveGameExplorerInstance(record);
}

// --- the programs to run ---

SystemSetupIntegration::~SystemSetupIntegration() { delete _runner; }

bool SystemSetupIntegration::StepProgramRunner(CSetupObject& setup) {
  Platform::MutexLock lock(_runnerLock);
  if (_runnerRunning) return false;
  if (_runner) {
    // It has ended: the thread is joined at once.
    delete _runner;
    _runner = nullptr;
    return true;
  }
  if (setup.programsToRun.empty()) return true;
  _runnerFolder = WithSeparator(setup.DestinationPath());
  _runnerPrograms = setup.programsToRun;
  _runner = new Platform::Thread;
  _runnerRunning = true;
  if (_runner->Start(&SystemSetupIntegration::RunnerEntry, this)) return false;
  // Without its thread the run must not wait for it.
  _runnerRunning = false;
  delete _runner;
  _runner = nullptr;
  setup.ShowSetupMessage("Cannot create Thread.", {Ui::MessageIcon::Error});
  return true;
}

void SystemSetupIntegration::RunnerEntry(void* self) { static_cast<SystemSetupIntegration*>(self)->RunPrograms(); }

void SystemSetupIntegration::RunPrograms() {
  for (const std::string& entry : _runnerPrograms) {
    const size_t blank = entry.find(' ');
    const std::string program = _runnerFolder + entry.substr(0, blank);
    const std::string arguments = blank == std::string::npos ? std::string() : entry.substr(blank + 1);
    // The path is quoted: the destination often holds blanks.
    Platform::Process process;
    const std::string line = Platform::QuoteArgument(program) + (arguments.empty() ? "" : " " + arguments);
    if (!process.Start(program, line, _runnerFolder)) continue;
    process.Wait();
    process.Release();
    Platform::MakeWritable(program.c_str());
    for (int attempt = 1; !Platform::DeleteFile(program.c_str()) && attempt < kDeleteAttempts; ++attempt)
      Platform::SleepMilliseconds(kDeletePause);
  }
  Platform::MutexLock lock(_runnerLock);
  _runnerRunning = false;
}

bool SystemSetupIntegration::RestartSystem() { return Platform::RestartSystem(); }
