// Adds, replaces and removes string-named raw-data resources, and sets the
// file version, in a copy of a program: a 64-bit PE file (its resource
// tree, keeping every other resource) or an ELF file (its ".gkres" bank and
// ".note.package" note). Works on any host; the output is complete or
// absent.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "Platform/ResourceName.h"
#include "Tools/PackageKit/ResourceOutput.h"

namespace PackageKit {

// One raw-data resource to write: bytes in memory or a whole file.
struct ResourceItem {
  std::string name;  // upper case
  Platform::ByteRange memory;
  std::string path;  // not empty: the bytes come from this file
  uint64_t size = 0;
  uint32_t time = 0;
  uint16_t language = 0;
};

// The icon of a Windows program: its images (RT_ICON, ids 1, 2, ...) and
// their directory (RT_GROUP_ICON) naming them.
struct IconResource {
  std::vector<std::string> images;
  std::string group;
};
// Reads an icon from an .ico file, or the first icon of a Windows program;
// false with a message.
bool ReadIcon(const std::string& path, IconResource* icon, std::string* error);

class ResourceWriter {
 public:
  static constexpr size_t kMaxNameLength = 255;
  static constexpr uint64_t kMaxResourceSize = uint64_t(1) << 31;

  // Reads the program; false with a message when it cannot take resources.
  bool Open(const std::string& program, std::string* error);
  bool IsPe() const { return _pe; }

  // `name` is upper-cased; a resource of the same name is replaced.
  bool AddFile(const std::string& name, const std::string& path, std::string* error);
  bool AddData(const std::string& name, const std::string& data, std::string* error);
  // False with a message naming the resource when there is none.
  bool Remove(const std::string& name, std::string* error);
  // Resources added from files afterwards carry `time` instead of the
  // file's own (reproducible output).
  void SetFixedTime(uint32_t time) {
    _fixedTime = time;
    _timeFixed = true;
  }
  void SetVersion(const std::string& text) {
    _version = text;
    _setVersion = true;
  }
  // The program's icon becomes this one (Windows programs only; false
  // with a message for a Linux one, which shows no icon of its own).
  bool SetIcon(const IconResource& icon, std::string* error);
  // The resources as they will be written, in the module's order.
  const std::vector<ResourceItem>& Items() const { return _items; }

  // Writes the program to `output` (which may be the program itself),
  // followed by `tail` when given (data appended behind the program).
  bool Write(const std::string& output, std::string* error, ResourceOutput* tail = nullptr) const;

 private:
  bool CheckName(const std::string& name, std::string* upper, std::string* error) const;
  void Put(ResourceItem item);

  std::string _program;
  std::vector<unsigned char> _image;
  bool _pe = false;
  std::vector<ResourceItem> _items;
  std::deque<std::string> _owned;  // bytes given to AddData
  std::string _version;
  bool _setVersion = false;
  IconResource _icon;
  bool _setIcon = false;
  uint32_t _fixedTime = 0;
  bool _timeFixed = false;
};

// The two formats; both take the items in the module's order. `program`
// is the file `image` was read from.
bool WritePeProgram(Platform::ByteRange image, const std::vector<ResourceItem>& items, const std::string* version,
                    const std::string& program, const std::string& output, std::string* error,
                    ResourceOutput* tail = nullptr, const IconResource* icon = nullptr);
bool CheckPeProgram(Platform::ByteRange image, std::string* error);
bool WriteElfProgram(Platform::ByteRange image, const std::vector<ResourceItem>& items, const std::string* version,
                    const std::string& program, const std::string& output, std::string* error,
                    ResourceOutput* tail = nullptr);
bool CheckElfProgram(Platform::ByteRange image, std::string* error);

}  // namespace PackageKit
