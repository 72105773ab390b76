// The registry editor's export format: writing and reading a hive.
#include "Platform/RegText.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace Platform {

namespace {

const char kEndLine[] = "; end of hive";
const char kTimePrefix[] = ";time=";

char Fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// UTF-8 into UTF-16LE bytes; an invalid sequence becomes U+FFFD.
std::string Utf16Bytes(const std::string& text) {
  std::string out;
  auto put = [&out](uint32_t unit) {
    out += char(unit & 0xff);
    out += char(unit >> 8);
  };
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    uint32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1f : extra == 2 ? c & 0x0f : c & 0x07;
    bool ok = extra >= 0 && i + size_t(extra) < text.size() + (extra == 0 ? 1 : 0);
    for (int k = 1; ok && k <= extra; ++k) {
      unsigned char cc = text[i + size_t(k)];
      ok = (cc & 0xc0) == 0x80;
      cp = (cp << 6) | (cc & 0x3f);
    }
    if (!ok || cp > 0x10ffff || (cp >= 0xd800 && cp < 0xe000)) {
      put(0xfffd);
      ++i;
      continue;
    }
    i += size_t(extra) + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xd800 + (cp >> 10));
      put(0xdc00 + (cp & 0x3ff));
    } else {
      put(cp);
    }
  }
  return out;
}

void AppendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    *out += char(cp);
  } else if (cp < 0x800) {
    *out += char(0xc0 | (cp >> 6));
    *out += char(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    *out += char(0xe0 | (cp >> 12));
    *out += char(0x80 | ((cp >> 6) & 0x3f));
    *out += char(0x80 | (cp & 0x3f));
  } else {
    *out += char(0xf0 | (cp >> 18));
    *out += char(0x80 | ((cp >> 12) & 0x3f));
    *out += char(0x80 | ((cp >> 6) & 0x3f));
    *out += char(0x80 | (cp & 0x3f));
  }
}

// UTF-16LE bytes into UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8FromUtf16(const std::string& bytes) {
  std::string out;
  size_t n = bytes.size() / 2;
  auto unit = [&bytes](size_t i) { return uint32_t((unsigned char)bytes[2 * i]) | uint32_t((unsigned char)bytes[2 * i + 1]) << 8; };
  for (size_t i = 0; i < n; ++i) {
    uint32_t u = unit(i);
    if (u >= 0xd800 && u < 0xdc00 && i + 1 < n && unit(i + 1) >= 0xdc00 && unit(i + 1) < 0xe000) {
      AppendUtf8(&out, 0x10000 + ((u - 0xd800) << 10) + (unit(i + 1) - 0xdc00));
      ++i;
    } else {
      AppendUtf8(&out, u >= 0xd800 && u < 0xe000 ? 0xfffd : u);
    }
  }
  return out;
}

// The data of a value as the registry holds it on Windows (texts in UTF-16
// with their terminators), for hex lines.
std::string RawData(const RegValue& v) {
  switch (v.type) {
    case RegSz:
    case RegExpandSz: return Utf16Bytes(v.data) + std::string(2, '\0');
    case RegMultiSz: return Utf16Bytes(v.data) + std::string(2, '\0');
    default: return v.data;
  }
}

RegValue FromRawData(uint32_t type, const std::string& raw) {
  RegValue v;
  v.type = RegType(type);
  if (type != RegSz && type != RegExpandSz && type != RegMultiSz) {
    v.data = raw;
    return v;
  }
  std::string text = Utf8FromUtf16(raw);
  if (type == RegMultiSz) {
    // Each text ends in one zero, the list in another.
    while (text.size() >= 2 && text[text.size() - 1] == '\0' && text[text.size() - 2] == '\0') text.pop_back();
    if (text == std::string(1, '\0')) text.clear();
    if (!text.empty() && text.back() != '\0') text += '\0';
  } else {
    size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
  }
  v.data = text;
  return v;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool Plain(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; });
}

void AppendHex(std::string* line, const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  size_t column = line->size();
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) {
      *line += ',';
      ++column;
      if (column > 76) {  // the editor's own wrapping
        *line += "\\\n  ";
        column = 2;
      }
    }
    unsigned char b = bytes[i];
    *line += kDigits[b >> 4];
    *line += kDigits[b & 15];
    column += 2;
  }
}

std::string ValueLine(const std::string& name, const RegValue& v) {
  std::string line = name.empty() ? "@=" : Quoted(name) + "=";
  if (v.type == RegSz && Plain(v.data)) return line + Quoted(v.data);
  if (v.type == RegDword && v.data.size() == 4) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", v.Number());
    return line + buf;
  }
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

void AppendHive(std::string* out, const RegNode& node, const std::string& fullName) {
  AppendRegSection(out, fullName, node.time, node.values);
  for (const RegNode& child : node.children) AppendHive(out, child, fullName + "\\" + child.name);
}

// --- reading ---

class Parser {
 public:
  Parser(const std::string& text, const char* rootName, RegNode* root) : _text(text), _rootName(rootName), _root(root) {}

