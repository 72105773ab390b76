// Resource names: conversions, upper case and the module order.
#include "Platform/ResourceName.h"

namespace Platform {

bool Utf8ToUtf16(const std::string& text, std::u16string* out) {
  out->clear();
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    uint32_t c = s[i];
    // The lead byte gives the count of continuation bytes; leads from 0x80 to 0xBF and from 0xF8
    // up give -1 and fail.
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    // Also false when the sequence would run past the end of the text.
    if (extra < 0 || size_t(extra) >= n - i) return false;
    if (extra > 0) c &= 0x3Fu >> extra;
    for (int k = 1; k <= extra; ++k) {
      unsigned char b = s[i + size_t(k)];
      if ((b & 0xC0) != 0x80) return false;
      // For C3 A9 the lead keeps 0x03 and the result is 0x03 << 6 | 0x29 = 0xE9.
      c = c << 6 | (b & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C1 81 decodes to 0x41, below 0x80), values past 0x10FFFF and
    // surrogate code points.
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c >= 0x10000) {
      c -= 0x10000;
      // For example, 0x1F600 becomes 0xD83D followed by 0xDE00.
      out->push_back(char16_t(0xD800 + (c >> 10)));
      out->push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
      out->push_back(char16_t(c));
    }
    i += size_t(extra) + 1;
  }
  return true;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12);
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18);
      out += char(0x80 | (c >> 12 & 0x3F));
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string UpperResourceName(const std::u16string& name) {
  std::u16string out = name;
  for (char16_t& c : out) {
    // The Latin-1 lower-case range 0xE0 to 0xFE, except 0xF7, shifts down by 0x20 like ASCII; 0xFF
    // maps outside Latin-1, to 0x178.
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
      c = char16_t(c - 0x20);
    } else if (c == 0xFF) {
      c = 0x178;
    }
  }
  return out;
}

std::string UpperResourceName(const std::string& name) {
  std::u16string wide;
  if (!Utf8ToUtf16(name, &wide)) return std::string();
  return Utf16ToUtf8(UpperResourceName(wide));
}

bool ResourceNameLess(const std::string& a, const std::string& b) {
  std::u16string wa, wb;
  Utf8ToUtf16(a, &wa);
  Utf8ToUtf16(b, &wb);
  // std::u16string compares code units in order and puts a proper prefix first, which gives the
  // shorter-first rule on a tie.
  return UpperResourceName(wa) < UpperResourceName(wb);
}

}  // namespace Platform
