// Checking the description's paths before they are used.
#include "Updrift/DescriptionPaths.h"

#include "El/Install/ConfinedPath.h"

namespace {

std::string Text(ParamEntry& cls, const char* name) {
  ParamEntryPtr entry = cls.FindEntry(name);
  return entry ? std::string(entry->GetValue().Data()) : std::string();
}

// The first entry of `className` for which `escapes` holds names the key.
template <typename Escapes>
std::string FirstInClass(ParamFile& file, const char* className, Escapes escapes) {
  std::string key;
  ForEachClass(file, className, [&](ParamEntry& cls) {
    key = escapes(cls);
    if (!key.empty()) key = std::string(className) + "." + key;
    return key.empty();
  });
  return key;
}

}  // namespace

std::string EscapingPathKey(ParamFile& file, const PatchDescription& d) {
  if (!IsInsideFolder(d.targetDirectory)) return "targetDirectory";
  if (!IsInsideFolder(d.uninstallLog)) return "uninstallLog";
  for (const std::string& name : d.appName)
    if (!IsInsideFolder(name)) return "appName";
  std::string key = FirstInClass(file, "FileAssociations", [](ParamEntry& cls) {
    return IsInsideFolder(Text(cls, "exeName")) ? "" : "exeName";
  });
  if (key.empty())
    key = FirstInClass(file, "Shortcuts", [](ParamEntry& cls) -> std::string {
      // A link's file: in the game folder, or in its group of the Start menu.
      const std::string group = Text(cls, "startMenuGroup"), source = Text(cls, "source");
      if (!IsInsideFolder(group)) return "startMenuGroup";
      // A source in the game folder with ".." anywhere would be taken as it
      // stands, against whatever folder is current.
      if (!IsInsideFolder(group.empty() ? source : group + "\\" + source) ||
          (group.empty() && source.find("..") != std::string::npos))
        return "source";
      return "";
    });
  if (key.empty())
    key = FirstInClass(file, "WhatDistribution", [](ParamEntry& cls) {
      return IsInsideFolder(Text(cls, "file")) ? "" : "file";
    });
  return key;
}
