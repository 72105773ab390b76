// Resource modules: the portable index shared by both systems; the system
// side (mapping files, the running program, Windows' own resource
// functions) is in the .inc files.
#include "Platform/Resource.h"

#include <unordered_map>

#include "Platform/File.h"
#include "Platform/Machine.h"
#include "Platform/ResourceElf.h"
#include "Platform/ResourcePe.h"
#include "Platform/ResourceVersion.h"

namespace Platform {

namespace {

// A read-only view of a whole file.
struct FileMapping {
  // `bytes` is the view that readers use; `base` and `handle` are what UnmapFile needs to release
  // it.
  ByteRange bytes;
  void* base = nullptr;
  uintptr_t handle = 0;
};

bool MapFile(const char* path, FileMapping* mapping);
void UnmapFile(FileMapping* mapping);

// The resources of a mapped PE or ELF image.
bool IndexImage(ByteRange image, std::vector<NamedResource>* entries) {
  ElfImage elf;
  if (elf.Parse(image)) {
    ReadElfRawData(image, entries);
    return true;
  }
  return ReadPeRawData(image, entries);
}

}  // namespace

struct SystemModule;

struct ResourceModule::State {
  FileMapping mapping;
  std::vector<NamedResource> entries;
  std::unordered_map<std::string, size_t> byName;
  SystemModule* system = nullptr;

  // Each name maps to its index in `entries`. A later duplicate overwrites the earlier one.
  void BuildIndex() {
    byName.reserve(entries.size());
    // A later entry of the same name wins, as in a bank.
    for (size_t i = 0; i < entries.size(); ++i) byName[entries[i].name] = i;
  }
};

}  // namespace Platform

#ifdef _WIN32
#include "Win32/Resource.inc"
#else
#include "Posix/Resource.inc"
#endif

namespace Platform {

ResourceModule::ResourceModule() = default;
ResourceModule::~ResourceModule() { Close(); }

bool ResourceModule::IsOpen() const { return _state != nullptr; }

// True only when an open module is being read through the system's functions.
bool ResourceModule::ReadBySystem() const { return _state && _state->system; }

void ResourceModule::Close() {
  if (!_state) return;
  // The system module is closed, then the file is unmapped, and then the state is dropped.
  CloseSystemModule(_state->system);
  UnmapFile(&_state->mapping);
  _state.reset();
}

// The state is installed only after mapping and indexing succeed; on any failure the module stays
// closed.
bool ResourceModule::OpenPortable(const char* path) {
  Close();
  auto state = std::make_unique<State>();
  if (!MapFile(path, &state->mapping)) return false;
  if (!IndexImage(state->mapping.bytes, &state->entries)) {
    UnmapFile(&state->mapping);
    return false;
  }
  state->BuildIndex();
  _state = std::move(state);
  return true;
}

bool ResourceModule::Open(const char* path, Reader reader) {
  Close();
  // The system reader is tried first, and its failure falls back to the portable reader.
  if (reader == Reader::System) {
    SystemModule* system = OpenSystemModule(path);
    if (system) {
      _state = std::make_unique<State>();
      _state->system = system;
      return true;
    }
  }
  return OpenPortable(path);
}

bool ResourceModule::OpenSelf() {
  Close();
  // A null path asks the system for the running program; otherwise SelfPath() is mapped.
  SystemModule* system = OpenSystemModule(nullptr);
  if (system) {
    _state = std::make_unique<State>();
    _state->system = system;
    return true;
  }
  return OpenPortable(SelfPath().c_str());
}

bool ResourceModule::Find(const char* name, ByteRange* bytes) const {
  if (!_state || !name) return false;
  // The lookup uses UpperResourceName's form of the name, so the index must hold names in that
  // form. A name that becomes empty fails.
  std::string upper = UpperResourceName(name);
  if (upper.empty()) return false;
  if (_state->system) return FindSystemResource(_state->system, upper, bytes);
  auto it = _state->byName.find(upper);
  if (it == _state->byName.end()) return false;
  *bytes = _state->entries[it->second].bytes;
  return true;
}

std::vector<NamedResource> ResourceModule::List() const {
  if (!_state) return {};
  if (_state->system) return ListSystemResources(_state->system);
  // A copy of the portable index, with every entry, duplicates included.
  return _state->entries;
}

std::string ReadExeFileVersionPortable(const char* path) {
  FileMapping mapping;
  // Gives an empty string when the file cannot be mapped; the mapping is released before
  // returning.
  if (!MapFile(path, &mapping)) return std::string();
  std::string version = ImageFileVersion(mapping.bytes);
  UnmapFile(&mapping);
  return version;
}

std::string ReadExeFileVersion(const char* path) {
  std::string version;
  // The system's answer wins; the portable reader is used only when that fails.
  if (SystemFileVersion(path, &version)) return version;
  return ReadExeFileVersionPortable(path);
}

}  // namespace Platform
