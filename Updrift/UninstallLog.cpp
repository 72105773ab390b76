// Appending to the uninstall log.
#include "Updrift/UninstallLog.h"
#include "El/Patch/PathNames.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "El/Install/UninstallLog.h"
#include "Es/RString.h"
#include "Platform/File.h"

namespace {

// Lines already in the log are cut to this length before they are compared, so a longer line is
// compared only by its first 1023 characters.
constexpr size_t kMaxLine = 1023;

bool EndsWithTmp(const std::string& line) {
  return line.size() >= 4 && EqualIgnoringCase(line.substr(line.size() - 4), ".tmp");
}

// The existing lines, without line ends, at most 1023 characters each.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::string text;
  // A read that fails but leaves some text still gives its lines. A read that fails with no text
  // gives no lines, and then every record counts as new.
  if (!Platform::ReadWholeFile(path.c_str(), &text) && text.empty()) return lines;
  ForEachLine(text, [&](std::string line) {
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    lines.push_back(std::move(line));
  });
  return lines;
}

}  // namespace

void AppendUninstallLog(InstallRecords& records, const std::string& folder, const std::string& logName) {
  AutoArray<RString> all = records.Lines();
  if (all.Size() == 0 || folder.empty()) return;
  std::vector<std::string> lines;
  for (int i = 0; i < all.Size(); ++i) {
    std::string line = all[i].Data();
    // The ".tmp" ending is matched without regard to case, so "Data\x.pak.TMP" becomes
    // "Data\x.pak".
    if (EndsWithTmp(line)) line.resize(line.size() - 4);
    lines.push_back(line);
  }
  std::string base = folder;
  while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  const std::string path = base + Platform::Separator() + logName;
  // The trailing separators were trimmed above, so a folder given as "C:\Game\\" still yields
  // "C:\Game" + separator + logName.
  const std::vector<std::string> existing = ReadLines(path);
  auto in = [](const std::vector<std::string>& list, size_t count, const std::string& line) {
    return std::any_of(list.begin(), list.begin() + std::ptrdiff_t(count),
                       [&](const std::string& l) { return EqualIgnoringCase(l, line); });
  };
  UninstallLogWriter append;
  // in(lines, i, …) looks only at the records before i, so a repeated record is appended once, at
  // its first position. Each record is also checked against the whole existing log, case ignored.
  for (size_t i = 0; i < lines.size(); ++i)
    if (!in(lines, i, lines[i]) && !in(existing, existing.size(), lines[i])) append.AddLine(lines[i]);
  if (append.Empty()) return;
  std::string link;
  if (Platform::FindLinkBelow(base, logName, &link)) return;  // it would be written wherever the link leads
  append.AppendTo(path);  // the log is a courtesy; its failure ends nothing
}
