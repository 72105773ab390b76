/*
 * Splits a log's text at LF and takes the first line as the display name. Each later line shaped
 * like a record is kept, with its kind upper-cased by ASCII arithmetic.
 */
#include "El/Install/UninstallLogReader.h"

#include "Platform/File.h"

UninstallLog ParseUninstallLog(const std::string& text) {
  UninstallLog log;
  // The byte-order mark is skipped only at the very start; a trailing LF ends the loop without
  // adding an empty line.
  size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  bool first = true;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (first) {
      log.displayName = line;
      first = false;
    } else if (line.size() >= 3 && line[1] == ':') {
      char kind = line[0];
      if (kind >= 'a' && kind <= 'z') kind = char(kind - 32);
      log.records.push_back({kind, line.substr(2)});
    }
  }
  return log;
}

bool ReadUninstallLog(const std::string& path, UninstallLog* log) {
  std::string text;
  if (!Platform::ReadWholeFile(path.c_str(), &text)) return false;
  *log = ParseUninstallLog(text);
  log->path = path;
  return true;
}
