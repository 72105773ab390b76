// The registry: keys and values under HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER
// and HKEY_CLASSES_ROOT (the 64-bit view).
//
// Windows: the system registry. Linux: a store under the machine root (see
// Machine.h), one text file per hive in the registry editor's export format
// (readable by people, importable by `regedit`). Key and value names compare
// ignoring case and keep their spelling. Every change to the store is
// durable and atomic, and changes by several processes at once are
// serialized by a lock. A damaged store file is reported (ErrRegistryCorrupt)
// and never overwritten.
//
// Failures return false and leave a Windows error code for LastError():
// ErrFileNotFound for a missing key or value, ErrAccessDenied for a key that
// still has subkeys or was opened for reading only, ErrInvalidParameter for
// a key path with an empty name or (Linux) a change the store could not read
// back as it is, which is then not made (RegistryProblem() says why).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

constexpr uint32_t ErrMoreData = 234;
constexpr uint32_t ErrRegistryCorrupt = 1015;
constexpr uint32_t ErrKeyDeleted = 1018;

enum class RegRoot { LocalMachine, CurrentUser, ClassesRoot };

enum RegType : uint32_t {
  RegNone = 0,
  RegSz = 1,
  RegExpandSz = 2,
  RegBinary = 3,
  RegDword = 4,
  RegMultiSz = 7,
};

// A value's type and data. Texts are UTF-8 on every system.
struct RegValue {
  RegType type = RegNone;
  // RegSz, RegExpandSz: the text. RegMultiSz: each text followed by '\0'.
  // RegDword: four bytes, little-endian. RegBinary (and any other type):
  // the bytes.
  std::string data;

  static RegValue Text(const std::string& text, RegType type = RegSz);
  static RegValue Dword(uint32_t number);
  static RegValue Binary(const std::string& bytes, RegType type = RegBinary);
  static RegValue MultiText(const std::vector<std::string>& texts);

  bool IsText() const { return type == RegSz || type == RegExpandSz; }
  // The number of a RegDword value (0 when the data is short).
  uint32_t Number() const;
  // The texts of a RegMultiSz value.
  std::vector<std::string> Texts() const;
  bool operator==(const RegValue& other) const = default;
};

// "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT".
const char* RegRootName(RegRoot root);
// A root by its long or short name ("HKLM", "HKCU", "HKCR"), ignoring case.
bool ParseRegRoot(const std::string& name, RegRoot* root);
// "HKLM\Software\Vendor" into its root and the path below it.
bool ParseRegKeyName(const std::string& text, RegRoot* root, std::string* path);

class RegKey {
 public:
  RegKey() = default;
  ~RegKey() { Close(); }
  RegKey(RegKey&& other) noexcept;
  RegKey& operator=(RegKey&& other) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  // Opens an existing key; `path` uses "\" between names, "" is the root.
  bool Open(RegRoot root, const std::string& path, bool write = false);
  // Opens the key for writing, creating it and its missing parents.
  bool Create(RegRoot root, const std::string& path);
  bool IsOpen() const { return _open; }
  void Close();

  // Value names are "" for the default value.
  bool GetValue(const std::string& name, RegValue* value) const;
  bool SetValue(const std::string& name, const RegValue& value);
  bool DeleteValue(const std::string& name);
  // A text value (RegSz or RegExpandSz, unexpanded); another type fails
  // with ErrInvalidParameter.
  bool GetText(const std::string& name, std::string* text) const;
  bool SetText(const std::string& name, const std::string& text) { return SetValue(name, RegValue::Text(text)); }
  bool GetDword(const std::string& name, uint32_t* number) const;
  bool SetDword(const std::string& name, uint32_t number) { return SetValue(name, RegValue::Dword(number)); }

  // Names of the subkeys (sorted ignoring case) and of the values (in the
  // system's order; the Linux store keeps the order they were first set).
  bool Subkeys(std::vector<std::string>* names) const;
  bool ValueNames(std::vector<std::string>* names) const;
  // When the key or one of its values last changed; larger is later. Only
  // times of one system compare.
  bool LastWriteTime(uint64_t* time) const;

 private:
  RegRoot _root = RegRoot::LocalMachine;
  std::string _path;
  uintptr_t _handle = 0;
  bool _open = false;
  bool _write = false;
};

// Deletes a key that has no subkeys.
bool DeleteRegKey(RegRoot root, const std::string& path);
// Deletes a key with everything below it.
bool DeleteRegTree(RegRoot root, const std::string& path);

// Linux: the store file of a hive. Windows: empty.
std::string RegistryStoreFile(RegRoot root);
// What was wrong with the store file the last failure found damaged
// ("file: line N: problem"), or why the last refused change was refused,
// for messages; empty when nothing was.
std::string RegistryProblem();

}  // namespace Platform
