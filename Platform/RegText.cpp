// The registry editor's export format: writing and reading a hive.
#include "Platform/RegText.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "Platform/AsciiCase.h"

namespace Platform {

namespace {

// The end line marks a whole file: Run fails on a file that lacks it, and also when any nonblank
// line follows it.
const char kEndLine[] = "; end of hive";
// A time line is this prefix and then the key's time in lowercase hex digits without padding. It
// applies to the section read just before it.
const char kTimePrefix[] = ";time=";
// This mark follows the "]" of a section line whose name was written with "%XX". The parser strips
// it and then decodes the name.
const char kEscapedMark[] = " ;escaped";

// The data of a value for a hex line. The file is 8-bit text, so texts are
// its bytes with their terminators, as the registry editor reads hex(2) and
// hex(7) data in a file that is not UTF-16.
std::string RawData(const RegValue& v) {
  // Text types get one '\0' appended, so RegSz "ab" becomes the bytes 61,62,00. Every other type
  // is written exactly as it is stored.
  switch (v.type) {
    case RegSz:
    case RegExpandSz:
    case RegMultiSz: return v.data + '\0';
    default: return v.data;
  }
}

// This undoes RawData. The type number is kept as read, even when it is none of the named RegType
// values.
RegValue FromRawData(uint32_t type, const std::string& raw) {
  RegValue v;
  v.type = RegType(type);
  v.data = raw;
  // The terminator the writer added goes; zeros inside a text, and any
  // further ones, are the value's own and stay.
  if ((type == RegSz || type == RegExpandSz || type == RegMultiSz) && !raw.empty() && raw.back() == '\0')
    v.data.pop_back();
  return v;
}

// The cast makes bytes of 0x80 and above (UTF-8) count as plain, so only 0x00-0x1f and 0x7f are
// control characters.
bool IsControl(char c) { return (unsigned char)c < 0x20 || c == 0x7f; }

// The writer uses lowercase hex digits only; HexDigit reads back either case.
const char kDigits[] = "0123456789abcdef";

// A quoted name or text; control characters are escaped so that every
// value stays on its line.
std::string Quoted(const std::string& text) {
  // Backslash and quote get a backslash before them, and the control characters get the escapes
  // that ParseQuoted decodes. For example a tab becomes \t and 0x1f becomes \x1f.
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\0') {
      out += "\\0";
    } else if (IsControl(c)) {
      out += "\\x";
      // The unsigned cast keeps the shift from sign-extending. The low nibble, c & 15, is correct
      // for any char.
      out += kDigits[(unsigned char)c >> 4];
      out += kDigits[c & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A key's section line. A name with control characters cannot stand as it
// is: it is written with "%XX" for them and for "%", and the line says so
// after its "]" (a comment to the registry editor).
std::string SectionLine(const std::string& fullName) {
  // A name without control characters is written bare, even when it holds "%", because only lines
  // that end in the escaped mark are decoded.
  if (std::none_of(fullName.begin(), fullName.end(), IsControl)) return "[" + fullName + "]";
  std::string out = "[";
  for (char c : fullName) {
    // "%" is escaped as well, so a literal percent cannot be read as an escape. For example
    // "a\x01%" is written as "[a%01%25] ;escaped".
    if (IsControl(c) || c == '%') {
      out += '%';
      out += kDigits[(unsigned char)c >> 4];
      out += kDigits[c & 15];
    } else {
      out += c;
    }
  }
  return out + "]" + kEscapedMark;
}

// Whether a RegSz text can be written as a quoted text line.
bool Plain(const std::string& text) { return std::none_of(text.begin(), text.end(), IsControl); }

void AppendHex(std::string* line, const std::string& bytes) {
  // The column starts at the length of the line so far, so the "name=hex:" prefix counts toward
  // the first wrap.
  size_t column = line->size();
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) {
      *line += ',';
      ++column;
      // Once the column passes 76 after a comma, the line ends with a backslash and goes on after
      // a two-space indent, and the column restarts at 2. ParseValue joins these lines back
      // together.
      if (column > 76) {  // the editor's own wrapping
        *line += "\\\n  ";
        column = 2;
      }
    }
    // Read as unsigned so that bytes of 0x80 and above index kDigits correctly.
    unsigned char b = bytes[i];
    *line += kDigits[b >> 4];
    *line += kDigits[b & 15];
    column += 2;
  }
}

std::string ValueLine(const std::string& name, const RegValue& v) {
  // The default value, whose name is empty, is written as "@". ParseValue maps "@=" back to the
  // empty name.
  std::string line = name.empty() ? "@=" : Quoted(name) + "=";
  // Only a RegSz free of control characters becomes a quoted text. RegExpandSz, RegMultiSz, and a
  // RegSz holding a control character go to hex lines; the last becomes "hex(1):".
  if (v.type == RegSz && Plain(v.data)) return line + Quoted(v.data);
  // The dword form is used only for exactly four bytes, so 42 gives "dword:0000002a". A RegDword
  // of any other length goes to "hex(4):" and keeps all its bytes.
  if (v.type == RegDword && v.data.size() == 4) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", v.Number());
    return line + buf;
  }
  // RegBinary uses "hex:". Any other type writes its number in hex, so RegExpandSz becomes
  // "hex(2):".
  if (v.type == RegBinary) {
    line += "hex:";
  } else {
    char buf[24];
    std::snprintf(buf, sizeof buf, "hex(%x):", unsigned(v.type));
    line += buf;
  }
  AppendHex(&line, RawData(v));
  return line;
}

// Writes depth-first in pre-order: this key's section, then each child under its full name, with
// the names joined by "\".
void AppendHive(std::string* out, const RegNode& node, const std::string& fullName) {
  AppendRegSection(out, fullName, node.time, node.values);
  for (const RegNode& child : node.children) AppendHive(out, child, fullName + "\\" + child.name);
}

// --- reading ---

class Parser {
 public:
  // The parser keeps a reference to `text` and a pointer to `root`, so both must outlive it. It
  // reads forward from _pos and is meant for one Run.
  Parser(const std::string& text, const char* rootName, RegNode* root) : _text(text), _rootName(rootName), _root(root) {}

