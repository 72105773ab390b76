// The patch run's machine on the platform services.
#include "Updrift/SystemMachine.h"

#include <algorithm>

#include "El/Delta/FileDeltaCodec.h"
#include "El/Install/FileTypes.h"
#include "El/Install/SafePath.h"
#include "El/Install/UninstallLog.h"
#include "Es/AppFrame.h"
#include "Platform/File.h"
#include "Platform/Machine.h"
#include "Platform/Process.h"
#include "Platform/Registry.h"
#include "Platform/Resource.h"
#include "Platform/Shell.h"
#include "El/Patch/PathNames.h"
#include "El/Patch/PatchDescription.h"
#include "Updrift/PatchPhases.h"

namespace {

// Registry texts longer than this never fitted the run's buffers.
constexpr size_t kMaxMachineString = 259;

// Matches regardless of letter case; an empty list never matches.
bool ContainsIgnoringCase(const std::vector<std::string>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return EqualIgnoringCase(s, name); });
}

// Required entries go through GetEntryOrError, while OptionalText below gives an empty string when
// the entry is absent.
std::string Text(ParamEntry& cls, const char* name) { return cls.GetEntryOrError(name)->GetValue().Data(); }

std::string OptionalText(ParamEntry& cls, const char* name) {
  ParamEntryPtr entry = cls.FindEntry(name);
  return entry ? std::string(entry->GetValue().Data()) : std::string();
}

// A shortcut path made absolute against the game folder, unless it is
// rooted, climbs out or names a drive.
std::string InGameFolder(const std::string& gameFolder, const std::string& path) {
  // A rooted path such as "\\Tools\\a.exe" comes back unchanged.
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return path;
  // Any ".." anywhere or any colon, as in "..\\x" or "D:x", also leaves the path as given rather
  // than joining it.
  if (path.find("..") != std::string::npos || path.find(':') != std::string::npos) return path;
  // With "C:\\Game" and "bin\\a.exe" the result is "C:\\Game\\bin\\a.exe"; with "C:\\Game\\" no
  // second separator is added.
  const bool separated = !gameFolder.empty() && (gameFolder.back() == '\\' || gameFolder.back() == '/');
  return gameFolder + (separated ? "" : "\\") + path;
}

// "C:\\Game\\bin\\a.exe" becomes "C:\\Game\\bin"; a path without a separator comes back whole.
std::string CutAtLastSeparator(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(0, cut);
}

// An empty or absent include list admits every distribution; a non-empty one must name the
// selected one. The exclude list is checked last, so it wins over the include list.
bool AllowedFor(ParamEntry& cls, const std::string& selected) {
  const std::vector<std::string> include = EntryTexts(cls.FindEntry("includeDistributions"));
  const std::vector<std::string> exclude = EntryTexts(cls.FindEntry("excludeDistributions"));
  if (!include.empty() && !ContainsIgnoringCase(include, selected)) return false;
  return !ContainsIgnoringCase(exclude, selected);
}

// The patch program's buffers held a class name of at most 1024 bytes.
constexpr size_t kMaxAssociationClass = 1024;

void ApplyFileAssociation(ParamEntry& cls, const std::string& installFolder, InstallRecords& records) {
  FileTypes::SharedFileType type;
  type.extension = Text(cls, "extension");
  type.className = Text(cls, "registryClass");
  type.applicationName = Text(cls, "productName");
  type.version = uint32_t(cls.GetEntryOrError("fileVersion")->GetInt());
  // The folder and exe name are joined with no separator, so installFolder must already end in
  // one, as ProgramFolder's result does.
  type.programPath = installFolder + Text(cls, "exeName");
  type.iconIndex = Text(cls, "iconNumber");
  FileTypes::RegisterSharedFileType(type, kMaxAssociationClass);
  // The record joins extension and product name with a colon, e.g. ".sav:Game".
  records.Add(UninstallRecordKind::SharedFileType, type.extension + ":" + type.applicationName);
}

void ApplyRegistryUpdate(ParamEntry& cls, const std::string& selected) {
  // Without a distributions entry the update applies to every distribution; with one, the selected
  // name must be listed, so an empty list skips it.
  ParamEntryPtr distributions = cls.FindEntry("distributions");
  if (distributions && !ContainsIgnoringCase(EntryTexts(distributions), selected)) return;
  const Platform::RegRoot root =
      cls.GetEntryOrError("registryUser")->GetBool() ? Platform::RegRoot::CurrentUser : Platform::RegRoot::LocalMachine;
  Platform::RegKey key;
  // A key that cannot be created skips the value silently; nothing is recorded for uninstall.
  if (key.Create(root, Text(cls, "registryPath"))) key.SetText(Text(cls, "registryName"), Text(cls, "registryValue"));
}

