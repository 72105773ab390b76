// Where a patch's payload comes from: the named raw-data resources of a
// module (the patch program itself or a file named on its command line).
// The run reads them only through IPayload, so a module reader of any
// system, or a list in memory, can serve.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PayloadBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

class IPayload {
 public:
  virtual ~IPayload() = default;
  // The resource of this exact upper-case name; the bytes stay owned by the
  // payload.
  virtual bool Find(const std::string& upperName, PayloadBytes* bytes) const = 0;
  // The names of all string-named resources, in the module's order.
  virtual std::vector<std::string> Names() const = 0;
};

// Resources held in memory, in the order they were added (tools and tests).
class MemoryPayload : public IPayload {
 public:
  void Add(const std::string& name, std::string bytes);
  bool Find(const std::string& upperName, PayloadBytes* bytes) const override;
  std::vector<std::string> Names() const override;

 private:
  std::vector<std::pair<std::string, std::string>> _entries;
};

// Resource names are looked up upper-cased, at most 511 characters of them.
std::string PayloadResourceName(const char* name);
bool FindPayloadResource(const IPayload& payload, const char* name, PayloadBytes* bytes);

// The names starting with `prefix` (ignoring case), in payload order.
std::vector<std::string> PayloadEntries(const IPayload& payload, const char* prefix);
