// Portable reading of PE headers and resource trees.
#include "Platform/ResourcePe.h"

#include <algorithm>
#include <unordered_set>

namespace Platform {

namespace {

constexpr uint32_t kSubdirectory = 0x80000000u;
constexpr size_t kDirectoryHeader = 16;
constexpr size_t kDirectoryEntry = 8;
constexpr size_t kDataEntry = 16;

// Walks the three levels (type, name, language) of a resource tree that
// occupies `tree`, whose first byte has the address `base`.
class TreeWalker {
 public:
  TreeWalker(const PeImage& image, ByteRange tree) : _image(image), _tree(tree) {}

  // One item is filled in level by level as the walk descends and copied into `out` at each data
  // entry, so each result carries the type and name of the directories above it.
  void Walk(std::vector<PeResourceItem>* out) {
    PeResourceItem item;
    WalkDirectory(0, 0, item, out);
  }

 private:
  void WalkDirectory(uint32_t offset, int level, PeResourceItem& item, std::vector<PeResourceItem>* out) {
    // A directory reached twice is a loop or a shared subtree: hostile either way.
    if (!_visited.insert(offset).second) return;
    if (!Fits(offset, kDirectoryHeader, _tree.size)) return;
    const unsigned char* header = _tree.data + offset;
    // The two 16-bit counts at 12 and 14 together give the 8-byte entries that follow the 16-byte
    // header.
    uint64_t count = uint64_t(LoadU16(header + 12)) + LoadU16(header + 14);
    uint64_t first = uint64_t(offset) + kDirectoryHeader;
    // A table running past the tree is cut to the entries that fit: in a 100-byte tree, a
    // directory at 0 claiming 20 entries keeps 10.
    if (!Fits(first, count * kDirectoryEntry, _tree.size)) count = (_tree.size - first) / kDirectoryEntry;
    for (uint64_t i = 0; i < count; ++i) {
      const unsigned char* entry = _tree.data + first + i * kDirectoryEntry;
      uint32_t nameField = LoadU32(entry), target = LoadU32(entry + 4);
      PeResourceKey key;
      if (!ReadKey(nameField, &key)) continue;
      if (level == 0) item.type = key;
      if (level == 1) item.name = key;
      if (level == 2) item.language = key.named ? 0 : key.id;
      bool isDirectory = (target & kSubdirectory) != 0;
      // Subdirectories are followed only from levels 0 and 1, and data entries are read only at
      // level 2; any other mix is ignored.
      if (level < 2 && isDirectory) {
        WalkDirectory(target & ~kSubdirectory, level + 1, item, out);
      } else if (level == 2 && !isDirectory) {
        ReadData(target, item, out);
      }
    }
  }

  // With the high bit clear the key is the low 16 bits as a number; with it set, the rest is the
  // tree offset of a 16-bit length followed by that many UTF-16 units.
  bool ReadKey(uint32_t field, PeResourceKey* key) const {
    if (!(field & kSubdirectory)) {
      key->id = uint16_t(field);
      return true;
    }
    uint32_t at = field & ~kSubdirectory;
    if (!Fits(at, 2, _tree.size)) return false;
    uint32_t length = LoadU16(_tree.data + at);
    if (!Fits(uint64_t(at) + 2, uint64_t(length) * 2, _tree.size)) return false;
    key->named = true;
    key->name.resize(length);
    for (uint32_t i = 0; i < length; ++i) key->name[i] = char16_t(LoadU16(_tree.data + at + 2 + 2 * i));
    return true;
  }

  void ReadData(uint32_t offset, PeResourceItem& item, std::vector<PeResourceItem>* out) const {
    if (!Fits(offset, kDataEntry, _tree.size)) return;
    const unsigned char* entry = _tree.data + offset;
    // The data entry holds an RVA, a size and a code page; the RVA is resolved through the image's
    // sections, so the data need not lie inside the tree.
    if (!_image.RangeAt(LoadU32(entry), LoadU32(entry + 4), &item.data)) return;
    item.codePage = LoadU32(entry + 8);
    out->push_back(item);
  }

