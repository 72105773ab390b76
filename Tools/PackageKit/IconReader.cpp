// Icons for the installer: from an .ico file (an icon directory of 16-byte
// entries pointing at the images), or the first icon group of a Windows
// program (a directory of 14-byte entries naming RT_ICON resources).
#include <cstring>

#include "Platform/File.h"
#include "Platform/ResourcePe.h"
#include "Tools/PackageKit/ResourceWriter.h"

namespace PackageKit {
namespace {

constexpr uint16_t kResourceTypeIcon = 3;
constexpr uint16_t kResourceTypeGroupIcon = 14;
// A game program whose icon is taken may be large; nothing bigger is read.
constexpr size_t kMaxIconFile = size_t(512) << 20;

// These read little-endian values from the bytes; callers check the range first.
uint32_t U16(const std::string& s, size_t at) { return uint8_t(s[at]) | uint32_t(uint8_t(s[at + 1])) << 8; }
uint32_t U32(const std::string& s, size_t at) { return U16(s, at) | U16(s, at + 2) << 16; }
void Put16(std::string& out, uint32_t v) {
  out.push_back(char(v));
  out.push_back(char(v >> 8));
}

// Reads at most kMaxIconFile bytes. On failure, the file size is checked to tell an oversized file
// from an unreadable one.
bool ReadSmallFile(const std::string& path, std::string* bytes, std::string* error) {
  if (Platform::ReadWholeFile(path.c_str(), bytes, kMaxIconFile)) return true;
  Platform::FileInfo info;
  const bool large = Platform::GetFileInfo(path.c_str(), &info) && info.size > kMaxIconFile;
  *error = path + (large ? ": too large for an icon" : ": cannot read: " + Platform::LastErrorText());
  return false;
}

// The group directory for images given by their 16-byte .ico entries (or
// 14-byte group entries), naming them 1, 2, ...
void AddGroupEntry(IconResource* icon, const std::string& entry12, uint32_t imageSize) {
  icon->group += entry12.substr(0, 8);  // width, height, colours, reserved, planes, bits
  for (int i = 0; i < 4; ++i) icon->group.push_back(char(imageSize >> (8 * i)));
  Put16(icon->group, uint32_t(icon->images.size()));
}

bool FromIcoFile(const std::string& path, const std::string& file, IconResource* icon, std::string* error) {
  // A valid .ico starts with reserved 0, type 1 and a nonzero count, and all its 16-byte entries
  // must fit in the file. Each entry holds the image size at +8 and the image offset at +12.
  const uint32_t count = file.size() >= 6 ? U16(file, 4) : 0;
  if (file.size() < 6 || U16(file, 0) != 0 || U16(file, 2) != 1 || count == 0 || file.size() < 6 + 16 * count) {
    *error = path + ": not an icon file (.ico) nor a Windows program";
    return false;
  }
  // The group directory begins with the same 6-byte header: reserved 0, type 1, then the count.
  icon->group.assign("\0\0\1\0", 4);
  Put16(icon->group, count);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = 6 + 16 * i;
    const uint64_t size = U32(file, entry + 8), offset = U32(file, entry + 12);
    // Size and offset are widened to 64 bits so their sum cannot wrap. For example, offset
    // 0xFFFFFFF0 with size 0x20 is refused instead of wrapping to 0x10.
    if (size == 0 || offset + size > file.size()) {
      *error = path + ": icon image " + std::to_string(i + 1) + " lies outside the file";
      return false;
    }
    icon->images.push_back(file.substr(size_t(offset), size_t(size)));
    AddGroupEntry(icon, file.substr(entry, 8), uint32_t(size));
  }
  return true;
}

bool FromProgram(const std::string& path, const std::string& file, IconResource* icon, std::string* error) {
  Platform::PeImage image;
  // A file that does not parse as a PE image returns false without a message, so ReadIcon falls
  // back to the .ico reader.
  if (!image.Parse({reinterpret_cast<const unsigned char*>(file.data()), file.size()})) return false;
  std::vector<Platform::PeResourceItem> items;
  Platform::ReadPeResourceTree(image, &items);
  const Platform::PeResourceItem* group = nullptr;
  for (const Platform::PeResourceItem& r : items)
    if (!group && !r.type.named && r.type.id == kResourceTypeGroupIcon) group = &r;
  if (!group) {
    *error = path + ": the program has no icon";
    return false;
  }
  const std::string dir(reinterpret_cast<const char*>(group->data.data), group->data.size);
  const uint32_t count = dir.size() >= 6 ? U16(dir, 4) : 0;
  if (count == 0 || dir.size() < 6 + 14 * count) {
    *error = path + ": its icon directory is damaged";
    return false;
  }
  icon->group.assign("\0\0\1\0", 4);
  Put16(icon->group, count);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = 6 + 14 * i;
    // Each 14-byte group entry names its image by the 2-byte id at offset 12, which is looked up
    // among the numeric RT_ICON resources.
    const uint16_t id = uint16_t(U16(dir, entry + 12));
    const Platform::PeResourceItem* found = nullptr;
    for (const Platform::PeResourceItem& r : items)
      if (!found && !r.type.named && r.type.id == kResourceTypeIcon && !r.name.named && r.name.id == id) found = &r;
    if (!found || found->data.size == 0) {
      *error = path + ": its icon names an image it does not have";
      return false;
    }
    icon->images.emplace_back(reinterpret_cast<const char*>(found->data.data), found->data.size);
    AddGroupEntry(icon, dir.substr(entry, 8), uint32_t(found->data.size));
  }
  return true;
}

}  // namespace

bool ReadIcon(const std::string& path, IconResource* icon, std::string* error) {
  *icon = IconResource();
  std::string file;
  if (!ReadSmallFile(path, &file, error)) return false;
  std::string why;
  // A file starting with "MZ" is tried as a program first. `why` stays empty if the file did not
  // parse as one, so only a program with no usable icon is reported as an error.
  if (file.compare(0, 2, "MZ") == 0 && FromProgram(path, file, icon, &why)) return true;
  if (!why.empty()) {
    *error = why;
    return false;
  }
  return FromIcoFile(path, file, icon, error);
}

}  // namespace PackageKit
