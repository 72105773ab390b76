// Portable reading of PE files: headers, sections and the resource tree,
// with no system call, so any system reads a Windows program's resources and
// the toolkit can rewrite them. Every offset is checked against the file.
#pragma once

#include <string>
#include <vector>

#include "Platform/ResourceName.h"

namespace Platform {

struct PeSection {
  std::string name;
  uint32_t virtualSize = 0;
  uint32_t virtualAddress = 0;
  uint32_t rawSize = 0;
  uint32_t rawPointer = 0;
  uint32_t characteristics = 0;
};

class PeImage {
 public:
  static constexpr unsigned kResourceDirectory = 2;
  static constexpr unsigned kSecurityDirectory = 4;
  static constexpr unsigned kRelocDirectory = 5;

  // False when `file` is not a PE image this code understands.
  bool Parse(ByteRange file);

  // The directory's (rva, size); false when the image has none.
  bool Directory(unsigned index, uint32_t* rva, uint32_t* size) const;
  // The file bytes of [rva, rva + size) when they lie in one section.
  bool RangeAt(uint32_t rva, uint32_t size, ByteRange* out) const;
  // The section holding `rva`, or -1.
  int SectionOf(uint32_t rva) const;

  ByteRange file;
  bool pe32plus = false;
  size_t coffOffset = 0;          // "PE\0\0" + 4
  size_t optionalOffset = 0;
  size_t sectionTableOffset = 0;
  uint16_t optionalSize = 0;
  uint32_t sectionAlignment = 0;
  uint32_t fileAlignment = 0;
  uint32_t sizeOfHeaders = 0;
  uint32_t directoryCount = 0;
  size_t directoryOffset = 0;
  uint32_t symbolTablePointer = 0;
  uint32_t symbolCount = 0;
  std::vector<PeSection> sections;
};

// A type, name or language key of the resource tree: a string or a number.
struct PeResourceKey {
  bool named = false;
  uint16_t id = 0;
  std::u16string name;
};
// Directory order: string names first, by code units, then numbers.
bool operator<(const PeResourceKey& a, const PeResourceKey& b);

struct PeResourceItem {
  PeResourceKey type;
  PeResourceKey name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  ByteRange data;
};

constexpr uint16_t kResourceTypeVersion = 16;
constexpr uint16_t kResourceTypeRawData = 10;

// Every resource of the image in directory order. Damaged parts of the tree
// (offsets outside the section, a directory reached twice) are skipped.
void ReadPeResourceTree(const PeImage& image, std::vector<PeResourceItem>* out);
// The string-named raw-data resources (first language of each), in order.
bool ReadPeRawData(ByteRange file, std::vector<NamedResource>* out);
// The bytes of the first version resource; empty when there is none.
ByteRange FindPeVersionResource(ByteRange file);

}  // namespace Platform