  bool Run(std::string* problem) {
    if (_text.compare(0, 3, "\xEF\xBB\xBF") == 0) _pos = 3;
    bool header = false, ended = false;
    std::string line;
    while (NextLine(&line)) {
      if (ended && !line.empty()) return Fail(problem, "text after the end line");
      if (line.empty()) continue;
      if (!header) {
        if (line != kRegTextHeader) return Fail(problem, "not a registry file");
        header = true;
      } else if (line == kEndLine) {
        ended = true;
      } else if (line.compare(0, sizeof kTimePrefix - 1, kTimePrefix) == 0) {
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
  bool Fail(std::string* problem, const char* what) {
    if (problem) *problem = "line " + std::to_string(_line) + ": " + what;
    return false;
  }

  // The next line without its end (LF or CR LF) and trailing blanks.
  bool NextLine(std::string* line) {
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
    if (line.size() < 2 || line.back() != ']') return false;
    std::string name = line.substr(1, line.size() - 2);
    size_t rootLen = std::strlen(_rootName);
    if (name.size() < rootLen || !RegNamesEqual(name.substr(0, rootLen), _rootName)) return false;
    if (name.size() == rootLen) {
      _key = _root;
      return true;
    }
    if (name[rootLen] != '\\') return false;
    _key = _root->FindOrCreate(name.substr(rootLen + 1), 0);
    return _key != nullptr;
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Fold(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  }

  // A quoted text starting at line[*at]; *at ends after the closing quote.
  static bool ParseQuoted(const std::string& line, size_t* at, std::string* out) {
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
        else if (c == '0') c = '\0';
        else if (c != '\\' && c != '"') return false;
      }
      *out += c;
    }
    return false;
  }

  // A value line, joined with its continuation lines first.
  bool ParseValue(std::string* line) {
    while (!line->empty() && line->back() == '\\') {
      line->pop_back();
      std::string next;
      if (!NextLine(&next)) return false;
      size_t start = next.find_first_not_of(" \t");
      *line += start == std::string::npos ? std::string() : next.substr(start);
    }
    std::string name;
    size_t at = 0;
    if (line->compare(0, 2, "@=") == 0) {
      at = 1;
    } else if (!ParseQuoted(*line, &at, &name)) {
      return false;
    }
    if (at >= line->size() || (*line)[at] != '=') return false;
    std::string data = line->substr(at + 1);
    RegValue value;
    if (!ParseData(data, &value)) return false;
    _key->SetValue(name, value, _key->time);
    return true;
  }

  static bool ParseData(const std::string& data, RegValue* value) {
    if (!data.empty() && data[0] == '"') {
      size_t at = 0;
      std::string text;
      if (!ParseQuoted(data, &at, &text) || at != data.size()) return false;
      *value = RegValue::Text(text);
      return true;
    }
    if (data.compare(0, 6, "dword:") == 0) {
      std::string digits = data.substr(6);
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
    while (at < data.size()) {
      while (at < data.size() && (data[at] == ' ' || data[at] == '\t')) ++at;
      if (at + 1 >= data.size()) return false;
      int hi = HexDigit(data[at]), lo = HexDigit(data[at + 1]);
      if (hi < 0 || lo < 0) return false;
      raw += char(hi << 4 | lo);
      at += 2;
      while (at < data.size() && (data[at] == ' ' || data[at] == '\t')) ++at;
      if (at < data.size() && data[at++] != ',') return false;
      if (at == data.size() && data.back() == ',') return false;
    }
    *value = FromRawData(type, raw);
    return true;
  }

  const std::string& _text;
  const char* _rootName;
  RegNode* _root;
  RegNode* _key = nullptr;
  size_t _pos = 0;
  size_t _line = 0;
};

}  // namespace

const char kRegTextHeader[] = "Windows Registry Editor Version 5.00";

bool RegNamesEqual(const std::string& a, const std::string& b) { return RegNamesCompare(a, b) == 0; }

int RegNamesCompare(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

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

RegNode* RegNode::Child(const std::string& childName) {
  auto it = std::lower_bound(children.begin(), children.end(), childName,
                             [](const RegNode& n, const std::string& k) { return RegNamesCompare(n.name, k) < 0; });
  return it != children.end() && RegNamesEqual(it->name, childName) ? &*it : nullptr;
}

RegNode& RegNode::AddChild(const std::string& childName, uint64_t now) {
  auto it = std::lower_bound(children.begin(), children.end(), childName,
                             [](const RegNode& n, const std::string& k) { return RegNamesCompare(n.name, k) < 0; });
  if (it != children.end() && RegNamesEqual(it->name, childName)) return *it;
  RegNode node;
  node.name = childName;
  node.time = now;
  time = std::max(time, now);
  return *children.insert(it, std::move(node));
}

bool RegNode::RemoveChild(const std::string& childName) {
  RegNode* child = Child(childName);
  if (!child) return false;
  children.erase(children.begin() + (child - children.data()));
  return true;
}

RegNode* RegNode::Find(const std::string& path) {
  std::vector<std::string> names;
  if (!SplitRegPath(path, &names)) return nullptr;
  RegNode* node = this;
  for (const std::string& n : names)
    if (!(node = node->Child(n))) return nullptr;
  return node;
}

RegNode* RegNode::FindOrCreate(const std::string& path, uint64_t now) {
  std::vector<std::string> names;
  if (!SplitRegPath(path, &names)) return nullptr;
  RegNode* node = this;
  for (const std::string& n : names) node = &node->AddChild(n, now);
  return node;
}

const std::pair<std::string, RegValue>* RegNode::Value(const std::string& valueName) const {
  for (const auto& v : values)
    if (RegNamesEqual(v.first, valueName)) return &v;
  return nullptr;
}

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

void AppendRegSection(std::string* out, const std::string& fullName, uint64_t time,
                      const std::vector<std::pair<std::string, RegValue>>& values) {
  *out += "\n[" + fullName + "]\n";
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
  return out + "\n" + kEndLine + "\n";
}

bool ParseRegHive(const std::string& text, const char* rootName, RegNode* root, std::string* problem) {
  *root = RegNode();
  root->name = rootName;
  return Parser(text, rootName, root).Run(problem);
}

}  // namespace Platform
