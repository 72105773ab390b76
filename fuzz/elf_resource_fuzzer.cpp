// The portable ELF reader on arbitrary bytes: the section table, the
// ".gkres" bank and the package note. Every range it hands out must lie
// inside the input.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Platform/ResourceBank.h"
#include "Platform/ResourceElf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Platform::ByteRange file{data, size};
  auto inside = [&](Platform::ByteRange r) {
    if (r.size && (r.data < data || r.data + r.size > data + size)) abort();
  };
  std::vector<Platform::NamedResource> entries;
  Platform::ElfImage image;
  if (image.Parse(file)) {
    for (const auto& s : image.sections) {
      Platform::ByteRange r;
      if (image.Bytes(s, &r)) inside(r);
    }
    Platform::ReadElfRawData(file, &entries);
    for (const auto& e : entries) inside(e.bytes);
    Platform::ReadElfPackageNote(file);
  }
  // The same bytes as a bare resource bank.
  Platform::ReadStoredBank(file, &entries);
  for (const auto& e : entries) inside(e.bytes);
  return 0;
}
