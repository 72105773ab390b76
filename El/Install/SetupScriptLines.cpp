/*
 * Turns a setup script's bytes into numbered lines, then each line into ":"-separated fields that
 * Rest can join again from any field on.
 */
#include "El/Install/SetupScriptLines.h"

namespace SetupScript {

std::vector<Line> SplitLines(const std::string& bytes) {
  // Bytes from the first NUL on are ignored, and byte-order marks are looked for only when at
  // least three bytes remain.
  std::string text = bytes.substr(0, bytes.find('\0'));
  if (text.size() >= 3) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    else if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) text.erase(0, 2);
  }
  std::vector<Line> lines;
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    ++number;
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t next = end + 1;
    // The CR is dropped only before an actual LF, so a last line without an LF keeps its trailing
    // CR.
    if (end > start && end < text.size() && text[end - 1] == '\r') --end;  // the CR of CR LF
    std::string line = text.substr(start, end - start);
    start = next;
    // The line limit stands: a longer line is cut there.
    if (line.size() > kMaxLineBytes) line.resize(kMaxLineBytes);
    if (!line.empty()) lines.push_back({line, number});
  }
  return lines;
}

Fields SplitFields(const std::string& line) {
  Fields fields;
  size_t start = 0;
  for (;;) {
    size_t colon = line.find(':', start);
    // "a::b" gives "a", "" and "b"; a trailing ":" adds one empty field.
    fields.push_back(line.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) return fields;
    start = colon + 1;
  }
}

std::string Rest(const Fields& fields, size_t n) {
  std::string out;
  for (size_t i = n; i < fields.size(); ++i) out += (i > n ? ":" : "") + fields[i];
  return out;
}

}  // namespace SetupScript
