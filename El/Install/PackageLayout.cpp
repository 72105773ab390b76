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

// Where the certificate table of a signed Windows program starts, when it
// is the last thing in the file (signing appends it behind everything,
// appended volumes too); 0 for any other file.
uint64_t CertificateTableStart(const Platform::FileFunctions& files, Platform::FileHandle h, uint64_t size) {
  unsigned char dos[64], pe[24], optional[2];
  if (size < sizeof dos || files.ReadAt(h, dos, sizeof dos, 0) != int64_t(sizeof dos) || dos[0] != 'M' ||
      dos[1] != 'Z')
    return 0;
  const uint64_t peAt = GetU32(dos + 0x3C);
  if (files.ReadAt(h, pe, sizeof pe, peAt) != int64_t(sizeof pe) || memcmp(pe, "PE\0\0", 4) != 0 ||
      files.ReadAt(h, optional, 2, peAt + 24) != 2)
    return 0;
  const uint32_t magic = optional[0] | optional[1] << 8u;
  if (magic != 0x10B && magic != 0x20B) return 0;
  // The count of data directories, then the directories; the fifth is
  // the certificate table, whose "address" is a file offset.
  const uint64_t countAt = peAt + 24 + (magic == 0x20B ? 108 : 92);
  unsigned char count[4], directory[8];
  if (files.ReadAt(h, count, 4, countAt) != 4 || GetU32(count) < 5 ||
      files.ReadAt(h, directory, 8, countAt + 4 + 8 * 4) != 8)
    return 0;
  const uint64_t start = GetU32(directory), length = GetU32(directory + 4);
  return start && length && start + length == size ? start : 0;
}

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

namespace {

// The table of a trailer that ends at `end`; empty when there is none.
std::vector<AppendedVolume> TableEndingAt(const Platform::FileFunctions& files, Platform::FileHandle h, uint64_t end) {
  std::vector<AppendedVolume> table;
  unsigned char word[4];
  if (end < 4 || files.ReadAt(h, word, 4, end - 4) != 4) return table;
  uint64_t length = GetU32(word);
  if (length < kTrailerMagicSize + 4 || (length - kTrailerMagicSize - 4) % 4 != 0 || length > end - 4) return table;
  std::vector<unsigned char> trailer(size_t(length), 0);
  uint64_t magicAt = end - 4 - length;
  if (files.ReadAt(h, trailer.data(), trailer.size(), magicAt) != int64_t(length) ||
      memcmp(trailer.data(), "BANK", kTrailerMagicSize) != 0 ||
      GetU32(&trailer[kTrailerMagicSize]) != (length - kTrailerMagicSize - 4) / 4)
    return table;
  uint32_t count = GetU32(&trailer[kTrailerMagicSize]);
  table.resize(count);
  // Volume k ends where the magic begins; each earlier one ends where the next starts.
  uint64_t volumeEnd = magicAt;
  for (uint32_t i = count; i-- > 0;) {
    uint32_t size = GetU32(&trailer[kTrailerMagicSize + 4 + 4 * i]);
    if (size > volumeEnd) return {};
    volumeEnd -= size;
    table[i] = {volumeEnd, size};
  }
  return table;
}

}  // namespace

std::vector<AppendedVolume> ReadVolumeTable(const char* path) {
  std::vector<AppendedVolume> table;
  const Platform::FileFunctions& files = Platform::Files();
  Platform::FileHandle h = files.OpenRead(path);
  if (!Platform::IsValid(h)) return table;
  Platform::FileInfo info;
  if (files.Stat(h, &info)) {
    table = TableEndingAt(files, h, info.size);
    // A signed program: the trailer ends before the certificate table,
    // which starts on an 8-byte boundary behind up to 7 zero bytes.
    const uint64_t certificates = table.empty() ? CertificateTableStart(files, h, info.size) : 0;
    unsigned char padding[8] = {};
    const int64_t got = certificates >= 8 ? files.ReadAt(h, padding, 8, certificates - 8) : 0;
    for (int zeros = 0; certificates && got == 8 && table.empty() && zeros < 8; ++zeros) {
      if (zeros && padding[8 - zeros] != 0) break;
      table = TableEndingAt(files, h, certificates - uint64_t(zeros));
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

std::string ProductInfoText(const ProductInfo& info) {
  std::string text;
  if (!info.version.empty()) text += "version=" + info.version + "\r\n";
  if (!info.publisher.empty()) text += "publisher=" + info.publisher + "\r\n";
  return text;
}

namespace {

// Each line without its CR LF (a lone LF also ends one), empty ones left out.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

ProductInfo ParseProductInfo(const std::string& text) {
  ProductInfo info;
  for (const std::string& line : Lines(text)) {
    if (line.compare(0, 8, "version=") == 0) info.version = line.substr(8);
    if (line.compare(0, 10, "publisher=") == 0) info.publisher = line.substr(10);
  }
  return info;
}

std::string FolderListText(const std::vector<std::string>& folders) {
  std::string text;
  for (const std::string& folder : folders) text += folder + "\r\n";
  return text;
}

std::vector<std::string> ParseFolderList(const std::string& text) { return Lines(text); }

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