  bool Run(std::string* problem) {
    // A UTF-8 byte order mark before the header is skipped.
    if (_text.compare(0, 3, "\xEF\xBB\xBF") == 0) _pos = 3;
    bool header = false, ended = false;
    std::string line;
    while (NextLine(&line)) {
      // Once the end line has been read, only blank lines may follow it.
      if (ended && !line.empty()) return Fail(problem, "text after the end line");
      if (line.empty()) continue;
      if (!header) {
        // The first nonblank line must be exactly the header, apart from the trailing blanks
        // NextLine removes.
        if (line != kRegTextHeader) return Fail(problem, "not a registry file");
        header = true;
      } else if (line == kEndLine) {
        ended = true;
      } else if (line.compare(0, sizeof kTimePrefix - 1, kTimePrefix) == 0) {
        // A time line needs a current key and sets that key's time. Values read later keep it,
        // because ParseValue passes the key's own time to SetValue.
        if (!_key || !ParseTime(line.substr(sizeof kTimePrefix - 1))) return Fail(problem, "bad time line");
      } else if (line[0] == ';' || line[0] == '#') {
        continue;
      } else if (line[0] == '[') {
        if (!ParseSection(line)) return Fail(problem, "bad key line");
      } else if (!_key || !ParseValue(&line)) {
        return Fail(problem, "bad value line");
      }
    }
    if (!header) return Fail(problem, "empty file");
    if (!ended) return Fail(problem, "the file is cut short (no end line)");
    return true;
  }

 private:
  // _line is the 1-based number of the last line read. After continuation lines have been joined,
  // it is the last of them.
  bool Fail(std::string* problem, const char* what) {
    if (problem) *problem = "line " + std::to_string(_line) + ": " + what;
    return false;
  }

  // The next line without its end (LF or CR LF) and trailing blanks.
  bool NextLine(std::string* line) {
    // A final line without '\n' is still returned. A text that ends in '\n' gives no extra empty
    // line, because _pos then equals the size.
    if (_pos >= _text.size()) return false;
    size_t end = _text.find('\n', _pos);
    if (end == std::string::npos) end = _text.size();
    *line = _text.substr(_pos, end - _pos);
    _pos = end + 1;
    ++_line;
    while (!line->empty() && (line->back() == '\r' || line->back() == ' ' || line->back() == '\t')) line->pop_back();
    return true;
  }

