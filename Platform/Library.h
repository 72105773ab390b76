// Helper libraries a product installs with itself and the uninstaller
// calls, loaded from exactly the path given (never searched for, so no
// library planted elsewhere is picked up). Windows libraries exist only on
// Windows: elsewhere nothing loads.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

class Library {
 public:
  Library() = default;
  ~Library() { Free(); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // False (with LastError) when the library cannot be loaded.
  bool Load(const std::string& path);
  void Free();
  bool IsLoaded() const { return _handle != 0; }
  // Whether the library exports `name`.
  bool Has(const char* name) const;
  // Calls the exported `name`, a function of the system's calling
  // convention that takes a pointer to a 16-byte GUID and returns an
  // HRESULT; false when there is no such export.
  bool CallWithGuid(const char* name, void* guid, int32_t* result) const;

 private:
  uintptr_t _handle = 0;
};

}  // namespace Platform
