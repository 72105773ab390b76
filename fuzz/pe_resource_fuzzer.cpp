// The portable PE reader on arbitrary bytes: headers, the resource tree
// (loops, shared directories, huge counts), raw-data lookups. Every range it
// hands out must lie inside the input.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Platform/ResourcePe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Platform::ByteRange file{data, size};
  auto inside = [&](Platform::ByteRange r) {
    if (r.size && (r.data < data || r.data + r.size > data + size)) abort();
  };
  Platform::PeImage image;
  if (!image.Parse(file)) return 0;
  std::vector<Platform::PeResourceItem> items;
  Platform::ReadPeResourceTree(image, &items);
  for (const auto& item : items) inside(item.data);
  std::vector<Platform::NamedResource> entries;
  Platform::ReadPeRawData(file, &entries);
  if (entries.size() > items.size()) abort();
  for (const auto& e : entries) {
    inside(e.bytes);
    if (e.name.empty()) abort();
  }
  inside(Platform::FindPeVersionResource(file));
  return 0;
}