  bool ParseTime(const std::string& digits) {
    // At most 16 hex digits, so the shifts cannot overflow 64 bits.
    if (digits.empty() || digits.size() > 16) return false;
    uint64_t t = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) return false;
      t = t << 4 | uint64_t(d);
    }
    _key->time = t;
    return true;
  }

  bool ParseSection(const std::string& line) {
    std::string name;
    const size_t mark = sizeof kEscapedMark - 1;
    // The mark is only taken as the mark when something comes before it. The part before the mark
    // is decoded as "%XX".
    if (line.size() > mark + 1 && line.compare(line.size() - mark, mark, kEscapedMark) == 0) {
      if (!Unescape(line.substr(0, line.size() - mark), &name)) return false;
    } else {
      name = line;
    }
    // Brackets are checked after decoding, and then the name between them is kept.
    if (name.size() < 2 || name[0] != '[' || name.back() != ']') return false;
    name = name.substr(1, name.size() - 2);
    size_t rootLen = std::strlen(_rootName);
    // The name must begin with the root name, ignoring case.
    if (name.size() < rootLen || !RegNamesEqual(name.substr(0, rootLen), _rootName)) return false;
    if (name.size() == rootLen) {
      _key = _root;
      return true;
    }
    // A "\" must follow the root name, so a name such as "HKEY_CURRENT_USERX" is rejected.
    if (name[rootLen] != '\\') return false;
    // Deeper keys are never written; reading them would only cost stack.
    if (size_t(std::count(name.begin(), name.end(), '\\')) > kMaxRegKeyDepth) return false;
    // Missing keys are created with time 0. FindOrCreate gives null for an empty name, as in
    // "Root\\a\\\\b". Two sections for the same key, ignoring case, fill the same node.
    _key = _root->FindOrCreate(name.substr(rootLen + 1), 0);
    return _key != nullptr;
  }

  // "%XX" of an escaped section line; a "\\" never comes from one, as no
  // key name holds it.
  static bool Unescape(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '%') {
        *out += text[i];
        continue;
      }
      // Two characters must follow the "%"; "%4" at the end fails.
      if (i + 2 >= text.size()) return false;
      int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
      // A decoded "\" would split the path into other keys, so it is refused.
      if (hi < 0 || lo < 0 || (hi << 4 | lo) == '\\') return false;
      *out += char(hi << 4 | lo);
      i += 2;
    }
    return true;
  }

  // Gives 0-15 for a hex digit in either case, and -1 for anything else.
  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = ToLowerAscii(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  }

  // A quoted text starting at line[*at]; *at ends after the closing quote.
  static bool ParseQuoted(const std::string& line, size_t* at, std::string* out) {
    // This decodes exactly what Quoted writes. An unknown escape, a backslash at the end of the
    // line, or a missing closing quote makes it fail.
    if (*at >= line.size() || line[*at] != '"') return false;
    out->clear();
    for (size_t i = *at + 1; i < line.size(); ++i) {
      char c = line[i];
      if (c == '"') {
        *at = i + 1;
        return true;
      }
      if (c == '\\') {
        if (++i >= line.size()) return false;
        c = line[i];
        if (c == 'n') c = '\n';
        else if (c == 'r') c = '\r';
        else if (c == 't') c = '\t';
        else if (c == '0') c = '\0';
        else if (c == 'x') {
          // "\x" needs two more characters, and both must be hex digits.
          if (i + 2 >= line.size()) return false;
          int hi = HexDigit(line[i + 1]), lo = HexDigit(line[i + 2]);
          if (hi < 0 || lo < 0) return false;
          c = char(hi << 4 | lo);
          i += 2;
        } else if (c != '\\' && c != '"') return false;
      }
      *out += c;
    }
    // The line ended before a closing quote.
    return false;
  }

  // A value line, joined with its continuation lines first.
  bool ParseValue(std::string* line) {
    // Each trailing backslash is removed and the next line is appended without its leading blanks.
    // A file that ends inside a continuation fails.
    while (!line->empty() && line->back() == '\\') {
      line->pop_back();
      std::string next;
      if (!NextLine(&next)) return false;
      size_t start = next.find_first_not_of(" \t");
      *line += start == std::string::npos ? std::string() : next.substr(start);
    }
    std::string name;
    size_t at = 0;
    // For the default value, `at` points at the '=' after "@", and the name stays empty.
    if (line->compare(0, 2, "@=") == 0) {
      at = 1;
    } else if (!ParseQuoted(*line, &at, &name)) {
      return false;
    }
    // The '=' must follow the name directly.
    if (at >= line->size() || (*line)[at] != '=') return false;
    std::string data = line->substr(at + 1);
    RegValue value;
    if (!ParseData(data, &value)) return false;
    // The key's own time is passed, so reading never moves it forward. A name repeated with other
    // case replaces the data and keeps the first spelling.
    _key->SetValue(name, value, _key->time);
    return true;
  }

  static bool ParseData(const std::string& data, RegValue* value) {
    if (!data.empty() && data[0] == '"') {
      size_t at = 0;
      std::string text;
      // Nothing may follow the closing quote.
      if (!ParseQuoted(data, &at, &text) || at != data.size()) return false;
      *value = RegValue::Text(text);
      return true;
    }
    if (data.compare(0, 6, "dword:") == 0) {
      std::string digits = data.substr(6);
      // One to eight hex digits are allowed, so "dword:2a" reads as 42 and the value cannot
      // overflow.
      if (digits.empty() || digits.size() > 8) return false;
      uint32_t n = 0;
      for (char c : digits) {
        int d = HexDigit(c);
        if (d < 0) return false;
        n = n << 4 | uint32_t(d);
      }
      *value = RegValue::Dword(n);
      return true;
    }
    uint32_t type = RegBinary;
    size_t at;
    if (data.compare(0, 4, "hex:") == 0) {
      at = 4;
    } else if (data.compare(0, 4, "hex(") == 0) {
      size_t close = data.find("):", 4);
      // The type needs one to eight hex digits between "hex(" and "):", which keeps it within 32
      // bits.
      if (close == std::string::npos || close == 4 || close > 12) return false;
      type = 0;
      for (size_t i = 4; i < close; ++i) {
        int d = HexDigit(data[i]);
        if (d < 0) return false;
        type = type << 4 | uint32_t(d);
      }
      at = close + 2;
    } else {
      return false;
    }
    std::string raw;
    // Each byte is two hex digits, with optional blanks around it and a comma after it. No bytes
    // at all, as in "hex:", gives empty data.
    while (at < data.size()) {
      while (at < data.size() && (data[at] == ' ' || data[at] == '\t')) ++at;
      if (at + 1 >= data.size()) return false;
      int hi = HexDigit(data[at]), lo = HexDigit(data[at + 1]);
      if (hi < 0 || lo < 0) return false;
      raw += char(hi << 4 | lo);
      at += 2;
      while (at < data.size() && (data[at] == ' ' || data[at] == '\t')) ++at;
      // After a byte comes either the end of the data or a comma.
      if (at < data.size() && data[at++] != ',') return false;
      // A comma with no byte after it, at the very end, is rejected.
      if (at == data.size() && data.back() == ',') return false;
    }
    *value = FromRawData(type, raw);
    return true;
  }

  const std::string& _text;
  const char* _rootName;
  RegNode* _root;
  // The node of the section being read; it is null until the first section line.
  RegNode* _key = nullptr;
  size_t _pos = 0;
  size_t _line = 0;
};

}  // namespace

