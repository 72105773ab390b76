// The layout of an installer package that the installer, the package
// builder and the toolkit share: the names of its resources, the package
// file list (which volume holds which file), the table of banks appended
// to the program (found through a trailer at the very end of the file) and
// the names of volume files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace PackageLayout {

constexpr const char* kScriptResource = "SETUP.DAT";
constexpr const char* kTextsResource = "SETUP.CSV";
constexpr const char* kFileListResource = "SETUP_FILE_LIST";
constexpr const char* kInstallerDataResource = "SETUP_3RD_PARTY_AND_DATA";
// What the list of installed programs shows of the product beside its name:
// "version=" and "publisher=" lines (CR LF ended, UTF-8); either may be
// missing, and so may the resource (a package built without them).
constexpr const char* kProductResource = "SETUP_PRODUCT";
// The game's empty folders, one name a line (CR LF ended, "\" separators,
// relative to the package root): a folder expanded from the file list
// makes those below it. A package without it has none.
constexpr const char* kFolderListResource = "SETUP_FOLDER_LIST";
// The CRC list inside the installer data bank.
constexpr const char* kCrcListName = "setup.crc";
// Beside it the SHA-256 of every game file: "name <64 hex digits>" lines.
constexpr const char* kHashListName = "setup.sha256";

// Volume numbers of the file list: 0 a resource named like the file,
// 1..127 a bank, 255 a loose file.
constexpr int kResourceVolume = 0;
constexpr int kMaxVolume = 127;
constexpr int kLooseVolume = 255;

struct FileEntry {
  std::string name;  // relative to the package root, "\" separators
  uint32_t size = 0;
  int volume = kLooseVolume;
};

// Parses "SETUP_FILE_LIST": u32 count, then per entry the zero-ended name,
// u32 size and one volume byte (little-endian). False when the bytes end
// early or hold more than the count.
bool ParseFileList(const void* data, size_t size, std::vector<FileEntry>* entries);
// The bytes of a file list.
std::string FileListBytes(const std::vector<FileEntry>& entries);

struct ProductInfo {
  std::string version, publisher;
};
std::string ProductInfoText(const ProductInfo& info);
// Unknown lines are skipped; a value is cut at the line's end.
ProductInfo ParseProductInfo(const std::string& text);

// The lines of a folder list; empty lines are dropped.
std::string FolderListText(const std::vector<std::string>& folders);
std::vector<std::string> ParseFolderList(const std::string& text);

// One bank appended to the program.
struct AppendedVolume {
  uint64_t start = 0;
  uint32_t size = 0;
};

// The magic that opens the trailer: "BANK" and a zero byte.
constexpr size_t kTrailerMagicSize = 5;
// Reads the trailer at the end of `path` (of a signed Windows program: in
// front of its certificate table); an empty table when the file has
// none (or cannot be read), or when the sizes do not fit in the file.
std::vector<AppendedVolume> ReadVolumeTable(const char* path);
// The trailer for banks of these sizes, appended behind them in order.
std::string VolumeTrailer(const std::vector<uint32_t>& sizes);

// "setup%02d.bin".
std::string VolumeFileName(int volume);
// The folder that holds the volume files of the package at `packagePath`:
// the package's own ("." for a bare name).
std::string VolumeFolder(const std::string& packagePath);

}  // namespace PackageLayout
