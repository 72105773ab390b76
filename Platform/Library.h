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

  // Typed calls of the prerequisite and Game Explorer libraries. Each
  // calls the export `name` of the shape given (texts are handed over in
  // the system's ANSI code page, GUIDs as 16 bytes in the system's layout)
  // and answers false when there is no such export.
  // int f(uint32_t* first, uint32_t* second)
  bool CallWithTwoNumbers(const char* name, uint32_t* first, uint32_t* second, int32_t* result) const;
  // int f(window, char* text, uint32_t flags)
  bool CallWithWindowTextFlags(const char* name, uintptr_t window, const std::string& text, uint32_t flags,
                               int32_t* result) const;
  // HRESULT f(const char* first, const char* second, int scope, GUID* guid)
  bool CallWithTwoTextsScopeGuid(const char* name, const std::string& first, const std::string& second, int scope,
                                 void* guid, int32_t* result) const;
  // HRESULT f(int scope, GUID* guid, BOOL flag, int index, const char* texts[3])
  bool CallWithScopeGuidFlagIndexTexts(const char* name, int scope, void* guid, bool flag, int index,
                                       const std::string& first, const std::string& second, const std::string& third,
                                       int32_t* result) const;

 private:
  uintptr_t _handle = 0;
};

}  // namespace Platform
