// What the run learns from the game folder before it changes anything: the
// game's executables, the installed version, the store's edition. Reading
// a file's version resource and the registry belong to the module and
// machine services, which the run hands in.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "El/Patch/PatchDescription.h"

// For each `appName`: folder + targetDirectory + "\" + name when that file
// exists, then folder + name when that file exists. `folder` ends in a
// separator.
std::vector<std::string> CollectExecutables(const PatchDescription& description, const std::string& folder);

// The installed version: the first non-empty version among the executables,
// as `readVersion` gives it. Without executables, the patch's own version.
// False when every executable gave an empty text.
bool InstalledVersion(const std::vector<std::string>& executables, const PatchDescription& description,
                      const std::function<std::string(const std::string&)>& readVersion, std::string* version);

// The store's edition leaves *.vdf files in the product's folder.
bool IsStoreEdition(const std::string& folder, const std::string& targetDirectory);

// The store fallback's folder from the store client's folder: with "\"
// added, steamToZelkPath without a leading "\" and a trailing "\".
std::string StoreGameFolder(const std::string& storeFolder, const std::string& steamToZelkPath);
