// Resource names: UTF-8 in the engine, UTF-16 in a PE file. Names are
// compared upper-cased, and a module lists them in the order a PE resource
// directory keeps them: by upper-case UTF-16 code units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

// A span of bytes inside a file image or a module.
struct ByteRange {
  const unsigned char* data = nullptr;
  size_t size = 0;
};

// UTF-8 to UTF-16; false on a malformed sequence (the name is then not
// representable in a PE file).
bool Utf8ToUtf16(const std::string& text, std::u16string* out);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);
// Upper case for resource names (ASCII and Latin-1 letters).
std::u16string UpperResourceName(const std::u16string& name);
// The upper-cased UTF-8 name, or empty when `name` is not valid UTF-8.
std::string UpperResourceName(const std::string& name);
// The module order: upper-case UTF-16 code units, shorter first on a tie.
bool ResourceNameLess(const std::string& a, const std::string& b);

// Little-endian reads from a range the caller has checked.
inline uint16_t LoadU16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t LoadU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t LoadU64(const unsigned char* p) { return LoadU32(p) | uint64_t(LoadU32(p + 4)) << 32; }

// True when [offset, offset + size) lies inside a range of `total` bytes.
inline bool Fits(uint64_t offset, uint64_t size, uint64_t total) { return offset <= total && size <= total - offset; }

}  // namespace Platform

namespace Platform {

// One string-named raw-data resource: its upper-case name and its bytes.
struct NamedResource {
  std::string name;
  ByteRange bytes;
  uint32_t time = 0;  // seconds since 1970 where the format keeps one
};

}  // namespace Platform
