// Resources of a program: string-named raw-data resources, looked up by
// upper-cased name, and file versions.
//
// A module is the running program or another file opened as data only (no
// code of it runs). Windows programs keep resources in their PE resource
// tree; ELF programs in a section ".gkres" holding a bank of stored entries.
// Both kinds of file are read on every system: the system's own functions
// serve PE files on Windows, portable code everything else. Resource bytes
// are mapped, not copied, and stay valid while the module is open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ResourceName.h"

namespace Platform {

class ResourceModule {
 public:
  // Who reads a PE file: the system where it can (Windows), or the
  // portable reader (every system; tests compare the two).
  enum class Reader { System, Portable };

  ResourceModule();
  ~ResourceModule();
  ResourceModule(const ResourceModule&) = delete;
  ResourceModule& operator=(const ResourceModule&) = delete;

  // The running program's own file.
  bool OpenSelf();
  // Another program, as data. False when it cannot be read or is neither
  // a PE nor an ELF file; the module then finds nothing.
  bool Open(const char* path, Reader reader = Reader::System);
  void Close();
  bool IsOpen() const;
  // True when the system's own functions serve this module.
  bool ReadBySystem() const;

  // The resource named `name` (UTF-8, any case); false when there is none.
  bool Find(const char* name, ByteRange* bytes) const;
  // Every string-named raw-data resource in the module's order.
  std::vector<NamedResource> List() const;

  struct State;

 private:
  bool OpenPortable(const char* path);
  std::unique_ptr<State> _state;
};

// The version text of a program file (PE or ELF); empty when it has none
// or cannot be read.
std::string ReadExeFileVersion(const char* path);
// The same through the portable parsers only.
std::string ReadExeFileVersionPortable(const char* path);

// String `id` of the running program's string-table resources in exactly
// `language` (0 for the neutral table), as UTF-8. False when the program
// has no such string (always outside Windows, where programs carry none).
bool LoadStringResource(uint16_t language, int id, std::string* text);

// Gives `copy` the access permissions of `program` (on POSIX the execute
// bits too), so that a rewritten program still runs.
bool CopyProgramPermissions(const char* program, const char* copy);

}  // namespace Platform
