// The patch description: a binarized config carried as "VERSION.CFG", and
// the root keys the run reads from it. The classes (Distributions,
// Shortcuts, ...) are read by the code that uses them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "El/ParamFile/ParamFile.h"

// Loads the binarized description. A damaged one is kept as far as it was
// read; false then.
bool ParsePatchDescription(const void* data, size_t size, ParamFile* file);

struct PatchDescription {
  // Required keys: an absent one has been reported and reads as empty.
  std::string configApp;
  std::string displayName;
  std::string version;
  bool isPatch = false;
  // Optional keys.
  std::string targetDirectory;
  std::vector<std::string> appName;  // a single text is a list of one
  std::string name;
  int requiredForPatch = 0;   // version numbers, 0 when absent
  int requiredForAddons = 0;
  std::string uninstallLog = "UnInstall.log";
  bool doNotInstallIntoSteam = false;
  bool hasForcedDistribution = false;
  std::string forceDistribution;
  bool forceInstallAllFolder = false;
};

PatchDescription ReadPatchDescription(ParamFile& file);

// The store keys, read only when the registry does not know the game.
struct StoreKeys {
  std::string steamApp;
  std::string steamRegKey;
  std::string steamToZelkPath;
};
StoreKeys ReadStoreKeys(ParamFile& file);

// The class entries of the root class `className`, in definition order,
// until `visit` answers false.
template <typename Visit>
void ForEachClass(ParamFile& description, const char* className, Visit visit) {
  ParamEntryPtr list = description.FindEntry(className);
  if (!list || !list->IsClass()) return;
  for (int i = 0; i < list->GetEntryCount(); ++i) {
    ParamEntryPtr entry = list->GetEntry(i);
    if (entry && entry->IsClass() && !visit(*entry)) return;
  }
}

// The texts of an entry that is a text or an array of texts.
std::vector<std::string> EntryTexts(const ParamEntryPtr& entry);
