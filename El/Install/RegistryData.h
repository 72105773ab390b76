// The data of a registry value the setup script names, with its
// references expanded: "%%" is "%", "%(INSTALL_PATH)" the destination
// folder, "%(REG:root:key:value)" a text read from the registry.
#pragma once

#include <string>

namespace RegistryData {

// The longest registry text a reference reads; a longer one reads as empty.
constexpr size_t kMaxText = 2048;

// `destination` is the install folder; one trailing separator is dropped
// when at least four characters remain. Any other "%(...)" name gives
// nothing, a "%" before anything else is dropped, and a "%(" without ")"
// drops the rest of the text.
std::string Expand(const std::string& data, const std::string& destination);

// The folder without one trailing "\" or "/", when at least four
// characters remain (so "C:\" keeps its separator).
std::string WithoutTrailingSeparator(const std::string& folder);

}  // namespace RegistryData
