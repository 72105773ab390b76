// Rewrites the resource tree of a 64-bit PE file: every resource already
// there is kept (icons, manifest, dialogs, ...), the string-named raw-data
// resources and the version resource are replaced by the ones given. The
// new tree goes into a ".rsrc" section at the end of the image (the old
// section is reused when only relocations follow it, which move along).
#include <map>

#include "Platform/ResourcePe.h"
#include "Platform/ResourceVersion.h"
#include "Tools/PackageKit/ResourceOutput.h"
#include "Tools/PackageKit/ResourceWriter.h"

namespace PackageKit {

using Platform::ByteRange;
using Platform::PeImage;
using Platform::PeResourceKey;
using Platform::PeSection;

namespace {

// Each section-table entry takes 40 bytes; this sizes the room check, the table clearing and each
// header's offset in WritePeProgram.
constexpr uint32_t kSectionHeader = 40;
// The section flag that marks a section as initialized data; WritePeProgram adds the raw size of
// every section carrying it into the optional header's SizeOfInitializedData.
constexpr uint32_t kInitializedData = 0x40;
constexpr uint32_t kResourceSectionFlags = 0x40000040;  // initialized data, readable
// Language used for the version resource and the icon when the image has none of its own; it also
// goes into the Translation value beside code page 1200, matching the "040904b0" string-table key.
constexpr uint16_t kUsEnglish = 0x409;
constexpr uint16_t kResourceTypeIcon = 3;
constexpr uint16_t kResourceTypeGroupIcon = 14;

// Overwrites two bytes in place, low byte first; `out` must already reach `at + 1`, and bits above
// 16 are dropped.
void PutU16(std::vector<unsigned char>& out, size_t at, uint32_t v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}
// Overwrites four bytes in place, least significant first: 0x12345678 becomes 78 56 34 12.
void PutU32(std::vector<unsigned char>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void AppendU16(std::vector<unsigned char>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void AppendU32(std::vector<unsigned char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// One leaf of the tree: bytes from the image, from memory or from a file.
struct Leaf {
  // Where the bytes come from (memory range or file path) and how many; for a leaf taken from the
  // image this is the image's own data range.
  ResourceItem item;
  // Copied into the data entry's code-page field; stays 0 for new items and owned leaves.
  uint32_t codePage = 0;
  // When non-empty, Emit writes these bytes instead of `item.memory`, so the leaf can be moved
  // without a pointer into itself going stale.
  std::vector<unsigned char> owned;  // a built version resource
};

using LanguageMap = std::map<uint16_t, Leaf>;
using NameMap = std::map<PeResourceKey, LanguageMap>;
using TypeMap = std::map<PeResourceKey, NameMap>;

// --- version resource --------------------------------------------------

void AppendNode(std::vector<unsigned char>& out, const std::u16string& key, const std::vector<unsigned char>& value,
                uint16_t valueLength, bool text, const std::vector<std::vector<unsigned char>>& children) {
  // Writes one version-info block: total length, value length, type (1 for text), the
  // zero-terminated UTF-16 key, padding to 4, the value, then each child on a 4-byte boundary.
  // Alignment is counted from the start of `out`, so a block is built in a fresh vector and a
  // parent pads to 4 before inserting it.
  size_t start = out.size();
  // Total length placeholder, patched at the end once the children are in.
  AppendU16(out, 0);
  AppendU16(out, valueLength);
  AppendU16(out, text ? 1 : 0);
  for (char16_t c : key) AppendU16(out, c);
  AppendU16(out, 0);
  while (out.size() % 4) out.push_back(0);
  out.insert(out.end(), value.begin(), value.end());
  for (const auto& child : children) {
    while (out.size() % 4) out.push_back(0);
    out.insert(out.end(), child.begin(), child.end());
  }
  // The length covers the padding before children but not any after the block. Example: a
  // "FileVersion" text node for "1.02" is 6 header bytes + 24 key bytes = 30, padded to 32, plus
  // 10 value bytes = 42.
  PutU16(out, start, uint32_t(out.size() - start));
}

std::vector<unsigned char> Node(const std::u16string& key, const std::vector<unsigned char>& value,
                                uint16_t valueLength, bool text,
                                const std::vector<std::vector<unsigned char>>& children = {}) {
  std::vector<unsigned char> out;
  AppendNode(out, key, value, valueLength, text, children);
  return out;
}

// For text values the value length counts UTF-16 units including the terminator ("1.02" gives 5),
// whereas binary nodes pass a byte count.
std::vector<unsigned char> TextNode(const std::u16string& key, const std::u16string& text) {
  std::vector<unsigned char> value;
  for (char16_t c : text) AppendU16(value, c);
  AppendU16(value, 0);
  return Node(key, value, uint16_t(text.size() + 1), true);
}

// "1.02" gives 1, 2, 0, 0: the numbers of the text in the fixed info.
void VersionNumbers(const std::string& text, uint32_t* ms, uint32_t* ls) {
  // Parsing "1.02": '1' fills part 0, '.' moves to part 1, '0' and '2' make it 2, so ms =
  // 0x00010002 and ls = 0. Text after a fourth number, or any other character, ends the parse
  // ("1.2 beta" stops at the space).
  uint32_t parts[4] = {0, 0, 0, 0};
  size_t part = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // No overflow check; each part is masked to its low 16 bits when packed.
      parts[part] = parts[part] * 10 + uint32_t(c - '0');
    } else if ((c == '.' || c == ',') && part < 3) {
      ++part;
    } else {
      break;
    }
  }
  *ms = (parts[0] & 0xFFFF) << 16 | (parts[1] & 0xFFFF);
  *ls = (parts[2] & 0xFFFF) << 16 | (parts[3] & 0xFFFF);
}

std::vector<unsigned char> BuildVersionResource(const std::string& version) {
  std::u16string text;
  Platform::Utf8ToUtf16(version, &text);
  uint32_t ms, ls;
  VersionNumbers(version, &ms, &ls);
  std::vector<unsigned char> fixed;
  // The 13 words of the fixed file info: signature, structure version, file version (ms, ls),
  // product version (the same numbers), flags mask, flags, OS 0x40004, file type 1 (application),
  // subtype and date left 0. That is 52 bytes.
  for (uint32_t v : {0xFEEF04BDu, 0x00010000u, ms, ls, ms, ls, 0x3Fu, 0u, 0x40004u, 1u, 0u, 0u, 0u})
    AppendU32(fixed, v);
  std::vector<unsigned char> translation;
  AppendU16(translation, kUsEnglish);
  AppendU16(translation, 1200);
  // One string table whose FileVersion and ProductVersion both carry the whole version text
  // unchanged, not just its numbers.
  auto strings = Node(u"040904b0", {}, 0, true, {TextNode(u"FileVersion", text), TextNode(u"ProductVersion", text)});
  auto stringInfo = Node(u"StringFileInfo", {}, 0, true, {strings});
  auto varInfo = Node(u"VarFileInfo", {}, 0, true, {Node(u"Translation", translation, 4, false)});
  // The root's value is the 52-byte fixed info; its value length is given in bytes.
  return Node(u"VS_VERSION_INFO", fixed, uint16_t(fixed.size()), false, {stringInfo, varInfo});
}

// --- the tree ----------------------------------------------------------

PeResourceKey NameKey(const std::string& name) {
  // Named key; the UTF-8 name is stored as UTF-16.
  PeResourceKey key;
  key.named = true;
  Platform::Utf8ToUtf16(name, &key.name);
  return key;
}

PeResourceKey IdKey(uint16_t id) {
  PeResourceKey key;
  key.id = id;
  return key;
}

// The memory pointer stays null on purpose: Emit checks `owned` first, so only the size from
// `item` is used for such a leaf.
Leaf OwnedLeaf(std::vector<unsigned char> bytes) {
  Leaf leaf;
  leaf.owned = std::move(bytes);
  leaf.item.memory = {nullptr, leaf.owned.size()};
  leaf.item.size = leaf.owned.size();
  return leaf;
}

TypeMap BuildTree(const PeImage& image, const std::vector<ResourceItem>& items, const std::string* version,
                  const IconResource* icon) {
  // Every resource already in the image, as a flat list of type, name, language, data and code
  // page.
  std::vector<Platform::PeResourceItem> existing;
  Platform::ReadPeResourceTree(image, &existing);
  TypeMap tree;
  // Used when the image has no version or group-icon resource: name 1, US English.
  uint16_t versionLanguage = kUsEnglish, iconLanguage = kUsEnglish;
  PeResourceKey versionName = IdKey(1), groupName = IdKey(1);
  bool hadVersion = false, hadIcon = false;
  for (const Platform::PeResourceItem& r : existing) {
    // Only raw-data resources with string names are dropped; numbered raw-data resources are kept.
    bool rawData = !r.type.named && r.type.id == Platform::kResourceTypeRawData && r.name.named;
    bool versionItem = !r.type.named && r.type.id == Platform::kResourceTypeVersion;
    bool iconItem = !r.type.named && (r.type.id == kResourceTypeIcon || r.type.id == kResourceTypeGroupIcon);
    // The first version resource found gives the new one its name and language; that one and all
    // later version resources are still dropped at 207.
    if (versionItem && version && !hadVersion) {
      versionLanguage = r.language;
      versionName = r.name;
      hadVersion = true;
    }
    // The new icon takes the place of the first one, under its name, so
    // that the program's own references to it still hold.
    if (iconItem && icon && r.type.id == kResourceTypeGroupIcon && !hadIcon) {
      iconLanguage = r.language;
      groupName = r.name;
      hadIcon = true;
    }
    // Dropped: every named raw-data resource, every version resource when a version is given,
    // every icon and group icon when an icon is given. All else is copied as it stands.
    if (rawData || (versionItem && version) || (iconItem && icon)) continue;
    Leaf leaf;
    leaf.item.memory = r.data;
    leaf.item.size = r.data.size;
    leaf.codePage = r.codePage;
    // `emplace` keeps the first leaf when a type, name and language repeat.
    tree[r.type][r.name].emplace(r.language, std::move(leaf));
  }
  for (const ResourceItem& item : items) {
    Leaf leaf;
    leaf.item = item;
    // Assignment, so a later item with the same name and language replaces an earlier one.
    tree[IdKey(Platform::kResourceTypeRawData)][NameKey(item.name)][item.language] = std::move(leaf);
  }
  if (version)
    tree[IdKey(Platform::kResourceTypeVersion)][versionName][versionLanguage] =
        OwnedLeaf(BuildVersionResource(*version));
  if (icon) {
    // The icon images get ids 1, 2, ... in their given order, all under the language of the group
    // they replace.
    for (size_t i = 0; i < icon->images.size(); ++i)
      tree[IdKey(kResourceTypeIcon)][IdKey(uint16_t(i + 1))][iconLanguage] =
          OwnedLeaf({icon->images[i].begin(), icon->images[i].end()});
    tree[IdKey(kResourceTypeGroupIcon)][groupName][iconLanguage] = OwnedLeaf({icon->group.begin(), icon->group.end()});
  }
  return tree;
}

// Lays the tree out as one section: directories, data entries, names, then
// the data, each item on an 8-byte boundary.
class TreeLayout {
 public:
  // Holds a reference to the tree, which must outlive the layout; `sectionAddress` is the RVA that
  // data entries add to each data offset.
  TreeLayout(const TypeMap& tree, uint32_t sectionAddress) : _tree(tree), _address(sectionAddress) {}

  // Fills `output` with the section's bytes; returns its size.
  uint64_t Emit(ResourceOutput& output) {
    // Sizing pass. Each directory is a 16-byte header plus 8 per entry; names take a 2-byte length
    // plus 2 per UTF-16 unit. Example: one type, one name, two languages gives 24 + 24 + 32 = 80
    // bytes of directories and 2 data entries.
    uint64_t directories = 16 + 8 * _tree.size(), leaves = 0, names = 0;
    for (const auto& [type, nameMap] : _tree) {
      directories += 16 + 8 * nameMap.size();
      names += type.named ? 2 + 2 * type.name.size() : 0;
      for (const auto& [name, languages] : nameMap) {
        directories += 16 + 8 * languages.size();
        names += name.named ? 2 + 2 * name.name.size() : 0;
        leaves += languages.size();
      }
    }
    // In the example, data entries start at 80 and take 32 bytes, so names start at 112.
    uint64_t entriesAt = directories, namesAt = entriesAt + 16 * leaves;
    uint64_t dataAt = AlignUp(namesAt + names, 8);
    // Zero-filled so directory characteristics, time stamps and versions stay 0 and both entry
    // counts start at 0 for Entry to increment.
    std::vector<unsigned char> head(size_t(dataAt), 0);
    // The cursors are reset here, so each call lays the tree out anew.
    _nextDirectory = 0;
    _nextEntry = entriesAt;
    _nextName = namesAt;
    _nextData = dataAt;
    std::vector<const Leaf*> order;
    // Level by level, as resource compilers lay trees out.
    uint64_t root = Directory(_tree.size());
    std::vector<uint64_t> nameDirs;
    size_t i = 0;
    for (const auto& [type, nameMap] : _tree) {
      // Type directories follow the root in map order; the high bit in an entry's target marks a
      // subdirectory.
      uint64_t dir = Directory(nameMap.size());
      Entry(head, root, i++, type, dir | 0x80000000u);
      nameDirs.push_back(dir);
    }
    // Same map order as the loop above, so `nameDirs[t]` is the directory made for the t-th type.
    size_t t = 0;
    std::vector<std::pair<uint64_t, const LanguageMap*>> languageDirs;
    for (const auto& [type, nameMap] : _tree) {
      size_t n = 0;
      for (const auto& [name, languages] : nameMap) {
        uint64_t dir = Directory(languages.size());
        Entry(head, nameDirs[t], n++, name, dir | 0x80000000u);
        languageDirs.push_back({dir, &languages});
      }
      ++t;
    }
    // Third level: each language entry points to a 16-byte data entry (no high bit), holding the
    // data's RVA, size and code page; the fourth word stays 0.
    for (const auto& [dir, languages] : languageDirs) {
      size_t l = 0;
      for (const auto& [language, leaf] : *languages) {
        uint64_t entry = _nextEntry;
        _nextEntry += 16;
        Entry(head, dir, l++, IdKey(language), entry);
        PutU32(head, size_t(entry), uint32_t(_address + _nextData));
        PutU32(head, size_t(entry + 4), uint32_t(leaf.item.size));
        PutU32(head, size_t(entry + 8), leaf.codePage);
        // Must match the padding written at 300, or the recorded RVAs would no longer point at the
        // data.
        _nextData = AlignUp(_nextData + leaf.item.size, 8);
        // Leaves are written below in exactly this order, so each lands at the offset its data
        // entry names.
        order.push_back(&leaf);
      }
    }
    // The size is counted from `start`, so `output` may already hold bytes.
    uint64_t start = output.Size();
    output.Bytes(std::move(head));
    for (const Leaf* leaf : order) {
      // An owned copy wins over a file path, and a path over the memory range.
      if (!leaf->owned.empty()) {
        output.Range({leaf->owned.data(), leaf->owned.size()});
      } else if (!leaf->item.path.empty()) {
        output.File(leaf->item.path, leaf->item.size);
      } else {
        output.Range(leaf->item.memory);
      }
      output.Zeros(AlignUp(leaf->item.size, 8) - leaf->item.size);
    }
    return output.Size() - start;
  }

 private:
  // Bump allocator for directories; the sizes it hands out match the sizing pass, so every
  // directory fits inside `head`.
  uint64_t Directory(size_t count) {
    uint64_t at = _nextDirectory;
    _nextDirectory += 16 + 8 * count;
    return at;
  }

  // Writes the 8-byte entry `index` of directory `dir`. A named key stores its name's offset with
  // the high bit set and raises the named count at dir+12; an id key raises the id count at
  // dir+14.
  void Entry(std::vector<unsigned char>& head, uint64_t dir, size_t index, const PeResourceKey& key, uint64_t target) {
    size_t at = size_t(dir + 16 + 8 * index);
    if (key.named) {
      PutU32(head, at, uint32_t(_nextName) | 0x80000000u);
      // Length in UTF-16 units; the name is not zero-terminated.
      PutU16(head, size_t(_nextName), uint32_t(key.name.size()));
      for (size_t c = 0; c < key.name.size(); ++c) PutU16(head, size_t(_nextName + 2 + 2 * c), key.name[c]);
      _nextName += 2 + 2 * key.name.size();
      PutU16(head, size_t(dir + 12), LoadCount(head, dir + 12) + 1);
    } else {
      PutU32(head, at, key.id);
      PutU16(head, size_t(dir + 14), LoadCount(head, dir + 14) + 1);
    }
    PutU32(head, at + 4, uint32_t(target));
  }

  static uint32_t LoadCount(const std::vector<unsigned char>& head, uint64_t at) {
    return Platform::LoadU16(head.data() + at);
  }

  const TypeMap& _tree;
  uint32_t _address;
  uint64_t _nextDirectory = 0, _nextEntry = 0, _nextName = 0, _nextData = 0;
};

// --- the image ---------------------------------------------------------

uint64_t SymbolTableEnd(const PeImage& image) {
  // 0 means no symbol table, and WritePeProgram then leaves the pointer alone.
  if (!image.symbolTablePointer) return 0;
  // COFF symbols take 18 bytes each and the string table follows; its first 4 bytes hold its total
  // size. Example: pointer 0x1000 and 10 symbols put the strings at 0x10B4.
  uint64_t strings = uint64_t(image.symbolTablePointer) + 18ull * image.symbolCount;
  // When the size word lies outside the file, 0 is used and the end is the start of the strings.
  uint64_t size = Platform::Fits(strings, 4, image.file.size) ? Platform::LoadU32(image.file.data + strings) : 0;
  return strings + size;
}

uint64_t SectionsEnd(const PeImage& image) {
  // Sections without raw data are skipped; the result is never less than the headers.
  uint64_t end = image.sizeOfHeaders;
  for (const PeSection& s : image.sections)
    if (s.rawSize) end = std::max<uint64_t>(end, uint64_t(s.rawPointer) + s.rawSize);
  return end;
}

// The section that holds only the resource tree, or -1.
int ResourceSection(const PeImage& image) {
  // The resource section counts only when the directory starts exactly at a section's start;
  // otherwise the new section is added and the old data stays in place.
  uint32_t rva, size;
  if (!image.Directory(PeImage::kResourceDirectory, &rva, &size)) return -1;
  int index = image.SectionOf(rva);
  return index >= 0 && image.sections[size_t(index)].virtualAddress == rva ? index : -1;
}

// Matched by start address only.
bool IsRelocSection(const PeImage& image, const PeSection& s) {
  uint32_t rva, size;
  return image.Directory(PeImage::kRelocDirectory, &rva, &size) && rva == s.virtualAddress;
}

// Names are cut to 8 bytes; the relocation and line-number fields at 24 to 35 stay zero.
std::vector<unsigned char> SectionHeader(const PeSection& s) {
  std::vector<unsigned char> h(kSectionHeader, 0);
  for (size_t i = 0; i < s.name.size() && i < 8; ++i) h[i] = uint8_t(s.name[i]);
  PutU32(h, 8, s.virtualSize);
  PutU32(h, 12, s.virtualAddress);
  PutU32(h, 16, s.rawSize);
  PutU32(h, 20, s.rawPointer);
  PutU32(h, 36, s.characteristics);
  return h;
}

}  // namespace

bool CheckPeProgram(ByteRange file, std::string* error) {
  PeImage image;
  if (!image.Parse(file)) {
    *error = "not a Windows (PE) program";
    return false;
  }
  if (!image.pe32plus) {
    *error = "a 32-bit Windows program; resources are written into 64-bit programs only";
    return false;
  }
  uint32_t rva, size;
  // Refused outright, since rewriting the sections would leave the signature not matching the
  // file.
  if (image.Directory(PeImage::kSecurityDirectory, &rva, &size)) {
    *error = "the program is signed (Authenticode): add the resources first and sign last";
    return false;
  }
  // A zero alignment would make the AlignUp calls below meaningless.
  if (image.fileAlignment == 0 || image.sectionAlignment == 0) {
    *error = "damaged PE headers";
    return false;
  }
  // The program must end exactly at the later of its last section and its symbol table: shorter
  // means damaged, longer means something appended.
  uint64_t end = std::max(SectionsEnd(image), SymbolTableEnd(image));
  if (end > file.size) {
    *error = "the file is cut short";
    return false;
  }
  if (file.size > end) {
    *error = "data follows the last section (appended volumes?); resources must be added before volumes are appended";
    return false;
  }
  return true;
}

bool WritePeProgram(ByteRange file, const std::vector<ResourceItem>& items, const std::string* version,
                    const std::string& program, const std::string& outputPath, std::string* error,
                    ResourceOutput* tail, const IconResource* icon) {
  PeImage image;
  // CheckPeProgram parses again on its own; this parse is the one used below.
  if (!image.Parse(file) || !CheckPeProgram(file, error)) return false;
  TypeMap tree = BuildTree(image, items, version, icon);

  // Keep the sections before the resource section; move relocations behind it.
  std::vector<PeSection> kept = image.sections, moved;
  int resource = ResourceSection(image);
  // Reuse only when every section after the resource section is a relocation section. When the
  // resource section is last, the loop body never runs and reuse stays true; with -1, `reuse` is
  // false before the first test.
  bool reuse = resource >= 0;
  for (size_t i = size_t(resource + 1); reuse && i < image.sections.size(); ++i)
    reuse = IsRelocSection(image, image.sections[i]);
  if (reuse) {
    // The old resource section falls out of `kept` and is replaced by the new one; without reuse
    // all sections stay and the new one goes after them.
    moved.assign(image.sections.begin() + resource + 1, image.sections.end());
    kept.resize(size_t(resource));
  }
  size_t sectionCount = kept.size() + 1 + moved.size();
  // The new table must end before the first section's raw data and within the headers. Example:
  // table at 0x188 with 5 sections ends at 0x250, so it needs firstRaw of at least 0x250.
  uint64_t firstRaw = image.sizeOfHeaders;
  for (const PeSection& s : image.sections)
    if (s.rawSize) firstRaw = std::min<uint64_t>(firstRaw, s.rawPointer);
  if (image.sectionTableOffset + kSectionHeader * sectionCount > firstRaw) {
    *error = "no room for another section header in the program";
    return false;
  }
  // `keptEnd` is where the new raw data starts; `nextAddress` is the first free RVA, from the
  // larger of each kept section's virtual and raw size.
  uint64_t keptEnd = image.sizeOfHeaders, nextAddress = 0;
  for (const PeSection& s : kept) {
    if (s.rawSize) keptEnd = std::max<uint64_t>(keptEnd, uint64_t(s.rawPointer) + s.rawSize);
    nextAddress = std::max<uint64_t>(nextAddress, uint64_t(s.virtualAddress) + std::max(s.virtualSize, s.rawSize));
  }
  keptEnd = AlignUp(keptEnd, image.fileAlignment);
  nextAddress = AlignUp(nextAddress, image.sectionAlignment);

  std::vector<unsigned char> head(file.data, file.data + keptEnd);  // headers and kept sections
  ResourceOutput body;
  PeSection rsrc;
  rsrc.name = ".rsrc";
  rsrc.characteristics = kResourceSectionFlags;
  // With reuse, this lands where the old resource section's data began, once no later kept section
  // extends past it.
  rsrc.virtualAddress = uint32_t(nextAddress);
  rsrc.rawPointer = uint32_t(keptEnd);
  // Emitted first, because the size is only known afterwards; the limits keep the header fields
  // within 32 bits.
  uint64_t treeSize = TreeLayout(tree, rsrc.virtualAddress).Emit(body);
  if (treeSize > 0x7FFFFFFFu || keptEnd + treeSize > 0xFFFFFFFFu) {
    *error = "the resources are too large for one program";
    return false;
  }
  // The virtual size is exact; the raw size and the body are padded to the file alignment alike.
  rsrc.virtualSize = uint32_t(treeSize);
  rsrc.rawSize = uint32_t(AlignUp(treeSize, image.fileAlignment));
  body.AlignTo(image.fileAlignment);
  std::vector<PeSection> sections = kept;
  sections.push_back(rsrc);
  // Moved sections follow the new one both in the file and in memory, each at the next aligned
  // address.
  uint64_t raw = keptEnd + rsrc.rawSize, address = AlignUp(nextAddress + treeSize, image.sectionAlignment);
  std::vector<std::pair<uint32_t, uint32_t>> relocations;  // old, new address
  for (PeSection s : moved) {
    // The section's bytes are copied unchanged; only its header and the relocation directory entry
    // change.
    body.Range({file.data + s.rawPointer, s.rawSize});
    relocations.push_back({s.virtualAddress, uint32_t(address)});
    s.rawPointer = uint32_t(raw);
    s.virtualAddress = uint32_t(address);
    raw += s.rawSize;
    address = AlignUp(address + std::max(s.virtualSize, s.rawSize), image.sectionAlignment);
    sections.push_back(s);
  }
  // The symbol table goes after the last moved section, and the COFF header is pointed at its new
  // place.
  uint64_t symbols = SymbolTableEnd(image);
  uint32_t symbolPointer = 0;
  if (symbols) {
    symbolPointer = uint32_t(raw);
    body.Range({file.data + image.symbolTablePointer, size_t(symbols - image.symbolTablePointer)});
  }

  // Headers: section table, counts, sizes, directories.
  PutU16(head, image.coffOffset + 2, uint32_t(sections.size()));
  // COFF header: the section count at +2 and the symbol-table pointer at +8.
  if (symbols) PutU32(head, image.coffOffset + 8, symbolPointer);
  uint64_t tableEnd = image.sectionTableOffset + kSectionHeader * sections.size();
  uint64_t oldTableEnd = image.sectionTableOffset + kSectionHeader * image.sections.size();
  // Clears whichever of the old and new tables is longer, so no stale entry is left behind.
  std::fill(head.begin() + long(image.sectionTableOffset), head.begin() + long(std::max(tableEnd, oldTableEnd)), 0);
  uint32_t initialized = 0;
  for (size_t i = 0; i < sections.size(); ++i) {
    std::vector<unsigned char> h = SectionHeader(sections[i]);
    std::copy(h.begin(), h.end(), head.begin() + long(image.sectionTableOffset + kSectionHeader * i));
    if (sections[i].characteristics & kInitializedData) initialized += sections[i].rawSize;
  }
  // Optional header: SizeOfInitializedData at +8, SizeOfImage at +56 (the aligned end of the last
  // section), CheckSum at +64.
  PutU32(head, image.optionalOffset + 8, initialized);
  PutU32(head, image.optionalOffset + 56, uint32_t(address));  // size of image
  PutU32(head, image.directoryOffset + 8 * PeImage::kResourceDirectory, rsrc.virtualAddress);
  PutU32(head, image.directoryOffset + 8 * PeImage::kResourceDirectory + 4, rsrc.virtualSize);
  // Compared against the parsed original, so the relocation directory follows the moved section
  // that began where it pointed.
  for (const auto& [from, to] : relocations) {
    uint32_t rva, size;
    if (image.Directory(PeImage::kRelocDirectory, &rva, &size) && rva == from)
      PutU32(head, image.directoryOffset + 8 * PeImage::kRelocDirectory, to);
  }
  PutU32(head, image.optionalOffset + 64, 0);  // checksum: the loader checks it for drivers only
  // Headers and kept sections first, then the new tree, the moved sections and the symbols; `tail`
  // comes last, matching the rule that volumes are appended only after resources.
  ResourceOutput output;
  output.Bytes(std::move(head));
  output.Append(std::move(body));
  if (tail) output.Append(std::move(*tail));
  return output.Write(outputPath, program, error);
}

}  // namespace PackageKit
