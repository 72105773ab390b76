// A patch's payload read from a module's resources: the patch program
// itself, or a file named on its command line opened as data.
#pragma once

#include "Platform/Resource.h"
#include "El/Patch/Payload.h"

class ModulePayload : public IPayload {
 public:
  // The running program.
  bool OpenSelf() { return _module.OpenSelf(); }
  // Another program file, read as data only.
  bool Open(const char* path) { return _module.Open(path); }
  bool Find(const std::string& upperName, PayloadBytes* bytes) const override;
  std::vector<std::string> Names() const override;

 private:
  Platform::ResourceModule _module;
};
