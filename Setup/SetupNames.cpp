// The installer's name helpers.
#include "Setup/SetupNames.h"

#include "El/Install/RegistryData.h"
#include "Es/RString.h"

// Only the last three characters are compared, so "Data.PBO.GZ" becomes "Data.PBO", and a name
// shorter than three characters is returned unchanged.
std::string WithoutGz(const std::string& name) {
  if (name.size() >= 3 && EqualIgnoringCase(name.substr(name.size() - 3), ".gz")) return name.substr(0, name.size() - 3);
  return name;
}

// An empty path gets a lone "\".
std::string WithSeparator(const std::string& path) {
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) return path;
  return path + "\\";
}

std::string TrimTrailingSeparator(const std::string& path) { return RegistryData::WithoutTrailingSeparator(path); }
