// Reading the patch description.
#include "El/Patch/PatchDescription.h"

#include "El/ParamFile/ParamArray.h"
#include "El/QStream/QStream.h"
#include "El/Patch/Version.h"
#include "Platform/Locale.h"

namespace {
// For keys the run cannot do without; the tests show an absent one is reported and reads as an
// empty text.
std::string Required(ParamFile& file, const char* key) { return file.GetEntryOrError(key)->GetValue().Data(); }

// `absent` is used only when the key is missing; a present key is read even if empty, so
// uninstallLog="" gives "" and not the default.
std::string Optional(ParamFile& file, const char* key, const char* absent = "") {
  ParamEntryPtr entry = file.FindEntry(key);
  return entry ? entry->GetValue().Data() : absent;
}

// A missing key reads false, as does a present one whose GetBool is false, so
// forceInstallAllFolder=0 and no key at all agree.
bool OptionalBool(ParamFile& file, const char* key) {
  ParamEntryPtr entry = file.FindEntry(key);
  return entry && entry->GetBool();
}
}  // namespace

bool ParsePatchDescription(const void* data, size_t size, ParamFile* file) {
  QIStrStream in(data, QFileSize(size));
  return file->ParseBin(in);
}

// Null gives an empty list, a plain entry a list of one (appName="game.exe" gives {"game.exe"}),
// and an array its items in order.
std::vector<std::string> EntryTexts(const ParamEntryPtr& entry) {
  std::vector<std::string> texts;
  if (!entry) return texts;
  if (!entry->IsArray()) {
    texts.push_back(entry->GetValue().Data());
    return texts;
  }
  for (int i = 0; i < entry->Size(); ++i) texts.push_back(entry->GetItem(i).GetValue().Data());
  return texts;
}

PatchDescription ReadPatchDescription(ParamFile& file) {
  PatchDescription d;
  d.configApp = Required(file, "configApp");
  // Shown texts may be UTF-8 or the ANSI code page of older builders.
  d.displayName = Platform::Utf8FromAnsiOrUtf8(Required(file, "displayName"));
  d.version = Required(file, "version");
  // Required but read as a bool: when absent it is reported and reads false, as the tests expect.
  d.isPatch = file.GetEntryOrError("isPatch")->GetBool();
  d.targetDirectory = Optional(file, "targetDirectory");
  d.appName = EntryTexts(file.FindEntry("appName"));
  d.name = Platform::Utf8FromAnsiOrUtf8(Optional(file, "name"));
  // An absent key reads as "", which parses to 0; "1.01" gives 101.
  d.requiredForPatch = ParseVersionNumber(Optional(file, "requiredForPatch").c_str());
  d.requiredForAddons = ParseVersionNumber(Optional(file, "requiredForAddons").c_str());
  d.uninstallLog = Optional(file, "uninstallLog", "UnInstall.log");
  d.doNotInstallIntoSteam = OptionalBool(file, "doNotInstallIntoSteam");
  // Presence is kept apart from the text, so a forced empty name differs from no forced
  // distribution.
  d.hasForcedDistribution = file.FindEntry("forceDistribution").NotNull();
  d.forceDistribution = Optional(file, "forceDistribution");
  d.forceInstallAllFolder = OptionalBool(file, "forceInstallAllFolder");
  return d;
}

StoreKeys ReadStoreKeys(ParamFile& file) {
  // All three are required; each absent one is reported on its own.
  return {Required(file, "steamApp"), Required(file, "steamRegKey"), Required(file, "steamToZelkPath")};
}
