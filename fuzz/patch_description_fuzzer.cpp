// The patch description's readers on a hostile description (a binarized
// config, or config text): the root keys, the store keys, distributions
// (their detection, the choice and its ancestors), file associations and
// registry updates. The
// registry changes go to a private machine (GK_MACHINE_ROOT in a fresh
// temporary folder), whose store must still load after each description.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "El/ParamFile/ParamFile.h"
#include "El/QStream/QStream.h"
#include "Platform/File.h"
#include "Platform/Registry.h"
#include "Platform/System.h"
#include "QuietReports.h"
#include "Ui/Dialogs.h"
#include "Ui/ProgressWindow.h"
#include "Updrift/ConsoleWindow.h"
#include "Updrift/Distributions.h"
#include "Updrift/InstallRecords.h"
#include "El/Patch/PatchDescription.h"
#include "Updrift/SystemMachine.h"

namespace {

// The private machine, with a game folder holding one file for the
// distribution rules to find.
const std::string& Machine() {
  static const std::string root = [] {
    std::string folder = Platform::MakeTempFolder("gk-fuzz-machine");
    if (folder.empty() || !Platform::SetEnv("GK_MACHINE_ROOT", folder.c_str())) abort();
    const std::string game = folder + "/game";
    Platform::CreateFolders(game.c_str());
    Platform::WriteFileAtomic((game + "/gold.id").c_str(), "gold", 4);
    std::atexit([] { Platform::RemoveTree(Platform::GetEnv("GK_MACHINE_ROOT")); });
    return folder;
  }();
  return root;
}

// A window that shows nothing and picks the first line of a list.
class QuietWindow : public Ui::IProgressWindow, public Ui::IDialogs {
 public:
  bool Create(bool) override { return true; }
  void Show() override {}
  void SetTitle(const char*) override {}
  void SetStatus(const char*) override {}
  void SetLog(const std::string&, const std::string&) override {}
  void SetProgress(int, const char*) override {}
  void EnableOk(bool) override {}
  void StartAnimation() override {}
  void StopAnimation() override {}
  bool IsOpen() override { return false; }
  void RunUntilClosed() override {}
  void ShowMessage(const char*, const char*, Ui::MessageIcon) override {}
  bool AskYesNo(const char*, const char*) override { return true; }
  Ui::AbortRetryIgnore AskAbortRetryIgnore(const char*, const char*, bool) override {
    return Ui::AbortRetryIgnore::Abort;
  }
  int ChooseFromList(const char*, const char*, const std::vector<std::string>&) override { return 0; }
};

// A binarized description as the patch program reads it, else text.
std::unique_ptr<ParamFile> Load(const uint8_t* data, size_t size) {
  auto file = std::make_unique<ParamFile>();
  if (ParsePatchDescription(data, size, file.get())) return file;
  file = std::make_unique<ParamFile>();
  QIStrStream in(data, QFileSize(size));
  if (file->Parse(in, "VERSION.CFG") != LSOK) file.reset();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SilenceReports();
  const std::string game = Machine() + "/game/";
  std::unique_ptr<ParamFile> loaded = Load(data, size);
  if (!loaded) return 0;
  ParamFile& description = *loaded;
  ReadPatchDescription(description);
  ReadStoreKeys(description);

  DistributionTable table;
  std::vector<std::string> candidates;
  LoadDistributions(description, &table, &candidates);
  for (const DistributionRecord& r : table)
    if (r.parent < -1 || r.parent >= int(table.size())) __builtin_trap();
  const size_t before = candidates.size();
  DetectDistribution(description, game, &candidates);
  if (candidates.size() > before) __builtin_trap();

  // The choice and the ancestors it ranks variants by, and the variants of
  // one file that the ranking keeps.
  QuietWindow quiet;
  ConsoleWindowProgress window(quiet, quiet);
  if (ChooseDistribution(description, table, window, &candidates)) {
    if (candidates.size() > table.size() + 1) __builtin_trap();
    std::vector<std::string> entries = {"Data\\a.pak"};
    for (const DistributionRecord& r : table)  // a binarized class name may hold anything
      if (std::string(r.name.Data()).find_first_of(".\\/") == std::string::npos)
        entries.push_back(std::string("Data\\a.pak.#") + r.name.Data());
    SelectVariants(&entries, candidates, VariantMode::ByName);
    if (entries.size() > 1) __builtin_trap();
  }

  SystemPatchMachine machine;
  InstallRecords records;
  machine.ApplyFileAssociations(description, game, records);
  machine.ApplyRegistryUpdates(description, candidates.empty() ? std::string() : candidates[0]);
  for (Platform::RegRoot root :
       {Platform::RegRoot::LocalMachine, Platform::RegRoot::CurrentUser, Platform::RegRoot::ClassesRoot}) {
    Platform::RegKey key;
    if (!key.Open(root, "") && Platform::LastError() == Platform::ErrRegistryCorrupt) __builtin_trap();
    Platform::DeleteFile(Platform::RegistryStoreFile(root).c_str());
  }
  return 0;
}
