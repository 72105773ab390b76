// The check of installed files against CRC lists.
#include "Updrift/CrcList.h"

#include <cstring>
#include <unordered_map>

#include "El/Patch/PathNames.h"
#include "El/Patch/Version.h"
#include "Platform/File.h"

namespace {

// Present means readable and not empty: an empty file cannot be mapped.
bool IsPresent(const char* path) {
  Platform::FileHandle h = Platform::Files().OpenRead(path);
  if (!Platform::IsValid(h)) return false;
  Platform::FileInfo info;
  bool present = Platform::Files().Stat(h, &info) && !info.isFolder && info.size > 0;
  Platform::Files().Close(h);
  return present;
}

bool Listed(const AutoArray<uint32_t>& crcs, uint32_t crc) {
  for (int i = 0; i < crcs.Size(); ++i)
    if (crcs[i] == crc) return true;
  return false;
}

// The lines of one list by the lower-case name they give (the "+" of an
// optional file and any ".#" variant left on), so a check of a single file
// parses its own lines, not the whole list again for every file.
class LinesByName {
 public:
  const std::string& Of(const PayloadBytes& list, const char* name) {
    // The bytes, not their address: a payload freed may leave another at it.
    if (list.size != _list.size() || (list.size > 0 && memcmp(list.data, _list.data(), list.size) != 0)) Index(list);
    auto it = _lines.find(Platform::LowerAscii(name));
    return it == _lines.end() ? _none : it->second;
  }

 private:
  void Index(const PayloadBytes& list) {
    _list.assign(reinterpret_cast<const char*>(list.data), list.size);
    _lines.clear();
    // A parse stops at the first NUL; so does the index.
    const char* text = reinterpret_cast<const char*>(list.data);
    const size_t length = strnlen(text, list.size);
    for (size_t at = 0; at < length;) {
      const char* end = static_cast<const char*>(memchr(text + at, '\n', length - at));
      const size_t next = end ? size_t(end - text) + 1 : length;
      const std::string line(text + at, next - at);
      size_t blank = line.find(' ');
      if (blank != std::string::npos) {
        const size_t from = line[0] == '+' ? 1 : 0;
        std::string& lines = _lines[Platform::LowerAscii(line.substr(from, blank - from))];
        lines += line;
        if (lines.back() != '\n') lines += '\n';
      }
      at = next;
    }
  }

  std::string _list;
  std::unordered_map<std::string, std::string> _lines;
  const std::string _none;
};

}  // namespace

int VerifyCrcList(const PatchContext& context, bool currentVersion, const char* singleFile,
                  const std::vector<std::string>* distributions, bool retryAllowed) {
  ConsoleWindowProgress& window = *context.window;
  const int major = currentVersion ? context.currentMajor : context.patchMajor;
  const int minor = currentVersion ? context.currentMinor : context.patchMinor;
  PayloadBytes list;
  if (!FindPayloadResource(*context.payload, ("crc\\" + VersionText(major, minor) + "\\crc.crc").c_str(), &list)) {
    if (singleFile)
      window.AppendLog(15, singleFile, major, minor);
    else
      window.AppendLog(13, major, minor);
    return 1;
  }
  thread_local LinesByName index;
  const std::string text = singleFile ? index.Of(list, singleFile)
                                      : std::string(reinterpret_cast<const char*>(list.data), list.size);  // NUL-terminated
  int result = 1;
  const std::vector<CrcListEntry> entries = ParseCrcList(text.c_str(), context.destination, singleFile, distributions);
  for (size_t i = 0; i < entries.size(); ++i) {
    const CrcListEntry& e = entries[i];
    window.SetStatusMessage(18, e.name.Data());
    if (IsPresent(e.fullPath)) {
      uint32_t crc = e.crcs.Size() > 0 ? FileCrc32(e.fullPath) : 0;
      if (e.crcs.Size() > 0 && !Listed(e.crcs, crc)) {
        if (e.optional) {
          window.AppendLog(20, e.name.Data(), e.crcs[0], crc);
        } else {
          window.AppendLog(12, e.name.Data(), e.crcs[0], crc);
          int answer = AskAbortRetryIgnore(window.Dialogs(), retryAllowed, 12, e.name.Data(), e.crcs[0], crc);
          if (answer == 0 || answer == 1) {
            result = answer == 0 ? 0 : 2;
            break;
          }
        }
      }
    } else if (!e.optional) {
      window.AppendLog(10, e.name.Data());
      result = 0;
      break;
    }
    if (!window.IsOpen()) {
      // Files left unchecked are not a pass: closing the window must not
      // make a damaged game read as verified.
      if (i + 1 < entries.size()) result = 0;
      break;
    }
  }
  window.SetStatusText("%s", "");
  return result;
}
