// Rewrites the resource bank (".gkres") and the package metadata note
// (".note.package") of a 64-bit little-endian ELF file. Neither section is
// loaded: they go behind the existing content together with a new section
// header table, so nothing the loader uses moves.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Platform/ResourceElf.h"
#include "Platform/ResourceVersion.h"
#include "Tools/PackageKit/BankWriter.h"
#include "Tools/PackageKit/ResourceOutput.h"
#include "Tools/PackageKit/ResourceWriter.h"

namespace PackageKit {

using Platform::ByteRange;
using Platform::ElfImage;
using Platform::ElfSection;

namespace {

// These are the section type values written for the bank (program data) and for the note. The ELF
// header and each section header entry are 64 bytes long in the 64-bit format.
constexpr uint32_t kProgBits = 1;
constexpr uint32_t kNote = 7;
constexpr uint64_t kHeaderSize = 64;
constexpr uint64_t kSectionHeaderSize = 64;

// Each of these stores the low 2, 4 or 8 bytes of v in little-endian order, as the 64-bit
// little-endian layout requires.
void PutU16(unsigned char* p, uint64_t v) {
  for (int i = 0; i < 2; ++i) p[i] = uint8_t(v >> (8 * i));
}
void PutU32(unsigned char* p, uint64_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void PutU64(unsigned char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Lays out one 64-bit section header entry at the fixed ELF offsets: name, type, flags, address,
// offset, size, link, info, alignment and entry size.
std::vector<unsigned char> SectionHeader(const ElfSection& s) {
  std::vector<unsigned char> h(kSectionHeaderSize, 0);
  PutU32(&h[0], s.nameOffset);
  PutU32(&h[4], s.type);
  PutU64(&h[8], s.flags);
  PutU64(&h[16], s.address);
  PutU64(&h[24], s.offset);
  PutU64(&h[32], s.size);
  PutU32(&h[40], s.link);
  PutU32(&h[44], s.info);
  PutU64(&h[48], s.alignment);
  PutU64(&h[56], s.entrySize);
  return h;
}

std::string JsonQuote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// Builds the note in this order: name size 4, descriptor size (the JSON plus a terminating zero),
// type, the 4-byte name with its zero, then the JSON padded to 4 bytes. The vector's zero fill
// supplies the terminator and padding. For version "1.0" the JSON is 17 bytes, so the descriptor
// size is 18, padded to 20, and the note is 36 bytes.
std::vector<unsigned char> PackageNote(const std::string& version) {
  std::string json = "{\"version\":" + JsonQuote(version) + "}";
  std::vector<unsigned char> note(12 + 4 + AlignUp(json.size() + 1, 4), 0);
  PutU32(&note[0], 4);
  PutU32(&note[4], json.size() + 1);
  PutU32(&note[8], Platform::kPackageNoteType);
  memcpy(&note[12], "FDO", 4);
  memcpy(&note[16], json.data(), json.size());
  return note;
}

// The end of everything the file holds: headers, segments, sections and the
// section header table, leaving out the sections in `skip`.
uint64_t ContentEnd(const ElfImage& image, const std::vector<int>& skip, bool withTable) {
  // Starts at the end of the ELF header. Each program header entry counts itself and the end of
  // its segment's file data (offset at +8 plus file size at +32). An entry that would run past the
  // file stops the scan.
  uint64_t end = kHeaderSize;
  const unsigned char* h = image.file.data;
  for (uint32_t i = 0; i < image.programHeaderCount; ++i) {
    uint64_t at = image.programHeaderOffset + uint64_t(i) * image.programHeaderSize;
    if (!Platform::Fits(at, 56, image.file.size)) break;
    end = std::max(end, at + image.programHeaderSize);
    end = std::max(end, Platform::LoadU64(h + at + 8) + Platform::LoadU64(h + at + 32));
  }
  for (size_t i = 0; i < image.sections.size(); ++i) {
    const ElfSection& s = image.sections[i];
    // NOBITS sections take no file space, and skipped sections are those whose old bytes are
    // abandoned, so neither one extends the kept content.
    if (s.type == Platform::kElfNoBits || std::find(skip.begin(), skip.end(), int(i)) != skip.end()) continue;
    end = std::max(end, s.offset + s.size);
  }
  // The old section header table counts only when asked. CheckElfProgram wants the whole file
  // covered, while the rewrite drops the old table.
  if (withTable) end = std::max(end, image.sectionHeaderOffset + image.sectionHeaderSize * image.sections.size());
  return end;
}

// A section to write: its bytes come from `write` (size known beforehand).
struct NewSection {
  const char* name;
  uint32_t type;
  uint64_t alignment;
  uint64_t size;
  ResourceOutput::Producer write;
  std::vector<unsigned char> bytes;
};

}  // namespace

// Accepts only a parsed 64-bit ELF with a section table, a name-table index in range, fewer than
// 0xFF00 sections (the start of ELF's reserved indices), and content that ends exactly at the file
// end.
bool CheckElfProgram(ByteRange file, std::string* error) {
  ElfImage image;
  if (!image.Parse(file)) {
    *error = "not a Linux (ELF) program";
    return false;
  }
  if (!image.is64) {
    *error = "a 32-bit ELF program; resources are written into 64-bit programs only";
    return false;
  }
  if (image.sections.empty() || image.stringTableIndex >= image.sections.size() ||
      image.sections.size() >= 0xFF00) {
    *error = "the program has no usable section table";
    return false;
  }
  uint64_t end = ContentEnd(image, {}, true);
  if (end > file.size) {
    *error = "the file is cut short";
    return false;
  }
  if (file.size > end) {
    *error = "data follows the program's content (appended volumes?); resources must be added before volumes "
             "are appended";
    return false;
  }
  return true;
}

bool WriteElfProgram(ByteRange file, const std::vector<ResourceItem>& items, const std::string* version,
                     const std::string& program, const std::string& outputPath, std::string* error,
                     ResourceOutput* tail) {
  ElfImage image;
  // The local image is needed for section lookups below, so it is parsed here as well as inside
  // CheckElfProgram.
  if (!image.Parse(file) || !CheckElfProgram(file, error)) return false;

  BankWriter bank;
  // An item without a path is taken from memory; any other item is read from its file by the bank.
  for (const ResourceItem& item : items) {
    if (item.path.empty()) {
      bank.AddData(item.name, std::string(reinterpret_cast<const char*>(item.memory.data), item.memory.size),
                   item.time);
    } else {
      bank.AddFile(item.name, item.path, item.time);
    }
  }
  if (!bank.Check(error)) return false;
  std::vector<NewSection> added;
  // The bank's bytes come from a producer at output time, so its stored size must be known now for
  // the section header. The lambda borrows the local bank, which must outlive output.Write below.
  added.push_back({Platform::kElfResourceSection, kProgBits, 1, bank.StoredSize(),
                   [&bank](Platform::FileHandle h, uint64_t start, std::string* e) {
                     return bank.WriteStoredAt(h, start, e);
                   },
                   {}});
  // The note moves along with the bank, so that no dead copy stays behind.
  std::vector<unsigned char> note;
  int oldNote = image.Find(Platform::kElfPackageNoteSection);
  ByteRange oldBytes;
  // A given version builds a fresh note. Otherwise an existing unloaded note is copied so it moves
  // with the bank. A note flagged alloc is not copied, so loaded content keeps its place.
  if (version) {
    note = PackageNote(*version);
  } else if (oldNote >= 0 && !(image.sections[size_t(oldNote)].flags & Platform::kElfAlloc) &&
             image.Bytes(image.sections[size_t(oldNote)], &oldBytes)) {
    note.assign(oldBytes.data, oldBytes.data + oldBytes.size);
  }
  if (!note.empty()) added.push_back({Platform::kElfPackageNoteSection, kNote, 4, note.size(), nullptr, note});

  std::vector<ElfSection> sections = image.sections;
  std::vector<size_t> targets;       // the section each added one becomes
  std::vector<int> replaced;         // sections whose old bytes are left behind
  // The section name table moves along too (it may need the new names).
  std::vector<unsigned char> names;
  ByteRange oldNames;
  if (image.Bytes(sections[image.stringTableIndex], &oldNames)) names.assign(oldNames.data, oldNames.data + oldNames.size);
  // If the name table is empty or unreadable, it starts with the zero byte ELF requires at offset
  // 0 for the empty name.
  if (names.empty()) names.push_back(0);
  // A section already present keeps its index, and its old bytes are listed in `replaced` so they
  // are not copied. A new section gets its name appended to the name table and a fresh header
  // entry.
  for (const NewSection& n : added) {
    int index = image.Find(n.name);
    if (index >= 0) {
      replaced.push_back(index);
      targets.push_back(size_t(index));
      continue;
    }
    ElfSection s;
    s.name = n.name;
    s.nameOffset = uint32_t(names.size());
    names.insert(names.end(), n.name, n.name + strlen(n.name) + 1);
    sections.push_back(s);
    targets.push_back(sections.size() - 1);
  }
  // The name table is always rewritten behind the content, so its old bytes are dropped too.
  replaced.push_back(int(image.stringTableIndex));

  // The body starts behind the ELF header, which is patched last.
  ResourceOutput body;
  // Content is copied only up to the end of what remains. Replaced sections that lay last are cut
  // off; replaced sections lying before other content stay as unused bytes.
  uint64_t contentEnd = ContentEnd(image, replaced, false);
  body.Range({file.data + kHeaderSize, size_t(contentEnd - kHeaderSize)});
  for (size_t i = 0; i < added.size(); ++i) {
    NewSection& n = added[i];
    body.AlignTo(n.alignment);
    ElfSection& s = sections[targets[i]];
    s.type = n.type;
    s.flags = 0;  // not loaded
    s.address = 0;
    // Offsets count from the file start, so the header size is added to the body position. The
    // body alignment also aligns the file offset because 64 is a multiple of 1, 4 and 8.
    s.offset = kHeaderSize + body.Size();
    s.size = n.size;
    s.link = s.info = 0;
    s.alignment = n.alignment;
    s.entrySize = 0;
    if (n.write) {
      body.Custom(n.size, n.write);  // positions are those of the whole output
    } else {
      body.Bytes(n.bytes);
    }
  }
  ElfSection& table = sections[image.stringTableIndex];
  table.offset = kHeaderSize + body.Size();
  table.size = names.size();
  body.Bytes(names);
  // Places the section header table on an 8-byte boundary to match its 64-bit fields.
  body.AlignTo(8);
  uint64_t tableAt = kHeaderSize + body.Size();
  for (const ElfSection& s : sections) body.Bytes(SectionHeader(s));

  // Patches a copy of the ELF header: section header offset at 40, entry size at 58 and entry
  // count at 60. The name-table index at 62 stays as it is because that section keeps its index.
  std::vector<unsigned char> header(file.data, file.data + kHeaderSize);
  PutU64(&header[40], tableAt);
  PutU16(&header[58], kSectionHeaderSize);
  PutU16(&header[60], sections.size());
  ResourceOutput output;
  output.Bytes(std::move(header));
  output.Append(std::move(body));
  if (tail) output.Append(std::move(*tail));
  return output.Write(outputPath, program, error);
}

}  // namespace PackageKit
