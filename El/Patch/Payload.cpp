// Payload lookups.
#include "El/Patch/Payload.h"

#include <cstring>

namespace {
constexpr size_t kMaxName = 511;

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool StartsWithIgnoringCase(const std::string& text, const char* prefix) {
  size_t n = strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (UpperAscii(text[i]) != UpperAscii(prefix[i])) return false;
  return true;
}
}  // namespace

void MemoryPayload::Add(const std::string& name, std::string bytes) { _entries.emplace_back(name, std::move(bytes)); }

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
  std::string upper(name, strnlen(name, kMaxName));
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

bool FindPayloadResource(const IPayload& payload, const char* name, PayloadBytes* bytes) {
  return payload.Find(PayloadResourceName(name), bytes);
}

std::vector<std::string> PayloadEntries(const IPayload& payload, const char* prefix) {
  std::vector<std::string> entries;
  for (const std::string& name : payload.Names())
    if (StartsWithIgnoringCase(name, prefix)) entries.push_back(name);
  return entries;
}
