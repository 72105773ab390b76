/*
 * Reads and writes uninstall logs. The first line is the display name, and every later line that
 * parses as a record is kept. UninstallLogWriter's text is written either as a whole new file or
 * added to the end of an existing one.
 */
#include "El/Install/UninstallLog.h"

#include "Es/RString.h"
#include "Platform/File.h"

bool ParseUninstallRecord(const std::string& line, UninstallRecord* record) {
  // Requiring three characters with ":" second keeps the argument non-empty. "f:C:\x" gives kind
  // File and argument "C:\x", the inverse of FormatUninstallRecord.
  if (line.size() < 3 || line[1] != ':') return false;
  record->kind = UninstallRecordKind(ToUpperAscii(line[0]));
  record->argument = line.substr(2);
  return true;
}

UninstallLog ParseUninstallLog(const std::string& text) {
  UninstallLog log;
  bool first = true;
  ForEachLine(text, [&](const std::string& line) {
    UninstallRecord record;
    if (first) {
      log.displayName = line.compare(0, 3, "\xEF\xBB\xBF") == 0 ? line.substr(3) : line;
      first = false;
    } else if (ParseUninstallRecord(line, &record)) {
      log.records.push_back(std::move(record));
    }
  });
  return log;
}

bool ReadUninstallLog(const std::string& path, UninstallLog* log) {
  std::string text;
  if (!Platform::ReadWholeFile(path.c_str(), &text)) return false;
  *log = ParseUninstallLog(text);
  log->path = path;
  return true;
}

std::string FormatUninstallRecord(UninstallRecordKind kind, const std::string& argument) {
  return std::string(1, KindLetter(kind)) + ":" + argument;
}

bool UninstallLogWriter::Save(const std::string& path,
                              const std::function<bool(const std::string& temp)>& noteTemp) const {
  return Platform::WriteFileAtomic(path.c_str(), _text.data(), _text.size(), noteTemp);
}

bool UninstallLogWriter::AppendTo(const std::string& path) const {
  const Platform::FileFunctions& f = Platform::Files();
  Platform::FileHandle h = f.OpenWrite(path.c_str(), true);
  if (!Platform::IsValid(h)) return false;
  // A short write counts as failure, and the handle is closed even then.
  const bool written = f.Write(h, _text.data(), _text.size()) == int64_t(_text.size());
  return f.Close(h) && written;
}