const char kRegTextHeader[] = "Windows Registry Editor Version 5.00";

bool RegNamesEqual(const std::string& a, const std::string& b) { return RegNamesCompare(a, b) == 0; }

// Compares byte by byte after lowercasing ASCII only; other bytes compare as unsigned raw values.
// A prefix sorts first, so "ab" < "abc", and "abc" against "ABD" gives -1.
int RegNamesCompare(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = ToLowerAscii(a[i]), y = ToLowerAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é" (C3 A9) counts as 1.
size_t RegNameLength(const std::string& name) {
  return size_t(std::count_if(name.begin(), name.end(), [](char c) { return ((unsigned char)c & 0xc0) != 0x80; }));
}

// "" gives no names and true, and "a\\b" gives "a" and "b". A leading, trailing or doubled "\"
// makes an empty name and gives false.
bool SplitRegPath(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  if (path.empty()) return true;
  size_t pos = 0;
  for (;;) {
    size_t end = path.find('\\', pos);
    std::string name = path.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (name.empty()) return false;
    names->push_back(name);
    if (end == std::string::npos) return true;
    pos = end + 1;
  }
}

// The binary search relies on `children` being sorted by RegNamesCompare. AddChild keeps that
// order, but inserting into `children` by hand would break it.
RegNode* RegNode::Child(const std::string& childName) {
  auto it = std::lower_bound(children.begin(), children.end(), childName,
                             [](const RegNode& n, const std::string& k) { return RegNamesCompare(n.name, k) < 0; });
  return it != children.end() && RegNamesEqual(it->name, childName) ? &*it : nullptr;
}

// An existing child (ignoring case) is returned with its own spelling, and no time changes. A new
// child gets `now`, and this key's time is raised to it.
RegNode& RegNode::AddChild(const std::string& childName, uint64_t now) {
  auto it = std::lower_bound(children.begin(), children.end(), childName,
                             [](const RegNode& n, const std::string& k) { return RegNamesCompare(n.name, k) < 0; });
  if (it != children.end() && RegNamesEqual(it->name, childName)) return *it;
  RegNode node;
  node.name = childName;
  node.time = now;
  time = std::max(time, now);
  // Inserting at the lower bound keeps the order. The vector may reallocate, which invalidates
  // earlier pointers to children.
  return *children.insert(it, std::move(node));
}

bool RegNode::RemoveChild(const std::string& childName) {
  RegNode* child = Child(childName);
  if (!child) return false;
  // The child's index is its pointer minus the start of the array.
  children.erase(children.begin() + (child - children.data()));
  return true;
}

// An invalid path gives null; "" gives this key itself.
RegNode* RegNode::Find(const std::string& path) {
  std::vector<std::string> names;
  if (!SplitRegPath(path, &names)) return nullptr;
  RegNode* node = this;
  for (const std::string& n : names)
    if (!(node = node->Child(n))) return nullptr;
  return node;
}

// Every missing key on the way gets `now`. The returned pointer is only valid until its parent's
// children change.
RegNode* RegNode::FindOrCreate(const std::string& path, uint64_t now) {
  std::vector<std::string> names;
  if (!SplitRegPath(path, &names)) return nullptr;
  RegNode* node = this;
  for (const std::string& n : names) node = &node->AddChild(n, now);
  return node;
}

// A linear search ignoring case; the pointer is only valid until `values` changes.
const std::pair<std::string, RegValue>* RegNode::Value(const std::string& valueName) const {
  for (const auto& v : values)
    if (RegNamesEqual(v.first, valueName)) return &v;
  return nullptr;
}

// The time is raised even when an existing value is only replaced.
void RegNode::SetValue(const std::string& valueName, const RegValue& value, uint64_t now) {
  time = std::max(time, now);
  for (auto& v : values) {
    if (RegNamesEqual(v.first, valueName)) {
      v.second = value;  // the first spelling stays, as on Windows
      return;
    }
  }
  values.emplace_back(valueName, value);
}

// The time is raised only when a value was actually removed.
bool RegNode::RemoveValue(const std::string& valueName, uint64_t now) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (RegNamesEqual(values[i].first, valueName)) {
      values.erase(values.begin() + std::ptrdiff_t(i));
      time = std::max(time, now);
      return true;
    }
  }
  return false;
}

