// Shortcuts, the uninstall entries, the product key, file types and the
// script's registry values.
#include "Setup/SetupIntegration.h"

#include "El/Install/FileTypes.h"
#include "El/Install/RegistryData.h"
#include "Platform/Registry.h"
#include "Platform/Shell.h"
#include "Setup/SetupObject.h"
#include "Setup/SetupText.h"

namespace {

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
    setup.AddRecords(item.logNames, 'F', Platform::ShortcutFile(link));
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

// File types and the script's registry values, with their records in the
// application logs.
void RegisterFileTypesAndValues(CSetupObject& setup) {
  const std::string dest = setup.DestinationPath();
  for (const std::string& entry : setup.fileTypes) {
    FileTypes::SimpleFileType type = FileTypes::ParseSimpleFileType(entry);
    type.programPath = WithSeparator(dest) + type.programPath;
    for (const std::string& key : FileTypes::RegisterSimpleFileType(type))
      setup.AddRecords(setup.applicationLogList, 'C', key);
  }
  for (const std::string& entry : setup.fileTypesEx) {
    FileTypes::SharedFileType type = FileTypes::ParseSharedFileType(entry);
    type.programPath = WithSeparator(dest) + type.programPath;
    FileTypes::RegisterSharedFileType(type, RegistryData::kMaxText);
    setup.AddRecords(setup.applicationLogList, 'A', type.extension + ":" + type.applicationName);
  }
  for (const std::string& entry : setup.registryEntries) {
    RegistryEntry value;
    if (!ParseRegistryEntry(entry, &value)) continue;
    Platform::RegKey key;
    if (!key.Create(value.root, value.key)) continue;
    key.SetText(value.valueName, RegistryData::Expand(value.data, dest));
    key.Close();
    if (value.root == Platform::RegRoot::LocalMachine) setup.AddRecords(setup.applicationLogList, 'K', value.key);
    if (value.root == Platform::RegRoot::CurrentUser)
      setup.AddRecords(setup.applicationLogList, 'U', value.key + ":" + value.valueName);
  }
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
  for (const CSetupLogFileItem& log : setup.logs) {
    const std::string path = kUninstallRoot + log.displayName;
    Platform::RegKey key;
    if (!key.Create(Platform::RegRoot::LocalMachine, path)) continue;
    key.SetText("UninstallString", log.uninstallerRelative ? WithSeparator(dest) + log.uninstallerPath : log.uninstallerPath);
    key.SetText("DisplayName", log.displayText);
    key.Close();
    setup.AddRecords(log.logNames, 'K', path);
  }
  Platform::RegKey product;
  if (product.Create(Platform::RegRoot::LocalMachine, setup.registryKey)) {
    product.SetText("MAIN", TrimTrailingSeparator(dest));
    product.Close();
    setup.AddRecords(setup.applicationLogList, 'K', setup.registryKey);
  }
  RegisterFileTypesAndValues(setup);
  return true;
}