void CreateShortcut(ParamEntry& cls, const std::string& gameFolder, InstallRecords& records,
                    const std::string& selected) {
  std::string source = Text(cls, "source");
  const std::string destination = InGameFolder(gameFolder, Text(cls, "destination"));
  const std::string workingDirectory = InGameFolder(gameFolder, Text(cls, "workingDirectory"));
  const std::string group = Text(cls, "startMenuGroup");
  std::string description = Text(cls, "description");
  // A blank description falls back to the class's own name.
  if (description.empty()) description = cls.GetName().Data();
  // Only a shortcut outside the Start menu takes its link path from the game folder; a group keeps
  // the raw source name.
  if (group.empty()) source = InGameFolder(gameFolder, source);
  // The distribution filter runs after every entry has been read, so required entries must exist
  // even on excluded classes.
  if (!AllowedFor(cls, selected)) return;

  std::string link = source + ".lnk";
  // The defaults cover a link beside the game: folder is the game folder and below is the raw
  // source relative to it, for the link check at the end.
  std::string folder = gameFolder, below = Text(cls, "source") + ".lnk", through;
  if (!group.empty()) {
    const std::string programs = Platform::GetSpecialFolder(Platform::SpecialFolder::CommonPrograms);
    // Without a common Programs folder there is nowhere to put the group, so the shortcut is
    // dropped.
    if (programs.empty()) return;
    link = programs + "\\" + group + "\\" + source + ".lnk";
    folder = programs;
    below = group + "\\" + source + ".lnk";
  }
  // A link file written through a folder link would land where that leads.
  if (Platform::FindLinkBelow(folder, below, &through)) {
    LogLine("Shortcut not created, a link is on the way: %s", through.c_str());
    return;
  }
  // Folders created on the way to the link go into the records, so the uninstaller can remove them
  // too.
  CreatePathLogged(link.c_str(), true, records);
  Platform::Shortcut shortcut;
  shortcut.target = destination;
  shortcut.arguments = Text(cls, "arguments");
  // The working folder drops its last component, so "C:\\Game\\bin\\a.exe" gives "C:\\Game\\bin".
  shortcut.workingFolder = CutAtLastSeparator(workingDirectory);
  shortcut.description = description;
  Platform::CreateShortcut(link, shortcut);
  // The link itself is recorded last, only once it has been written.
  records.Add(UninstallRecordKind::File, link);
}

void RunCommand(ParamEntry& cls, const std::string& folder) {
  const std::string commandLine = Text(cls, "commandLine");
  // A class with an empty command line is skipped without error.
  if (commandLine.empty()) return;
  std::string directory = OptionalText(cls, "directory");
  if (directory.empty()) directory = folder;
  Platform::ProcessOptions options;
  // The child inherits handles and keeps its window.
  options.inheritHandles = true;
  options.noWindow = false;
  Platform::Process process;
  // A start failure is logged and the walk goes on with the next command.
  if (!process.Start("", commandLine, directory, options)) {
    LogLine("CreateProcess failed, error 0x%x", unsigned(Platform::LastError()));
    return;
  }
  // Waiting here makes the commands run strictly one after another.
  process.Wait();
}

}  // namespace

bool VcdiffDeltaDecoder::Decode(const char* source, const char* delta, const char* output, std::string* error) {
  // The built-in decoder reads the delta from a file; DecodeBytes below takes it from memory.
  return Delta::ApplyDelta(source, delta, output, error);
}

bool VcdiffDeltaDecoder::DecodeBytes(const char* source, const uint8_t* delta, size_t size, const char* output,
                                     std::string* error) {
  return Delta::ApplyDelta(source, delta, size, output, error);
}

bool XDelta3Decoder::Decode(const char* source, const char* delta, const char* output, std::string* error) {
  // The tool writes beside the output, which takes its name only when the
  // tool succeeded.
  const std::string partial = std::string(output) + ".part";
  Platform::DeleteFile(partial.c_str());
  // The tool takes the system's names of the files, not the machine's.
  auto file = [](const std::string& path) { return Platform::QuoteArgument(Platform::SystemPath(path.c_str())); };
  std::string commandLine = Platform::QuoteArgument(_tool) + " -d -D -f";
  // A source is passed only when one is named, so a delta without a source is decoded on its own.
  if (source && *source) commandLine += " -s " + file(source);
  commandLine += " " + file(delta) + " " + file(partial);
  Platform::Process process;
  if (!process.Start(_tool, commandLine)) {
    *error = Platform::LastErrorText() + " CreateProcess " + _tool + " failed.";
    return false;
  }
  // An exit code that cannot be read counts as success; the output must
  // then be there all the same.
  uint32_t code = 0;
  const bool ended = process.Wait();
  if (ended && !process.ExitCode(&code)) code = 0;
  // A failed or unfinished run leaves no partial file behind, and the error tells the two cases
  // apart.
  if (!ended || code != 0) {
    Platform::DeleteFile(partial.c_str());
    *error = ended ? "xdelta3 returned error code: " + std::to_string(int32_t(code))
                   : "xdelta3 did not end on " + std::string(output);
    return false;
  }
  // Only a finished decode replaces the output; if that fails, the partial file is removed as
  // well.
  if (!Platform::ReplaceFile(partial.c_str(), output)) {
    *error = "Cannot copy file " + partial + " to " + output;
    Platform::DeleteFile(partial.c_str());
    return false;
  }
  return true;
}

