// A patch's payload read from a module's resources.
#include "El/Patch/ModulePayload.h"

// The range is handed on as the module gives it, so the bytes point into the module and nothing is
// copied here.
bool ModulePayload::Find(const std::string& upperName, PayloadBytes* bytes) const {
  Platform::ByteRange range;
  if (!_module.Find(upperName.c_str(), &range)) return false;
  bytes->data = range.data;
  bytes->size = range.size;
  return true;
}

// Names come in the module's List order as the module reports them; unlike MemoryPayload they are
// not upper-cased here.
std::vector<std::string> ModulePayload::Names() const {
  std::vector<std::string> names;
  for (const Platform::NamedResource& resource : _module.List()) names.push_back(resource.name);
  return names;
}
