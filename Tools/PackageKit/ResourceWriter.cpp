/*
 * Holds a program image read whole into memory and a list of resources kept sorted by
 * ResourceNameLess. Open fills the list from the resources already in the program, and AddFile,
 * AddData and Remove then edit it. Names are checked and upper-cased before they enter the list,
 * and a name already present is replaced in place while keeping its language. Write passes the
 * image, the list, the optional version and, for PE programs, the optional icon to WritePeProgram
 * or WriteElfProgram, chosen by which parser accepted the image in Open.
 */
#include "Tools/PackageKit/ResourceWriter.h"

#include <algorithm>

#include "Platform/File.h"
#include "Platform/ResourceElf.h"
#include "Platform/ResourcePe.h"

namespace PackageKit {

namespace {

// Fails for a folder, a file that cannot be opened or a short read. A file of size 0 reads nothing
// and succeeds with an empty vector.
bool ReadProgram(const std::string& path, std::vector<unsigned char>* out) {
  Platform::FileInfo info;
  if (!Platform::GetFileInfo(path.c_str(), &info) || info.isFolder) return false;
  const Platform::FileFunctions& files = Platform::Files();
  Platform::FileHandle h = files.OpenRead(path.c_str());
  if (!Platform::IsValid(h)) return false;
  out->resize(size_t(info.size));
  int64_t got = info.size ? files.ReadAt(h, out->data(), out->size(), 0) : 0;
  files.Close(h);
  return got == int64_t(info.size);
}

}  // namespace

// Clears the items, the owned data and the version request; the icon and fixed-time settings are
// left as they were.
bool ResourceWriter::Open(const std::string& program, std::string* error) {
  _items.clear();
  _owned.clear();
  _setVersion = false;
  _program = program;
  if (!ReadProgram(program, &_image)) {
    *error = program + ": cannot read the file";
    return false;
  }
  // This range points into _image, so it and every item made from it below stay valid only while
  // _image is not read again.
  Platform::ByteRange image{_image.data(), _image.size()};
  Platform::PeImage pe;
  Platform::ElfImage elf;
  std::vector<Platform::NamedResource> existing;
  _pe = pe.Parse(image);
  // PE is tried first; the ELF parser runs only when the PE parser rejects the image.
  bool elfFile = !_pe && elf.Parse(image);
  if (!_pe && !elfFile) {
    *error = program + ": not a Windows (PE) or Linux (ELF) program";
    return false;
  }
  // The format check's own message is prefixed with the program's path.
  if (!(_pe ? CheckPeProgram(image, error) : CheckElfProgram(image, error))) {
    *error = program + ": " + *error;
    return false;
  }
  if (_pe) {
    Platform::ReadPeRawData(image, &existing);
  } else {
    Platform::ReadElfRawData(image, &existing);
  }
  // Existing resources point into _image, have no path, and keep their time and language; Put
  // places each one in sorted order.
  for (const Platform::NamedResource& r : existing) Put({r.name, r.bytes, {}, r.bytes.size, r.time, r.language});
  return true;
}

// On success upper holds the upper-cased name. The length limit counts UTF-16 units of the
// upper-cased form, so 255 ASCII characters pass and 256 fail. The error message shows at most the
// first 40 bytes of the name.
bool ResourceWriter::CheckName(const std::string& name, std::string* upper, std::string* error) const {
  *upper = Platform::UpperResourceName(name);
  if (name.empty()) {
    *error = "a resource name must not be empty";
  } else if (upper->empty() || name.find('\0') != std::string::npos) {
    *error = "'" + name + "': a resource name must be UTF-8 text";
  } else {
    std::u16string wide;
    Platform::Utf8ToUtf16(*upper, &wide);
    if (wide.size() <= kMaxNameLength) return true;
    *error = "'" + name.substr(0, 40) + "...': a resource name has at most " + std::to_string(kMaxNameLength) +
             " characters";
  }
  return false;
}

// The binary search needs _items already sorted by ResourceNameLess, and the insert keeps it so.
void ResourceWriter::Put(ResourceItem item) {
  auto at = std::lower_bound(_items.begin(), _items.end(), item.name, [](const ResourceItem& a, const std::string& n) {
    return Platform::ResourceNameLess(a.name, n);
  });
  // lower_bound only finds the first name not less than this one, so equality is checked
  // separately. On a replacement the new item takes the old item's language.
  if (at != _items.end() && at->name == item.name) {
    item.language = at->language;
    *at = std::move(item);
  } else {
    _items.insert(at, std::move(item));
  }
}

bool ResourceWriter::AddFile(const std::string& name, const std::string& path, std::string* error) {
  std::string upper;
  if (!CheckName(name, &upper, error)) return false;
  Platform::FileInfo info;
  if (!Platform::GetFileInfo(path.c_str(), &info) || info.isFolder) {
    *error = path + ": cannot read the file";
    return false;
  }
  if (info.size > kMaxResourceSize) {
    *error = path + ": a resource holds at most 2 GiB";
    return false;
  }
  // No memory range and a path are given; the time is the fixed time when one was set, or else the
  // file's mtime cut to 32 bits.
  Put({upper, {}, path, info.size, _timeFixed ? _fixedTime : uint32_t(info.mtime), 0});
  return true;
}

bool ResourceWriter::AddData(const std::string& name, const std::string& data, std::string* error) {
  std::string upper;
  if (!CheckName(name, &upper, error)) return false;
  if (data.size() > kMaxResourceSize) {
    *error = upper + ": a resource holds at most 2 GiB";
    return false;
  }
  // _owned is a deque, so push_back never moves earlier strings, and the ranges made by earlier
  // AddData calls stay valid.
  _owned.push_back(data);
  const std::string& kept = _owned.back();
  Put({upper, {reinterpret_cast<const unsigned char*>(kept.data()), kept.size()}, {}, kept.size(), 0, 0});
  return true;
}

// A linear search for the exact upper-cased name. When the upper-cased form is empty, the message
// names the resource as given.
bool ResourceWriter::Remove(const std::string& name, std::string* error) {
  std::string upper = Platform::UpperResourceName(name);
  auto it = std::find_if(_items.begin(), _items.end(), [&](const ResourceItem& r) { return r.name == upper; });
  if (upper.empty() || it == _items.end()) {
    *error = "no resource named " + (upper.empty() ? name : upper);
    return false;
  }
  _items.erase(it);
  return true;
}

// Reads only the in-memory image, so output may be the program's own path.
bool ResourceWriter::Write(const std::string& output, std::string* error, ResourceOutput* tail) const {
  Platform::ByteRange image{_image.data(), _image.size()};
  // A null version pointer tells the writer that no version was set.
  const std::string* version = _setVersion ? &_version : nullptr;
  return _pe ? WritePeProgram(image, _items, version, _program, output, error, tail, _setIcon ? &_icon : nullptr)
             : WriteElfProgram(image, _items, version, _program, output, error, tail);
}

// Accepted only for a PE image; the icon is copied now and applied when Write runs.
bool ResourceWriter::SetIcon(const IconResource& icon, std::string* error) {
  if (!_pe) {
    *error = _program + ": a Linux program carries no icon (its .desktop file names one)";
    return false;
  }
  _icon = icon;
  _setIcon = true;
  return true;
}

}  // namespace PackageKit
