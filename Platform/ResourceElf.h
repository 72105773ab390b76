// Portable reading of ELF files: the section table, the resource section
// ".gkres" (a bank of stored entries) and the package metadata note
// ".note.package". Every offset is checked against the file.
#pragma once

#include <string>
#include <vector>

#include "Platform/ResourceName.h"

namespace Platform {

constexpr const char* kElfResourceSection = ".gkres";
constexpr const char* kElfPackageNoteSection = ".note.package";
// The package metadata note: owner "FDO", this type, a JSON object.
constexpr uint32_t kPackageNoteType = 0xcafe1a7e;

struct ElfSection {
  std::string name;
  uint32_t nameOffset = 0;
  uint32_t type = 0;
  uint64_t flags = 0;
  uint64_t address = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint32_t link = 0;
  uint32_t info = 0;
  uint64_t alignment = 0;
  uint64_t entrySize = 0;
};

constexpr uint32_t kElfNoBits = 8;
constexpr uint64_t kElfAlloc = 2;

class ElfImage {
 public:
  // Little-endian ELF files of either class.
  bool Parse(ByteRange file);
  // The section's index, or -1.
  int Find(const char* name) const;
  // The section's bytes; false when it has none in the file.
  bool Bytes(const ElfSection& section, ByteRange* out) const;

  ByteRange file;
  bool is64 = false;
  uint64_t programHeaderOffset = 0;
  uint32_t programHeaderSize = 0;
  uint32_t programHeaderCount = 0;
  uint64_t sectionHeaderOffset = 0;
  uint32_t sectionHeaderSize = 0;
  uint32_t stringTableIndex = 0;
  std::vector<ElfSection> sections;
};

// The entries of the ".gkres" bank in table order; false without one.
bool ReadElfRawData(ByteRange file, std::vector<NamedResource>* out);
// The JSON text of the package metadata note; empty without one.
std::string ReadElfPackageNote(ByteRange file);

}  // namespace Platform
