// CRC lists: per game version, the CRC-32 each file must have.
//
// A list is plain text, one file per line: the name (relative, "\"
// separated, "+" in front for an optional file, ".#DIST" behind for one
// distribution only), a blank, and one or more hexadecimal CRCs, any of
// which passes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Es/AutoArray.h"
#include "Es/RString.h"

struct CrcListEntry {
  RString name;
  RString fullPath;
  AutoArray<uint32_t> crcs;
  int priority = 0;  // position of its distribution; kNoDistribution for plain lines
  bool optional = false;
};

constexpr int kNoDistribution = 2147483647;

// The entries of a list after the merge rules: only `singleFile` when given;
// variant lines ranked by `distributions` (dropped when not in it); of one
// name the best rank wins, the first line among equals. Names that would
// leave the destination (absolute, drive letter, "..") are refused.
std::vector<CrcListEntry> ParseCrcList(const char* text, const std::string& destination, const char* singleFile,
                                       const std::vector<std::string>* distributions);

// CRC-32 of a whole file, read in 1 MiB blocks; 0 when it cannot be opened,
// and the CRC of what was read when a read fails (ReadFileCrc32 tells).
uint32_t FileCrc32(const char* path);
