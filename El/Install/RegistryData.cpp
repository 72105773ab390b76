/*
 * Expands the references in registry data from the setup script. Expand copies bytes, turns "%%"
 * into "%", and hands each "%(name)" to Reference, which gives the destination folder or, through
 * ReadReference, a text read from the registry.
 */
#include "El/Install/RegistryData.h"

#include "Es/RString.h"
#include "Platform/Registry.h"

namespace RegistryData {
namespace {

// "root:key:value": the key runs from the first to the last ":".
std::string ReadReference(const std::string& reference) {
  // Only the value name after the last ":" is split off, so "hkcu:Software\A:B:Name" opens key
  // "Software\A:B" and reads "Name"; a single ":" leaves no value name.
  size_t first = reference.find(':'), last = reference.rfind(':');
  if (first == std::string::npos || last == first) return std::string();
  const std::string root = reference.substr(0, first);
  Platform::RegRoot regRoot;
  if (EqualIgnoringCase(root, "hklm"))
    regRoot = Platform::RegRoot::LocalMachine;
  else if (EqualIgnoringCase(root, "hkcu"))
    regRoot = Platform::RegRoot::CurrentUser;
  else if (EqualIgnoringCase(root, "hkcr"))
    regRoot = Platform::RegRoot::ClassesRoot;
  else
    return std::string();
  Platform::RegKey key;
  std::string text;
  // Any failure gives the empty string: a key that will not open, a value that cannot be read as
  // text, or a text of kMaxText bytes or more.
  if (!key.Open(regRoot, reference.substr(first + 1, last - first - 1)) ||
      !key.GetText(reference.substr(last + 1), &text) || text.size() >= kMaxText)
    return std::string();
  return text;
}

std::string Reference(const std::string& name, const std::string& destination) {
  if (EqualIgnoringCase(name, "INSTALL_PATH")) return WithoutTrailingSeparator(destination);
  if (StartsWithIgnoringCase(name, "REG:")) return ReadReference(name.substr(4));
  return std::string();
}

}  // namespace

std::string WithoutTrailingSeparator(const std::string& folder) {
  if (folder.size() > 4 && (folder.back() == '\\' || folder.back() == '/'))
    return folder.substr(0, folder.size() - 1);
  return folder;
}

std::string Expand(const std::string& data, const std::string& destination) {
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] != '%') {
      out += data[i];
      continue;
    }
    if (i + 1 < data.size() && data[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (i + 1 < data.size() && data[i + 1] == '(') {
      // The search starts past "(", so "%()" names nothing and adds nothing. With destination
      // "C:\Games\", "%(INSTALL_PATH)\x.exe" gives "C:\Games\x.exe".
      size_t close = data.find(')', i + 2);
      if (close == std::string::npos) break;
      out += Reference(data.substr(i + 2, close - i - 2), destination);
      i = close;
    }
    // A "%" before anything else is dropped.
  }
  return out;
}

}  // namespace RegistryData
