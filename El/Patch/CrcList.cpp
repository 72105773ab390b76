// CRC lists: their parsing and the CRC of a whole file.
#include "El/Patch/CrcList.h"
#include "El/Patch/PathNames.h"

#include <cstring>
#include <unordered_map>

#include "El/Install/BankExtractor.h"
#include "Es/AppFrame.h"
#include "Es/Crc32.h"
#include "Es/PageBuffer.h"
#include "Es/RString.h"
#include "Platform/File.h"

namespace {

// 1 MiB, the size of the PageBuffer that FileCrc32 reads through.
constexpr size_t kBlock = 1048576;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The hexadecimal values after the name, while the next non-blank is a digit.
void ReadValues(const std::string& rest, AutoArray<uint32_t>* crcs) {
  // Digits are folded most significant first, so "1A" gives 0x1A. Beyond eight digits the high
  // bits shift out of 32 bits. Reading stops at the first non-blank that is not a hex digit.
  size_t i = 0;
  for (;;) {
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    if (i >= rest.size() || HexDigit(rest[i]) < 0) return;
    uint32_t value = 0;
    for (; i < rest.size() && HexDigit(rest[i]) >= 0; ++i) value = value << 4 | uint32_t(HexDigit(rest[i]));
    crcs->Add(value);
  }
}

// Position of `name` in the list ignoring case; -1 when absent.
int IndexOf(const std::vector<std::string>& list, const std::string& name) {
  for (size_t i = 0; i < list.size(); ++i)
    if (EqualIgnoringCase(list[i], name)) return int(i);
  return -1;
}

// One line into an entry; false when the line does not count.
bool ParseLine(const std::string& line, const char* singleFile, const std::vector<std::string>* distributions,
               CrcListEntry* entry) {
  // Only a space separates the name from its values, so a line whose first gap is a tab is
  // skipped.
  size_t blank = line.find(' ');
  if (blank == std::string::npos) return false;
  std::string name = line.substr(0, blank);
  entry->optional = !name.empty() && name[0] == '+';
  if (entry->optional) name.erase(0, 1);
  if (singleFile && !EqualIgnoringCase(name, singleFile)) return false;
  entry->priority = kNoDistribution;
  size_t variant = name.rfind(".#");
  // ".#DIST" counts only when no slash or backslash follows it, so ".#" inside a directory name is
  // kept. With distributions {"a", "b"}, "x.#b" gets priority 1 and "x.#c" is dropped. Without a
  // list, the suffix is simply stripped and the priority stays kNoDistribution.
  if (variant != std::string::npos && name.find_first_of("\\/", variant) == std::string::npos) {
    if (distributions) {
      int at = IndexOf(*distributions, name.substr(variant + 2));
      if (at < 0) return false;
      entry->priority = at;
    }
    name.erase(variant);
  }
  if (const char* why = UnsafeEntryName(name.c_str())) {
    ReportWarning("CRC list: %s refused: %s", name.c_str(), why);
    return false;
  }
  entry->name = name.c_str();
  ReadValues(line.substr(blank + 1), &entry->crcs);
  return true;
}

}  // namespace

std::vector<CrcListEntry> ParseCrcList(const char* text, const std::string& destination, const char* singleFile,
                                       const std::vector<std::string>* distributions) {
  std::vector<CrcListEntry> entries;
  std::unordered_map<std::string, size_t> byName;  // lower-case name -> its entry
  ForEachLine(text, [&](const std::string& line) {
    CrcListEntry entry;
    if (!ParseLine(line, singleFile, distributions, &entry)) return;
    entry.fullPath = (destination + entry.name.Data()).c_str();
    // The map is keyed by the lower-case name, so "A.pbo" and "a.pbo" share one entry. A later
    // line replaces it only with a strictly lower priority, so the first line wins among equals.
    auto known = byName.emplace(Platform::LowerAscii(entry.name.Data()), entries.size());
    if (!known.second) {
      CrcListEntry& old = entries[known.first->second];
      if (entry.priority < old.priority) old = entry;
    } else {
      entries.push_back(entry);
    }
  });
  return entries;
}

uint32_t FileCrc32(const char* path) {
  PageBuffer buffer(kBlock);
  uint32_t crc;
  ReadFileCrc32(path, &crc, &buffer);
  return crc;
}