bool SystemPatchMachine::ReadMachineString(const std::string& key, const std::string& value, std::string* text) {
  Platform::RegKey reg;
  std::string found;
  if (!reg.Open(Platform::RegRoot::LocalMachine, key) || !reg.GetText(value, &found)) return false;
  // A value over the limit counts as not found, and text is left untouched on every failure.
  if (found.size() > kMaxMachineString) return false;
  *text = found;
  return true;
}

std::string SystemPatchMachine::ProgramFolder() {
  const std::string self = Platform::ExecutablePath();
  size_t cut = self.find_last_of("\\/");
  // The trailing separator is kept: "C:\\Game\\patch.exe" gives "C:\\Game\\"; a path without a
  // separator gives an empty folder.
  return cut == std::string::npos ? std::string() : self.substr(0, cut + 1);
}

std::string SystemPatchMachine::ReadExeFileVersion(const std::string& path) {
  return Platform::ReadExeFileVersion(path.c_str());
}

int SystemPatchMachine::FindRunningExecutable(const std::vector<std::string>& executables) {
  return Platform::FindRunningExecutable(executables);
}

void SystemPatchMachine::ApplyFileAssociations(ParamFile& description, const std::string& installFolder,
                                               InstallRecords& records) {
  // Each class under FileAssociations is registered and recorded the same way, with no filter by
  // distribution.
  ForEachClass(description, "FileAssociations", [&](ParamEntry& cls) {
    ApplyFileAssociation(cls, installFolder, records);
    return true;
  });
}

void SystemPatchMachine::ApplyRegistryUpdates(ParamFile& description, const std::string& selectedDistribution) {
  ForEachClass(description, "UpdateRegistry", [&](ParamEntry& cls) {
    ApplyRegistryUpdate(cls, selectedDistribution);
    return true;
  });
}

void SystemPatchMachine::CreateShortcuts(ParamFile& description, const std::string& gameFolder, InstallRecords& records,
                                         const std::string& selectedDistribution) {
  ForEachClass(description, "Shortcuts", [&](ParamEntry& cls) {
    CreateShortcut(cls, gameFolder, records, selectedDistribution);
    return true;
  });
}

void SystemPatchMachine::UpdateDisplayVersion(const std::string& gameFolder, const std::string& logName,
                                              const std::string& version, InstallRecords& records) {
  // Any empty argument means there is nothing to match, so the entry stays as it is.
  if (gameFolder.empty() || logName.empty() || version.empty()) return;
  std::string base = gameFolder;
  while (base.size() > 1 && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  // The entry is named as the log's first line: the name Setup gave it.
  UninstallLog log;
  // Trailing separators were trimmed above (keeping at least one character), so "C:\\Game\\" and
  // "C:\\Game" read the same log.
  if (!ReadUninstallLog(base + Platform::Separator() + logName, &log) || log.displayName.empty()) return;
  const std::string path = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + log.displayName;
  Platform::RegKey entry;
  if (!entry.Open(Platform::RegRoot::LocalMachine, path, true)) return;
  // Another installation of the game may own an entry of that name: only
  // the one whose folder (or uninstaller) is this game's changes.
  std::string location, command;
  bool ours = false;
  if (entry.GetText("InstallLocation", &location) && !location.empty()) {
    // Each path inside the other means the two name the same folder, so a sibling folder such as
    // "C:\\Game2" does not match.
    ours = PathIsInside(location, base) && PathIsInside(base, location);
  } else if (entry.GetText("UninstallString", &command) && !command.empty()) {
    const bool quoted = command[0] == '"';
    const size_t end = quoted ? command.find('"', 1) : command.find(' ');
    const std::string program = command.substr(quoted ? 1 : 0, end == std::string::npos ? end : end - (quoted ? 1 : 0));
    ours = !program.empty() && PathIsInside(program, base);
  }
  if (!ours || !entry.SetText("DisplayVersion", version)) return;
  // The uninstaller removes the entry whole only when it knows each value.
  records.Add(RString(("H:" + path + ":DisplayVersion").c_str()));
}

void SystemPatchMachine::RunCommands(ParamFile& description, const std::string& folder) {
  const std::string remembered = Platform::CurrentFolder();
  // Commands run with the target folder as the current folder; the previous one is restored after
  // the last command.
  Platform::SetCurrentFolder(folder.c_str());
  ForEachClass(description, "Commands", [&](ParamEntry& cls) {
    RunCommand(cls, folder);
    return true;
  });
  Platform::SetCurrentFolder(remembered.c_str());
}

std::unique_ptr<IDeltaDecoder> SystemPatchMachine::MakeDeltaDecoder(const std::string& toolPath) {
  // An empty tool path selects the built-in VCDIFF decoder; any other path runs that xdelta3
  // program.
  if (toolPath.empty()) return std::make_unique<VcdiffDeltaDecoder>();
  return std::make_unique<XDelta3Decoder>(toolPath);
}
