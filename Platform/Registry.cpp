// The registry: value helpers and names shared by both systems, then the
// system's part (the real registry, or the store under the machine root).
#include "Platform/Registry.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Platform/File.h"
#include "Platform/RegText.h"

namespace Platform {

namespace {

// This table is the only one RegRootName and ParseRegRoot search; a root missing from it has no
// name.
struct RootName {
  RegRoot root;
  const char* longName;
  const char* shortName;
};

constexpr RootName kRoots[] = {
    {RegRoot::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {RegRoot::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {RegRoot::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
};

// Thread-local, so each thread's RegistryProblem reports its own last failure.
thread_local std::string t_problem;

// Marked as possibly unused, since only one system's code may call it.
[[maybe_unused]] void SetProblem(const std::string& problem) { t_problem = problem; }

}  // namespace

}  // namespace Platform

#ifdef _WIN32
#include "Win32/Registry.inc"
#else
#include "Posix/Registry.inc"
#endif

namespace Platform {

RegValue RegValue::Text(const std::string& text, RegType type) {
  RegValue v;
  v.type = type;
  v.data = text;
  return v;
}

RegValue RegValue::Dword(uint32_t number) {
  RegValue v;
  v.type = RegDword;
  // Stored little-endian, so 0x2a becomes 2a,00,00,00.
  v.data = {char(number), char(number >> 8), char(number >> 16), char(number >> 24)};
  return v;
}

RegValue RegValue::Binary(const std::string& bytes, RegType type) {
  RegValue v;
  v.type = type;
  v.data = bytes;
  return v;
}

RegValue RegValue::MultiText(const std::vector<std::string>& texts) {
  RegValue v;
  v.type = RegMultiSz;
  // Each text gets its own terminator and no extra zero is added at the end; an empty list gives
  // empty data.
  for (const std::string& t : texts) v.data += t + '\0';
  return v;
}

uint32_t RegValue::Number() const {
  if (data.size() < 4) return 0;
  auto b = [this](int i) { return uint32_t((unsigned char)data[size_t(i)]); };
  // Reads the first four bytes little-endian; any further bytes are ignored.
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

std::vector<std::string> RegValue::Texts() const {
  std::vector<std::string> texts;
  size_t pos = 0;
  // A final zero adds no empty text, but two zeros in a row do: "a\0\0b\0" gives "a", "", "b".
  while (pos < data.size()) {
    size_t end = data.find('\0', pos);
    if (end == std::string::npos) end = data.size();
    texts.push_back(data.substr(pos, end - pos));
    pos = end + 1;
  }
  return texts;
}

// A root that is not in kRoots gives "".
const char* RegRootName(RegRoot root) {
  for (const RootName& r : kRoots)
    if (r.root == root) return r.longName;
  return "";
}

bool ParseRegRoot(const std::string& name, RegRoot* root) {
  for (const RootName& r : kRoots) {
    if (RegNamesEqual(name, r.longName) || RegNamesEqual(name, r.shortName)) {
      *root = r.root;
      return true;
    }
  }
  return false;
}

// The text before the first "\" must name a root. Trailing "\" are dropped and the rest must split
// cleanly: "HKCU\\Software\\" gives CurrentUser and "Software", and "HKCU" gives "".
bool ParseRegKeyName(const std::string& text, RegRoot* root, std::string* path) {
  size_t cut = text.find('\\');
  if (!ParseRegRoot(text.substr(0, cut), root)) return false;
  *path = cut == std::string::npos ? std::string() : text.substr(cut + 1);
  while (!path->empty() && path->back() == '\\') path->pop_back();  // as reg accepts "HKCU\Software\"
  std::vector<std::string> names;
  return SplitRegPath(*path, &names);
}

RegKey::RegKey(RegKey&& other) noexcept
    : _root(other._root), _path(std::move(other._path)), _handle(other._handle), _open(other._open), _write(other._write) {
  // The moved-from key is left closed, so its destructor does not close the handle it gave up.
  other._handle = 0;
  other._open = false;
}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  if (this != &other) {
    // Closes this key's own handle before taking the other's; self-move is skipped.
    Close();
    _root = other._root;
    _path = std::move(other._path);
    _handle = other._handle;
    _open = other._open;
    _write = other._write;
    other._handle = 0;
    other._open = false;
  }
  return *this;
}

bool RegKey::GetText(const std::string& name, std::string* text) const {
  RegValue v;
  if (!GetValue(name, &v)) return false;
  // Only RegSz and RegExpandSz are texts here, so a RegMultiSz also fails.
  if (!v.IsText()) {
    SetLastError(ErrInvalidParameter);
    return false;
  }
  *text = v.data;
  return true;
}

bool RegKey::GetDword(const std::string& name, uint32_t* number) const {
  RegValue v;
  if (!GetValue(name, &v)) return false;
  // Exactly four bytes are required, which is stricter than Number().
  if (v.type != RegDword || v.data.size() != 4) {
    SetLastError(ErrInvalidParameter);
    return false;
  }
  *number = v.Number();
  return true;
}

std::string RegistryProblem() { return t_problem; }

}  // namespace Platform
