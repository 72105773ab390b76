// Test helper: the smallest programs the resource code accepts, made byte
// by byte: a 64-bit PE with one code section (it returns 0) and a 64-bit
// ELF with only a section name table.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/ResourceName.h"

namespace program_images {

inline void Put(std::string& s, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}

// `pe32plus` false gives the 32-bit form (only its magic differs here).
inline std::string MinimalPe(bool pe32plus = true) {
  std::string s(0x400, '\0');
  s[0] = 'M';
  s[1] = 'Z';
  Put(s, 0x3C, 0x40, 4);
  Put(s, 0x40, 0x4550, 4);           // "PE\0\0"
  size_t coff = 0x44, opt = coff + 20;
  Put(s, coff, 0x8664, 2);           // x86-64
  Put(s, coff + 2, 1, 2);            // one section
  Put(s, coff + 16, 240, 2);         // optional header size
  Put(s, coff + 18, 0x22, 2);        // executable, large address aware
  Put(s, opt, pe32plus ? 0x20B : 0x10B, 2);
  Put(s, opt + 16, 0x1000, 4);       // entry point
  Put(s, opt + 20, 0x1000, 4);       // base of code
  Put(s, opt + 24, 0x140000000ull, 8);
  Put(s, opt + 32, 0x1000, 4);       // section alignment
  Put(s, opt + 36, 0x200, 4);        // file alignment
  Put(s, opt + 40, 6, 2);            // OS version
  Put(s, opt + 48, 6, 2);            // subsystem version
  Put(s, opt + 56, 0x2000, 4);       // size of image
  Put(s, opt + 60, 0x200, 4);        // size of headers
  Put(s, opt + 68, 3, 2);            // console
  Put(s, opt + 70, 0x100, 2);        // NX compatible
  Put(s, opt + 72, 0x100000, 8);
  Put(s, opt + 80, 0x1000, 8);
  Put(s, opt + 88, 0x100000, 8);
  Put(s, opt + 96, 0x1000, 8);
  Put(s, opt + 108, 16, 4);          // directories
  size_t section = opt + 240;
  s.replace(section, 5, ".text");
  Put(s, section + 8, 3, 4);
  Put(s, section + 12, 0x1000, 4);
  Put(s, section + 16, 0x200, 4);
  Put(s, section + 20, 0x200, 4);
  Put(s, section + 36, 0x60000020, 4);
  s.replace(0x200, 3, "\x31\xC0\xC3");  // xor eax, eax; ret
  return s;
}

inline std::string MinimalElf() {
  const std::string names = std::string("\0.shstrtab\0", 11);
  std::string s(64, '\0');
  s.replace(0, 4, "\x7f" "ELF");
  s[4] = 2;  // 64-bit
  s[5] = 1;  // little-endian
  s[6] = 1;
  Put(s, 16, 2, 2);   // executable
  Put(s, 18, 62, 2);  // x86-64
  Put(s, 20, 1, 4);
  Put(s, 52, 64, 2);
  Put(s, 54, 56, 2);
  Put(s, 58, 64, 2);
  Put(s, 60, 2, 2);   // sections
  Put(s, 62, 1, 2);   // name table index
  s += names;
  while (s.size() % 8) s += '\0';
  Put(s, 40, s.size(), 8);
  std::string table(128, '\0');
  Put(table, 64, 1, 4);       // name ".shstrtab"
  Put(table, 64 + 4, 3, 4);   // string table
  Put(table, 64 + 24, 64, 8);
  Put(table, 64 + 32, names.size(), 8);
  Put(table, 64 + 48, 1, 8);
  return s + table;
}

// The kinds of program, for tests that run once with each.
struct Kind {
  const char* name;
  std::string (*image)();
};
inline const Kind kKinds[] = {
    {"pe", [] { return MinimalPe(); }},
    {"elf", [] { return MinimalElf(); }},
};

// The bytes of a resource as text.
inline std::string Text(Platform::ByteRange r) { return std::string(reinterpret_cast<const char*>(r.data), r.size); }

}  // namespace program_images
