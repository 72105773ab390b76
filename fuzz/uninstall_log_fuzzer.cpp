// The uninstaller's log on hostile text: one record per line that has a
// kind and ":", kinds in upper case, no line end inside a record, each
// record written again reads back the same, and the check for climbing
// paths on every argument. Then the registry records (K,
// C, U, V, A) are removed from a private machine (GK_MACHINE_ROOT in a
// fresh temporary folder) where the keys and values they name were made
// first; the store must still load afterwards. Records of files, folders,
// helper libraries and the firewall are not acted on here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "El/Install/UninstallLog.h"
#include "Platform/File.h"
#include "Platform/Registry.h"
#include "Platform/System.h"
#include "QuietReports.h"
#include "Uninstall/Uninstaller.h"

namespace {

void UseMachine() {
  static const bool made = [] {
    std::string folder = Platform::MakeTempFolder("gk-fuzz-machine");
    if (folder.empty() || !Platform::SetEnv("GK_MACHINE_ROOT", folder.c_str())) abort();
    std::atexit([] { Platform::RemoveTree(Platform::GetEnv("GK_MACHINE_ROOT")); });
    return true;
  }();
  (void)made;
}

// What a record names, as the installation would have made it.
void Make(const UninstallRecord& r) {
  using Platform::RegRoot;
  Platform::RegKey key;
  if (r.kind == UninstallRecordKind::MachineKey || r.kind == UninstallRecordKind::ClassesKey) {
    key.Create(r.kind == UninstallRecordKind::MachineKey ? RegRoot::LocalMachine : RegRoot::ClassesRoot, r.argument);
  } else if (r.kind == UninstallRecordKind::UserValue) {
    const size_t colon = r.argument.find(':');
    if (colon != std::string::npos && key.Create(RegRoot::CurrentUser, r.argument.substr(0, colon)))
      key.SetText(r.argument.substr(colon + 1), "x");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SilenceReports();
  UseMachine();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const UninstallLog log = ParseUninstallLog(text);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  if (log.records.size() > lines) __builtin_trap();
  if (log.displayName.find('\n') != std::string::npos) __builtin_trap();
  UninstallLog registry;
  for (const UninstallRecord& r : log.records) {
    if (KindLetter(r.kind) >= 'a' && KindLetter(r.kind) <= 'z') __builtin_trap();
    if (r.argument.empty() || r.argument.find('\n') != std::string::npos) __builtin_trap();
    UninstallRecord again;
    if (!ParseUninstallRecord(FormatUninstallRecord(r.kind, r.argument), &again) || again.kind != r.kind ||
        again.argument != r.argument)
      __builtin_trap();
    const bool climbs = ClimbsOut(r.argument);
    if (climbs && r.argument.find("..") == std::string::npos) __builtin_trap();
    if (std::string("KCUVA").find(KindLetter(r.kind)) != std::string::npos && registry.records.size() < 64) {
      Make(r);
      registry.records.push_back(r);
    }
  }
  if (registry.records.empty()) return 0;
  Uninstaller uninstaller;
  uninstaller.Run(registry);
  for (Platform::RegRoot root :
       {Platform::RegRoot::LocalMachine, Platform::RegRoot::CurrentUser, Platform::RegRoot::ClassesRoot}) {
    Platform::RegKey key;
    if (!key.Open(root, "") && Platform::LastError() == Platform::ErrRegistryCorrupt) __builtin_trap();
    Platform::DeleteFile(Platform::RegistryStoreFile(root).c_str());
  }
  return 0;
}
