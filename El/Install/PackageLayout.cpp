#include "El/Install/PackageLayout.h"

#include <cstdio>
#include <cstring>

#include "Platform/File.h"

namespace PackageLayout {
namespace {

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
}

uint32_t GetU32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

}  // namespace

bool ParseFileList(const void* data, size_t size, std::vector<FileEntry>* entries) {
  entries->clear();
  const auto* p = static_cast<const unsigned char*>(data);
  if (size < 4) return false;
  uint32_t count = GetU32(p);
  size_t at = 4;
  // Each entry takes at least six bytes: no count beyond that is believed.
  if (count > (size - at) / 6) return false;
  entries->reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const void* end = memchr(p + at, 0, size - at);
    if (!end) return false;
    size_t length = size_t(static_cast<const unsigned char*>(end) - (p + at));
    if (size - at - length - 1 < 5) return false;
    FileEntry e;
    e.name.assign(reinterpret_cast<const char*>(p + at), length);
    at += length + 1;
    e.size = GetU32(p + at);
    e.volume = p[at + 4];
    at += 5;
    entries->push_back(std::move(e));
  }
  return at == size;
}

std::string FileListBytes(const std::vector<FileEntry>& entries) {
  std::string out;
  PutU32(out, uint32_t(entries.size()));
  for (const FileEntry& e : entries) {
    out += e.name;
    out.push_back('\0');
    PutU32(out, e.size);
    out.push_back(char(e.volume));
  }
  return out;
}

std::vector<AppendedVolume> ReadVolumeTable(const char* path) {
  std::vector<AppendedVolume> table;
  const Platform::FileFunctions& files = Platform::Files();
  Platform::FileHandle h = files.OpenRead(path);
  if (!Platform::IsValid(h)) return table;
  Platform::FileInfo info;
  unsigned char word[4];
  if (files.Stat(h, &info) && info.size >= 4 && files.ReadAt(h, word, 4, info.size - 4) == 4) {
    uint64_t length = GetU32(word);
    if (length >= kTrailerMagicSize + 4 && (length - kTrailerMagicSize - 4) % 4 == 0 && length <= info.size - 4) {
      std::vector<unsigned char> trailer(size_t(length), 0);
      uint64_t magicAt = info.size - 4 - length;
      if (files.ReadAt(h, trailer.data(), trailer.size(), magicAt) == int64_t(length) &&
          memcmp(trailer.data(), "BANK", kTrailerMagicSize) == 0 &&
          GetU32(&trailer[kTrailerMagicSize]) == (length - kTrailerMagicSize - 4) / 4) {
        uint32_t count = GetU32(&trailer[kTrailerMagicSize]);
        table.resize(count);
        // Volume k ends where the magic begins; each earlier one ends where the next starts.
        uint64_t end = magicAt;
        for (uint32_t i = count; i-- > 0;) {
          uint32_t size = GetU32(&trailer[kTrailerMagicSize + 4 + 4 * i]);
          if (size > end) {
            table.clear();
            break;
          }
          end -= size;
          table[i] = {end, size};
        }
      }
    }
  }
  files.Close(h);
  return table;
}

std::string VolumeTrailer(const std::vector<uint32_t>& sizes) {
  std::string out("BANK", kTrailerMagicSize);
  PutU32(out, uint32_t(sizes.size()));
  for (uint32_t size : sizes) PutU32(out, size);
  PutU32(out, uint32_t(out.size()));
  return out;
}

std::string VolumeFileName(int volume) {
  char name[32];
  snprintf(name, sizeof name, "setup%02d.bin", volume);
  return name;
}

std::string VolumeFolder(const std::string& packagePath) {
  size_t slash = packagePath.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? packagePath.substr(0, 1) : packagePath.substr(0, slash);
}

}  // namespace PackageLayout
