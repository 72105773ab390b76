// Version resources and package notes, parsed without the system.
#include "Platform/ResourceVersion.h"

#include <vector>

#include "Platform/ResourceElf.h"
#include "Platform/ResourcePe.h"

namespace Platform {

namespace {

// One node of a version resource: length, value length, type, key, value,
// children; each part starts on a 4-byte boundary of the resource.
struct VersionNode {
  std::u16string key;
  size_t valueStart = 0, childrenStart = 0, end = 0;
};

// The header is three 16-bit words: total length, value length and type, where type 1 makes the
// value length count UTF-16 units rather than bytes.
bool ReadNode(ByteRange block, size_t at, size_t limit, VersionNode* node) {
  if (!Fits(at, 6, limit)) return false;
  size_t length = LoadU16(block.data + at);
  // A node shorter than its header or reaching past `limit` fails, which is also what ends
  // FindChild's scan.
  if (length < 6 || !Fits(at, length, limit)) return false;
  node->end = at + length;
  uint16_t valueLength = LoadU16(block.data + at + 2);
  bool text = LoadU16(block.data + at + 4) == 1;
  size_t p = at + 6;
  node->key.clear();
  for (;; p += 2) {
    if (!Fits(p, 2, node->end)) return false;
    char16_t c = char16_t(LoadU16(block.data + p));
    if (c == 0) break;
    node->key += c;
  }
  // Positions are aligned within the block: for key "VS_VERSION_INFO" at 0 the NUL sits at 36, so
  // the value starts at 40.
  node->valueStart = (p + 2 + 3) & ~size_t(3);
  size_t valueBytes = text ? size_t(valueLength) * 2 : valueLength;
  node->childrenStart = (node->valueStart + valueBytes + 3) & ~size_t(3);
  // Clamping keeps an oversized value length from placing the value or the children past the
  // node's end.
  if (node->valueStart > node->end) node->valueStart = node->end;
  if (node->childrenStart > node->end) node->childrenStart = node->end;
  return true;
}

bool FindChild(ByteRange block, const VersionNode& parent, const std::u16string& key, VersionNode* child) {
  for (size_t at = parent.childrenStart; ReadNode(block, at, parent.end, child);
       at = (child->end + 3) & ~size_t(3)) {
    if (UpperResourceName(child->key) == UpperResourceName(key)) return true;
  }
  return false;
}

}  // namespace

std::string VersionResourceFileVersion(ByteRange block) {
  VersionNode root, table, strings, value;
  if (!ReadNode(block, 0, block.size, &root) || root.key != u"VS_VERSION_INFO") return std::string();
  // Only the string table keyed 040904b0 is searched, so a resource with only other tables gives
  // an empty result.
  if (!FindChild(block, root, u"StringFileInfo", &table) || !FindChild(block, table, u"040904b0", &strings) ||
      !FindChild(block, strings, u"FileVersion", &value))
    return std::string();
  std::u16string text;
  // The text runs to its first NUL or the value node's end, whatever the value length says.
  for (size_t p = value.valueStart; Fits(p, 2, value.end); p += 2) {
    char16_t c = char16_t(LoadU16(block.data + p));
    if (c == 0) break;
    text += c;
  }
  return Utf16ToUtf8(text);
}

namespace {

class JsonScanner {
 public:
  explicit JsonScanner(const std::string& text) : _s(text) {}

  // Returns the first text member named `key` of a top-level object; non-text values are skipped
  // even under `key`, and nothing after the match is checked.
  std::string Field(const char* key) {
    SkipBlanks();
    if (!Take('{')) return std::string();
    for (int guard = 0; guard < 100000; ++guard) {
      SkipBlanks();
      std::string name, value;
      if (!String(&name)) return std::string();
      SkipBlanks();
      if (!Take(':')) return std::string();
      SkipBlanks();
      bool isText = Peek() == '"';
      if (isText ? !String(&value) : !SkipValue(0)) return std::string();
      if (isText && name == key) return value;
      SkipBlanks();
      // The object's closing brace fails this test, so an object without the key ends here with an
      // empty result.
      if (!Take(',')) return std::string();
    }
    return std::string();
  }

 private:
  char Peek() const { return _p < _s.size() ? _s[_p] : '\0'; }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++_p;
    return true;
  }
  void SkipBlanks() {
    while (_p < _s.size() && (_s[_p] == ' ' || _s[_p] == '\t' || _s[_p] == '\n' || _s[_p] == '\r')) ++_p;
  }

  bool Hex4(uint32_t* v) {
    if (_p + 4 > _s.size()) return false;
    *v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = _s[_p++];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      *v = *v << 4 | uint32_t(d);
    }
    return true;
  }

  bool String(std::string* out) {
    if (!Take('"')) return false;
    std::u16string escaped;
    auto flush = [&] {
      *out += Utf16ToUtf8(escaped);
      escaped.clear();
    };
    while (_p < _s.size()) {
      char c = _s[_p++];
      if (c == '"') {
        flush();
        return true;
      }
      if (c != '\\') {
        flush();
        *out += c;
        continue;
      }
      if (_p >= _s.size()) return false;
      char e = _s[_p++];
      static const char kFrom[] = "\"\\/bfnrt", kTo[] = "\"\\/\b\f\n\r\t";
      // The eight simple escapes map by position from kFrom to kTo; any other escape except u
      // fails the string.
      const char* hit = e ? std::char_traits<char>::find(kFrom, 8, e) : nullptr;
      if (hit) {
        flush();
        *out += kTo[hit - kFrom];
      } else if (e == 'u') {
        uint32_t v;
        if (!Hex4(&v)) return false;
        escaped += char16_t(v);
      } else {
        return false;
      }
    }
    return false;
  }

  bool SkipValue(int depth) {
    // Nesting deeper than 64 levels fails instead of recursing further.
    if (depth > 64) return false;
    char c = Peek();
    if (c == '"') {
      std::string ignored;
      return String(&ignored);
    }
    if (c == '{' || c == '[') {
      char close = c == '{' ? '}' : ']';
      ++_p;
      SkipBlanks();
      if (Take(close)) return true;
      for (;;) {
        SkipBlanks();
        if (c == '{') {
          std::string ignored;
          if (!String(&ignored)) return false;
          SkipBlanks();
          if (!Take(':')) return false;
          SkipBlanks();
        }
        if (!SkipValue(depth + 1)) return false;
        SkipBlanks();
        if (Take(close)) return true;
        if (!Take(',')) return false;
      }
    }
    // Numbers, true, false and null are skipped as any nonempty run up to a delimiter, without
    // checking their spelling.
    size_t start = _p;
    while (_p < _s.size() && std::string("{}[],: \t\r\n\"").find(_s[_p]) == std::string::npos) ++_p;
    return _p > start;
  }

  const std::string& _s;
  size_t _p = 0;
};

}  // namespace

std::string JsonTextField(const std::string& json, const char* key) { return JsonScanner(json).Field(key); }

std::string ImageFileVersion(ByteRange file) {
  ElfImage elf;
  // A file that parses as ELF is never tried as PE: without a note or a text "version" field the
  // result is empty.
  if (elf.Parse(file)) return JsonTextField(ReadElfPackageNote(file), "version");
  // A file with no version resource gives an empty range, which ReadNode rejects, so the result is
  // empty.
  return VersionResourceFileVersion(FindPeVersionResource(file));
}

}  // namespace Platform
