// Portable reading of ELF section tables, the resource bank and the
// package metadata note.
#include "Platform/ResourceElf.h"

#include <cstring>

#include "Platform/ResourceBank.h"

namespace Platform {

namespace {

constexpr uint16_t kExtendedIndex = 0xFFFF;

// The 64-bit layout takes 64 bytes and the 32-bit one 40, which is why Parse rejects a smaller
// sectionHeaderSize.
ElfSection ReadSectionHeader(const unsigned char* p, bool is64) {
  ElfSection s;
  s.nameOffset = LoadU32(p);
  s.type = LoadU32(p + 4);
  if (is64) {
    s.flags = LoadU64(p + 8);
    s.address = LoadU64(p + 16);
    s.offset = LoadU64(p + 24);
    s.size = LoadU64(p + 32);
    s.link = LoadU32(p + 40);
    s.info = LoadU32(p + 44);
    s.alignment = LoadU64(p + 48);
    s.entrySize = LoadU64(p + 56);
  } else {
    s.flags = LoadU32(p + 8);
    s.address = LoadU32(p + 12);
    s.offset = LoadU32(p + 16);
    s.size = LoadU32(p + 20);
    s.link = LoadU32(p + 24);
    s.info = LoadU32(p + 28);
    s.alignment = LoadU32(p + 32);
    s.entrySize = LoadU32(p + 36);
  }
  return s;
}

uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t(3); }

}  // namespace

bool ElfImage::Parse(ByteRange bytes) {
  *this = ElfImage();
  file = bytes;
  // 52 bytes is the smaller of the two header sizes; byte 5 must be 1, the little-endian encoding
  // that the loads assume.
  if (!Fits(0, 52, file.size) || memcmp(file.data, "\x7f" "ELF", 4) != 0 || file.data[5] != 1) return false;
  if (file.data[4] != 1 && file.data[4] != 2) return false;
  // Byte 4 gives the class: 1 for 32-bit, 2 for 64-bit.
  is64 = file.data[4] == 2;
  if (is64 && !Fits(0, 64, file.size)) return false;
  const unsigned char* h = file.data;
  uint64_t count;
  if (is64) {
    programHeaderOffset = LoadU64(h + 32);
    sectionHeaderOffset = LoadU64(h + 40);
  } else {
    programHeaderOffset = LoadU32(h + 28);
    sectionHeaderOffset = LoadU32(h + 32);
  }
  const unsigned char* tail = h + (is64 ? 54 : 42);
  programHeaderSize = LoadU16(tail);
  programHeaderCount = LoadU16(tail + 2);
  sectionHeaderSize = LoadU16(tail + 4);
  count = LoadU16(tail + 6);
  stringTableIndex = LoadU16(tail + 8);
  // A file without a section table still parses, with no sections, so Find later returns -1.
  if (sectionHeaderOffset == 0) return true;
  if (sectionHeaderSize < (is64 ? 64u : 40u) || !Fits(sectionHeaderOffset, sectionHeaderSize, file.size)) return false;
  // Large tables keep their count and string-table index in section 0.
  ElfSection zero = ReadSectionHeader(file.data + sectionHeaderOffset, is64);
  // For example, a header count of 0 with section 0 sized 70000 gives 70000 sections.
  if (count == 0) count = zero.size;
  if (stringTableIndex == kExtendedIndex) stringTableIndex = zero.link;
  // Caps the count at the entries that fit after the table's offset before anything is reserved: a
  // 4096-byte file with the table at 4000 and 64-byte entries allows one.
  if (count > (file.size - sectionHeaderOffset) / sectionHeaderSize) return false;
  sections.reserve(size_t(count));
  for (uint64_t i = 0; i < count; ++i)
    sections.push_back(ReadSectionHeader(file.data + sectionHeaderOffset + i * sectionHeaderSize, is64));
  ByteRange names;
  // Without a usable string table every section keeps an empty name; strnlen stops each name at
  // the table's end.
  if (stringTableIndex < sections.size() && Bytes(sections[stringTableIndex], &names)) {
    for (ElfSection& s : sections) {
      if (s.nameOffset >= names.size) continue;
      const char* start = reinterpret_cast<const char*>(names.data) + s.nameOffset;
      s.name.assign(start, strnlen(start, names.size - s.nameOffset));
    }
  }
  return true;
}

int ElfImage::Find(const char* name) const {
  for (size_t i = 0; i < sections.size(); ++i)
    if (sections[i].name == name) return int(i);
  return -1;
}

bool ElfImage::Bytes(const ElfSection& section, ByteRange* out) const {
  // Sections of type kElfNoBits occupy no file bytes.
  if (section.type == kElfNoBits || !Fits(section.offset, section.size, file.size)) return false;
  out->data = file.data + section.offset;
  out->size = size_t(section.size);
  return true;
}

bool ReadElfRawData(ByteRange file, std::vector<NamedResource>* out) {
  out->clear();
  ElfImage image;
  ByteRange bank;
  // False when the file is not ELF, has no readable resource section, or its bank table is
  // damaged.
  if (!image.Parse(file)) return false;
  int index = image.Find(kElfResourceSection);
  if (index < 0 || !image.Bytes(image.sections[size_t(index)], &bank)) return false;
  return ReadStoredBank(bank, out);
}

std::string ReadElfPackageNote(ByteRange file) {
  ElfImage image;
  ByteRange notes;
  if (!image.Parse(file)) return std::string();
  int index = image.Find(kElfPackageNoteSection);
  if (index < 0 || !image.Bytes(image.sections[size_t(index)], &notes)) return std::string();
  // Each note is a 12-byte header (name size, description size, type), then the name and the
  // description, each padded to 4 bytes.
  for (uint64_t at = 0; Fits(at, 12, notes.size);) {
    const unsigned char* n = notes.data + at;
    uint64_t nameSize = LoadU32(n), descSize = LoadU32(n + 4);
    uint32_t type = LoadU32(n + 8);
    uint64_t name = at + 12, desc = name + Align4(nameSize);
    // A record running past the section ends the scan with no result.
    if (!Fits(name, Align4(nameSize), notes.size) || !Fits(desc, descSize, notes.size)) break;
    if (type == kPackageNoteType && nameSize == 4 && memcmp(notes.data + name, "FDO", 4) == 0) {
      const char* text = reinterpret_cast<const char*>(notes.data + desc);
      // The text ends at its first NUL or at the description's end.
      return std::string(text, strnlen(text, size_t(descSize)));
    }
    // With a 4-byte name and a 10-byte description starting at 0, the name is at 12, the
    // description at 16 and the next note at 28.
    at = desc + Align4(descSize);
  }
  return std::string();
}

}  // namespace Platform
