// The registry editor's export format ("Windows Registry Editor Version
// 5.00", here in UTF-8): the Linux registry store keeps each hive in it, and
// `reg export` writes it on every system.
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Vendor]
//   @="default value"
//   "Path"="C:\\Games\\Demo"
//   "Count"=dword:0000002a
//   "Data"=hex:01,02,ff
//   "Expand"=hex(2):25,54,25,00
//
// The file is 8-bit text, so the texts in hex(2) and hex(7) lines are its
// bytes, as the registry editor reads them in a file that is not UTF-16.
// Texts that hold control characters are written as hex(1) so every line
// stays one line; the zeros of texts are their terminators, and a text may
// hold more zeros than its terminator. Control characters in value names
// are escaped ("\n", "\r", "\t", "\0", "\x1f"); a key whose name holds one
// is written with "%XX" for them (and for "%") in a section line that ends
// in "] ;escaped", so a key line is always one line. The store adds the last write time of each key
// (";time=" lines) and an end line, so a cut file is told from a whole one;
// both are comments to the registry editor.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Registry.h"

namespace Platform {

// Names compare ignoring ASCII case, as the registry does.
bool RegNamesEqual(const std::string& a, const std::string& b);
int RegNamesCompare(const std::string& a, const std::string& b);

// A key in memory with its values (in the order first set) and its subkeys
// (sorted ignoring case).
struct RegNode {
  std::string name;
  uint64_t time = 0;
  std::vector<std::pair<std::string, RegValue>> values;
  std::vector<RegNode> children;

  RegNode* Child(const std::string& childName);
  RegNode& AddChild(const std::string& childName, uint64_t now);
  bool RemoveChild(const std::string& childName);
  // The key at a "\"-separated path below this one ("" is this one).
  RegNode* Find(const std::string& path);
  // Creates what is missing on the way; null for an invalid path.
  RegNode* FindOrCreate(const std::string& path, uint64_t now);
  const std::pair<std::string, RegValue>* Value(const std::string& valueName) const;
  void SetValue(const std::string& valueName, const RegValue& value, uint64_t now);
  bool RemoveValue(const std::string& valueName, uint64_t now);
  bool operator==(const RegNode& other) const = default;
};

// The limits of the system's registry, which the store keeps too: keys at
// most this many levels below their root, key names and value names of at
// most this many characters.
constexpr size_t kMaxRegKeyDepth = 512;
constexpr size_t kMaxRegKeyName = 255;
constexpr size_t kMaxRegValueName = 16383;
// The characters of a UTF-8 name (bytes that start one).
size_t RegNameLength(const std::string& name);

// The names of a "\"-separated key path; false when one is empty.
bool SplitRegPath(const std::string& path, std::vector<std::string>* names);

// The first line of every file.
extern const char kRegTextHeader[];

// One key's section: "[fullName]", its time when not 0, then one line per value.
void AppendRegSection(std::string* out, const std::string& fullName, uint64_t time,
                      const std::vector<std::pair<std::string, RegValue>>& values);
// A whole hive (the header, every key depth-first, the end line).
std::string FormatRegHive(const RegNode& root, const char* rootName);
// The text of a hive, checked to read back as the same hive. A hive the
// format cannot hold (a name that is empty or holds "\", two names that
// differ only in case) gives false with what is wrong in `problem`, and
// must not be stored.
bool FormatRegHiveChecked(const RegNode& root, const char* rootName, std::string* text, std::string* problem);
// Reads a hive written by FormatRegHive; false with "line N: what" in
// `problem` when the text is damaged or cut.
bool ParseRegHive(const std::string& text, const char* rootName, RegNode* root, std::string* problem);

}  // namespace Platform
