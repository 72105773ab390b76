// The game folder's executables, version and edition.
#include "Updrift/GameFolder.h"

#include "Platform/File.h"
#include "El/Patch/PathNames.h"

namespace {


// Case-insensitive test of the last four characters, so "Game.VDF" counts too; a name shorter than
// ".vdf" itself never matches.
bool EndsWithVdf(const std::string& name) {
  if (name.size() < 4) return false;
  return Platform::EqualIgnoringCase(name.substr(name.size() - 4), ".vdf");
}
}  // namespace

std::vector<std::string> CollectExecutables(const PatchDescription& description, const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : description.appName) {
    if (!description.targetDirectory.empty()) {
      // When both copies of a name exist, the product folder's path is pushed before the game
      // folder's and both are kept, so one name can add two entries.
      std::string inProduct = folder + description.targetDirectory + "\\" + name;
      if (Platform::FileExists(inProduct.c_str())) found.push_back(inProduct);
    }
    std::string inGame = folder + name;
    if (Platform::FileExists(inGame.c_str())) found.push_back(inGame);
  }
  return found;
}

bool InstalledVersion(const std::vector<std::string>& executables, const PatchDescription& description,
                      const std::function<std::string(const std::string&)>& readVersion, std::string* version) {
  if (executables.empty()) {
    *version = description.version;
    return true;
  }
  for (const std::string& exe : executables) {
    *version = readVersion(exe);
    if (!version->empty()) return true;
  }
  // On this path *version holds the empty text the last executable gave.
  return false;
}

bool IsStoreEdition(const std::string& folder, const std::string& targetDirectory) {
  std::vector<std::string> names;
  const std::string product = WithMatchingSeparator(folder + targetDirectory);
  // A product folder that cannot be listed reads as not the store edition.
  if (!Platform::ListFolder(product.c_str(), &names)) return false;
  for (const std::string& name : names)
    if (EndsWithVdf(name) && Platform::FileExists((product + name).c_str())) return true;
  return false;
}

std::string StoreGameFolder(const std::string& storeFolder, const std::string& steamToZelkPath) {
  std::string rest = steamToZelkPath;
  // Only one leading separator is dropped, so joining with the separator-ended store folder does
  // not double it.
  if (!rest.empty() && IsPathSeparator(rest[0])) rest.erase(0, 1);
  return WithMatchingSeparator(WithMatchingSeparator(storeFolder) + rest);
}