  const PeImage& _image;
  ByteRange _tree;
  std::unordered_set<uint32_t> _visited;
};

}  // namespace

bool PeImage::Parse(ByteRange bytes) {
  *this = PeImage();
  file = bytes;
  if (!Fits(0, 0x40, file.size) || file.data[0] != 'M' || file.data[1] != 'Z') return false;
  uint32_t pe = LoadU32(file.data + 0x3C);
  // Fits(pe, 24) covers the 4-byte signature and the 20-byte COFF header that follows it.
  if (!Fits(pe, 24, file.size) || LoadU32(file.data + pe) != 0x00004550) return false;
  coffOffset = pe + 4;
  const unsigned char* coff = file.data + coffOffset;
  uint16_t sectionCount = LoadU16(coff + 2);
  symbolTablePointer = LoadU32(coff + 8);
  symbolCount = LoadU32(coff + 12);
  optionalSize = LoadU16(coff + 16);
  optionalOffset = coffOffset + 20;
  // At least 2 bytes are needed for the magic that tells PE32 (0x10B) from PE32+ (0x20B).
  if (!Fits(optionalOffset, optionalSize, file.size) || optionalSize < 2) return false;
  const unsigned char* opt = file.data + optionalOffset;
  uint16_t magic = LoadU16(opt);
  if (magic != 0x10B && magic != 0x20B) return false;
  pe32plus = magic == 0x20B;
  // The directory count sits at 92 in PE32 and at 108 in PE32+, followed by 8-byte (rva, size)
  // pairs.
  size_t countAt = pe32plus ? 108 : 92;
  if (optionalSize < countAt + 4) return false;
  sectionAlignment = LoadU32(opt + 32);
  fileAlignment = LoadU32(opt + 36);
  sizeOfHeaders = LoadU32(opt + 60);
  directoryCount = LoadU32(opt + countAt);
  directoryOffset = optionalOffset + countAt + 4;
  // Clamps the count to the pairs the optional header holds: with optionalSize 224 in PE32 that is
  // (224 - 96) / 8 = 16.
  if (directoryCount > (optionalSize - countAt - 4) / 8) directoryCount = uint32_t((optionalSize - countAt - 4) / 8);
  sectionTableOffset = optionalOffset + optionalSize;
  if (!Fits(sectionTableOffset, uint64_t(sectionCount) * 40, file.size)) return false;
  for (uint16_t i = 0; i < sectionCount; ++i) {
    const unsigned char* s = file.data + sectionTableOffset + size_t(i) * 40;
    PeSection section;
    section.name.assign(reinterpret_cast<const char*>(s), 8);
    section.name.resize(section.name.find('\0') == std::string::npos ? 8 : section.name.find('\0'));
    section.virtualSize = LoadU32(s + 8);
    section.virtualAddress = LoadU32(s + 12);
    section.rawSize = LoadU32(s + 16);
    section.rawPointer = LoadU32(s + 20);
    section.characteristics = LoadU32(s + 36);
    sections.push_back(section);
  }
  return true;
}

bool PeImage::Directory(unsigned index, uint32_t* rva, uint32_t* size) const {
  if (index >= directoryCount) return false;
  const unsigned char* d = file.data + directoryOffset + index * 8;
  *rva = LoadU32(d);
  *size = LoadU32(d + 4);
  // An RVA of 0 marks an absent directory; because Parse clamped directoryCount, the read stays
  // inside the optional header.
  return *rva != 0;
}

int PeImage::SectionOf(uint32_t rva) const {
  for (size_t i = 0; i < sections.size(); ++i) {
    const PeSection& s = sections[i];
    // A section spans the larger of its virtual and raw sizes: at 0x1000 with sizes 0x200 and
    // 0x400 it holds RVAs 0x1000 to 0x13FF. The first match wins.
    uint32_t extent = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
    if (rva >= s.virtualAddress && rva - s.virtualAddress < extent) return int(i);
  }
  return -1;
}

bool PeImage::RangeAt(uint32_t rva, uint32_t size, ByteRange* out) const {
  int index = SectionOf(rva);
  if (index < 0) return false;
  const PeSection& s = sections[size_t(index)];
  uint64_t inSection = rva - s.virtualAddress;
  // The range must lie within both the section's raw data and the file; bytes only in the virtual
  // part beyond rawSize fail.
  if (!Fits(inSection, size, s.rawSize) || !Fits(uint64_t(s.rawPointer) + inSection, size, file.size)) return false;
  out->data = file.data + s.rawPointer + inSection;
  out->size = size;
  return true;
}

bool operator<(const PeResourceKey& a, const PeResourceKey& b) {
  if (a.named != b.named) return a.named;
  return a.named ? a.name < b.name : a.id < b.id;
}

void ReadPeResourceTree(const PeImage& image, std::vector<PeResourceItem>* out) {
  out->clear();
  uint32_t rva = 0, size = 0;
  if (!image.Directory(PeImage::kResourceDirectory, &rva, &size)) return;
  int index = image.SectionOf(rva);
  if (index < 0) return;
  const PeSection& s = image.sections[size_t(index)];
  uint32_t inSection = rva - s.virtualAddress;
  // An RVA past the section's raw data leaves nothing to read.
  if (inSection >= s.rawSize) return;
  ByteRange tree;
  // A zero-size RangeAt yields the tree's start pointer after checking that it lies in the section
  // and in the file.
  if (!image.RangeAt(rva, 0, &tree)) return;
  uint64_t available = image.file.size - (uint64_t(s.rawPointer) + inSection);
  // The directory's own size is not used: the tree runs to the end of the section's raw data,
  // clipped to the end of the file, and every offset in it is relative to its first byte.
  tree.size = size_t(std::min<uint64_t>(s.rawSize - inSection, available));
  TreeWalker(image, tree).Walk(out);
}

bool ReadPeRawData(ByteRange file, std::vector<NamedResource>* out) {
  out->clear();
  PeImage image;
  if (!image.Parse(file)) return false;
  std::vector<PeResourceItem> items;
  ReadPeResourceTree(image, &items);
  const PeResourceItem* previous = nullptr;
  for (const PeResourceItem& item : items) {
    // The walk puts all languages of one name next to each other, so comparing with the last kept
    // item keeps only the first language.
    bool sameName = previous && previous->type.id == item.type.id && previous->name.name == item.name.name &&
                    previous->name.named;
    if (item.type.named || item.type.id != kResourceTypeRawData || !item.name.named || sameName) continue;
    previous = &item;
    out->push_back({Utf16ToUtf8(UpperResourceName(item.name.name)), item.data, 0});
  }
  return true;
}

ByteRange FindPeVersionResource(ByteRange file) {
  PeImage image;
  if (!image.Parse(file)) return {};
  std::vector<PeResourceItem> items;
  ReadPeResourceTree(image, &items);
  for (const PeResourceItem& item : items) {
    // The first numbered version-type item wins, whatever its name or language.
    if (!item.type.named && item.type.id == kResourceTypeVersion) return item.data;
  }
  return {};
}

}  // namespace Platform