// Each section starts with a blank line. A time of 0 gets no time line, so it reads back as 0.
void AppendRegSection(std::string* out, const std::string& fullName, uint64_t time,
                      const std::vector<std::pair<std::string, RegValue>>& values) {
  *out += "\n" + SectionLine(fullName) + "\n";
  if (time) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%llx\n", kTimePrefix, (unsigned long long)time);
    *out += buf;
  }
  for (const auto& [name, value] : values) *out += ValueLine(name, value) + "\n";
}

std::string FormatRegHive(const RegNode& root, const char* rootName) {
  std::string out = std::string(kRegTextHeader) + "\n";
  AppendHive(&out, root, rootName);
  // A blank line, then the end line that Run requires.
  return out + "\n" + kEndLine + "\n";
}

namespace {

// The first key of `a` (its full name) that `b` does not hold as it is.
bool FirstDifference(const RegNode& a, const RegNode& b, const std::string& fullName, std::string* where) {
  // Gives false only when the two keys are equal. Otherwise it descends into the first child whose
  // differing key has an exact-case namesake in `b`. It reports a child that has no namesake
  // there, or else this key, whose values, time or set of children differ.
  if (a == b) return false;
  for (const RegNode& child : a.children) {
    const RegNode* other = nullptr;
    for (const RegNode& c : b.children)
      if (c.name == child.name) other = &c;
    if (other && FirstDifference(child, *other, fullName + "\\" + child.name, where)) return true;
    if (!other) {
      *where = fullName + "\\" + child.name;
      return true;
    }
  }
  *where = fullName;
  return true;
}

}  // namespace

// The text is read back and compared with ==. Names that only differ in case merge, and a "\"
// inside a name splits into other keys, so either shows up as a difference.
bool FormatRegHiveChecked(const RegNode& root, const char* rootName, std::string* text, std::string* problem) {
  *text = FormatRegHive(root, rootName);
  RegNode back;
  std::string why;
  if (!ParseRegHive(*text, rootName, &back, &why)) {
    *problem = "the store cannot hold the change: " + why;
    return false;
  }
  // ParseRegHive names the root `rootName`, so the original name is copied across to keep it from
  // counting as a difference.
  back.name = root.name;
  std::string where;
  if (FirstDifference(root, back, rootName, &where)) {
    *problem = "the store cannot hold the key \"" + where + "\" or one of its values as they are";
    return false;
  }
  return true;
}

bool ParseRegHive(const std::string& text, const char* rootName, RegNode* root, std::string* problem) {
  *root = RegNode();
  root->name = rootName;
  return Parser(text, rootName, root).Run(problem);
}

}  // namespace Platform
