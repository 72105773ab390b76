// Payload lookups.
#include "El/Patch/Payload.h"

#include <cstring>

#include "Platform/AsciiCase.h"

namespace {
// Names are cut at this many characters before upper-casing, so two names that agree in their
// first 511 characters look up alike.
constexpr size_t kMaxName = 511;

}  // namespace

void MemoryPayload::Add(const std::string& name, std::string bytes) { _entries.emplace_back(name, std::move(bytes)); }

// A linear search that normalizes each stored name per lookup, so Add may take any case; when two
// names normalize alike the first added wins.
bool MemoryPayload::Find(const std::string& upperName, PayloadBytes* bytes) const {
  for (const auto& e : _entries)
    if (PayloadResourceName(e.first.c_str()) == upperName) {
      bytes->data = reinterpret_cast<const uint8_t*>(e.second.data());
      bytes->size = e.second.size();
      return true;
    }
  return false;
}

std::vector<std::string> MemoryPayload::Names() const {
  std::vector<std::string> names;
  for (const auto& e : _entries) names.push_back(PayloadResourceName(e.first.c_str()));
  return names;
}

std::string PayloadResourceName(const char* name) {
  return Platform::UpperAscii(std::string(name, strnlen(name, kMaxName)));
}

bool FindPayloadResource(const IPayload& payload, const char* name, PayloadBytes* bytes) {
  return payload.Find(PayloadResourceName(name), bytes);
}

// The prefix test ignores case itself, so neither the payload's names nor `prefix` need to be
// upper case.
std::vector<std::string> PayloadEntries(const IPayload& payload, const char* prefix) {
  std::vector<std::string> entries;
  for (const std::string& name : payload.Names())
    if (Platform::StartsWithIgnoringCase(name, prefix)) entries.push_back(name);
  return entries;
}
