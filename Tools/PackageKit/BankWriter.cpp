#include "Tools/PackageKit/BankWriter.h"

#include <algorithm>
#include <cstring>

#include "El/QStream/QFBank.h"
#include "Tools/PackageKit/LzssEncoder.h"
#include "Platform/File.h"
#include "Platform/System.h"

namespace PackageKit {

namespace {

constexpr size_t kFieldsSize = 20;  // five u32 after each name

void PutU32(std::vector<unsigned char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void PutText(std::vector<unsigned char>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

bool ReadWholeFile(const std::string& path, uint64_t size, std::string* data) {
  const Platform::FileFunctions& files = Platform::Files();
  Platform::FileHandle h = files.OpenRead(path.c_str());
  if (!Platform::IsValid(h)) return false;
  data->resize(size_t(size));
  int64_t got = size ? files.ReadAt(h, data->data(), size_t(size), 0) : 0;
  char extra;
  bool grown = files.ReadAt(h, &extra, 1, size) > 0;
  files.Close(h);
  return got == int64_t(size) && !grown;
}

}  // namespace

// Where the bank goes: a file being written or memory.
class BankWriter::Sink {
 public:
  virtual ~Sink() = default;
  virtual bool Write(const void* data, size_t size) = 0;
  virtual bool SeekTo(uint64_t pos) = 0;
  // Appends exactly `size` bytes of the file `path`.
  virtual bool CopyFile(const std::string& path, uint64_t size) = 0;
};

class BankWriter::FileSink : public Sink {
 public:
  explicit FileSink(Platform::FileHandle h, uint64_t start = 0) : _h(h), _start(start) {}
  bool Write(const void* data, size_t size) override {
    return size == 0 || Platform::Files().Write(_h, data, size) == int64_t(size);
  }
  bool SeekTo(uint64_t pos) override { return Platform::Files().Seek(_h, _start + pos); }
  bool CopyFile(const std::string& path, uint64_t size) override {
    const Platform::FileFunctions& files = Platform::Files();
    Platform::FileHandle from = files.OpenRead(path.c_str());
    if (!Platform::IsValid(from)) return false;
    int64_t copied = size ? files.CopyRange(from, 0, _h, size) : 0;
    char extra;
    bool grown = files.ReadAt(from, &extra, 1, size) > 0;
    files.Close(from);
    return copied == int64_t(size) && !grown;
  }

 private:
  Platform::FileHandle _h;
  uint64_t _start;
};

class BankWriter::MemorySink : public Sink {
 public:
  explicit MemorySink(std::vector<unsigned char>* out) : _out(out) { _out->clear(); }
  bool Write(const void* data, size_t size) override {
    if (_pos + size > _out->size()) _out->resize(_pos + size);
    if (size) memcpy(_out->data() + _pos, data, size);
    _pos += size;
    return true;
  }
  bool SeekTo(uint64_t pos) override {
    if (pos > _out->size()) _out->resize(size_t(pos));
    _pos = size_t(pos);
    return true;
  }
  bool CopyFile(const std::string& path, uint64_t size) override {
    std::string data;
    return ReadWholeFile(path, size, &data) && Write(data.data(), data.size());
  }

 private:
  std::vector<unsigned char>* _out;
  size_t _pos = 0;
};

void BankWriter::AddFile(const std::string& name, const std::string& path, uint32_t time) {
  _entries.push_back({name, path, std::string(), time});
}

void BankWriter::AddData(const std::string& name, const std::string& data, uint32_t time) {
  _entries.push_back({name, std::string(), data, time});
}

bool BankWriter::Check(std::string* error) const {
  uint64_t total = 0;
  if (_prefix.size() > size_t(QFBank::kMaxName) || _prefix.find('\0') != std::string::npos) {
    *error = "the prefix must have at most " + std::to_string(QFBank::kMaxName) + " bytes";
    return false;
  }
  for (const auto& [name, value] : _properties) {
    if (name.empty() || name.size() > size_t(QFBank::kMaxName) || value.size() > size_t(QFBank::kMaxName) ||
        name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
      *error = "property '" + name + "': a name of 1 to 1023 bytes and a value of at most 1023 bytes are needed";
      return false;
    }
  }
  for (const Entry& e : _entries) {
    if (e.name.empty() || e.name.size() > kMaxNameLength || e.name.find('\0') != std::string::npos) {
      *error = "'" + e.name.substr(0, 80) + "': an entry name must have 1 to " + std::to_string(kMaxNameLength) +
               " bytes";
      return false;
    }
    uint64_t size = e.data.size();
    if (!e.path.empty()) {
      Platform::FileInfo info;
      if (!Platform::GetFileInfo(e.path.c_str(), &info) || info.isFolder) {
        *error = e.path + ": cannot read the file";
        return false;
      }
      size = info.size;
    }
    if (size > kMaxSize) {
      *error = e.path.empty() ? e.name : e.path;
      *error += ": too large for a bank (" + std::to_string(size) + " bytes; an entry holds at most " +
                std::to_string(kMaxSize) + ")";
      return false;
    }
    total += size + e.name.size() + 1 + kFieldsSize;
  }
  if (total > kMaxSize) {
    *error = "the files are too large for one bank (" + std::to_string(total) + " bytes; a bank holds at most " +
             std::to_string(kMaxSize) + ")";
    return false;
  }
  return true;
}

std::vector<unsigned char> BankWriter::HeaderBytes(const std::vector<uint32_t>& methods,
                                                   const std::vector<uint32_t>& unpacked,
                                                   const std::vector<uint32_t>& sizes) const {
  std::vector<unsigned char> out;
  if (!_prefix.empty() || !_properties.empty()) {
    out.push_back(0);  // empty name
    PutU32(out, QFBank::kVersionMagic);
    for (int i = 0; i < 4; ++i) PutU32(out, 0);
    if (!_prefix.empty()) {
      PutText(out, "prefix");
      PutText(out, _prefix);
    }
    for (const auto& [name, value] : _properties) {
      PutText(out, name);
      PutText(out, value);
    }
    out.push_back(0);
  }
  for (size_t i = 0; i < _entries.size(); ++i) {
    PutText(out, _entries[i].name);
    PutU32(out, methods.empty() ? 0 : methods[i]);
    PutU32(out, unpacked.empty() ? 0 : unpacked[i]);
    PutU32(out, 0);  // offset: the reader computes it
    PutU32(out, _entries[i].time);
    PutU32(out, sizes.empty() ? 0 : sizes[i]);
  }
  out.push_back(0);  // the terminating entry
  for (int i = 0; i < 5; ++i) PutU32(out, 0);
  return out;
}

bool BankWriter::WriteTo(Sink& sink, std::string* error) const {
  if (!Check(error)) return false;
  size_t headerSize = HeaderBytes({}, {}, {}).size();
  std::vector<uint32_t> methods(_entries.size()), unpacked(_entries.size()), sizes(_entries.size());
  if (!sink.SeekTo(headerSize)) {
    *error = "cannot write the bank";
    return false;
  }
  LzssEncoder encoder;
  std::vector<unsigned char> packed;
  uint64_t total = headerSize;
  for (size_t i = 0; i < _entries.size(); ++i) {
    const Entry& e = _entries[i];
    uint64_t size = e.data.size();
    if (!e.path.empty()) {
      Platform::FileInfo info;
      if (!Platform::GetFileInfo(e.path.c_str(), &info)) {
        *error = e.path + ": cannot read the file";
        return false;
      }
      size = info.size;
    }
    bool ok;
    if (_compress && size > 0) {
      std::string fileData;
      const std::string* data = &e.data;
      if (!e.path.empty()) {
        if (!ReadWholeFile(e.path, size, &fileData)) {
          *error = e.path + ": cannot read the file, or it changed while it was packed";
          return false;
        }
        data = &fileData;
      }
      packed.clear();
      encoder.Encode(data->data(), data->size(), packed);
      if (packed.size() < data->size()) {
        methods[i] = QFBank::kMethodLzss;
        unpacked[i] = uint32_t(data->size());
        sizes[i] = uint32_t(packed.size());
        ok = sink.Write(packed.data(), packed.size());
      } else {
        sizes[i] = uint32_t(data->size());
        ok = sink.Write(data->data(), data->size());
      }
    } else if (!e.path.empty()) {
      sizes[i] = uint32_t(size);
      ok = sink.CopyFile(e.path, size);
      if (!ok) {
        *error = e.path + ": cannot read the file, or it changed while it was packed";
        return false;
      }
    } else {
      sizes[i] = uint32_t(size);
      ok = sink.Write(e.data.data(), e.data.size());
    }
    if (!ok) {
      *error = "cannot write the bank";
      return false;
    }
    total += sizes[i];
  }
  if (total > kMaxSize) {
    *error = "the files are too large for one bank";
    return false;
  }
  std::vector<unsigned char> header = HeaderBytes(methods, unpacked, sizes);
  if (!sink.SeekTo(0) || !sink.Write(header.data(), header.size())) {
    *error = "cannot write the bank";
    return false;
  }
  return true;
}

bool BankWriter::WriteToMemory(std::vector<unsigned char>* out, std::string* error) const {
  MemorySink sink(out);
  return WriteTo(sink, error);
}

bool BankWriter::WriteStoredAt(Platform::FileHandle h, uint64_t start, std::string* error) const {
  if (_compress) {
    *error = "a bank written in place must store its entries";
    return false;
  }
  FileSink sink(h, start);
  return WriteTo(sink, error) && sink.SeekTo(StoredSize());
}

uint64_t BankWriter::StoredSize() const {
  uint64_t total = HeaderBytes({}, {}, {}).size();
  for (const Entry& e : _entries) {
    Platform::FileInfo info;
    total += e.path.empty() ? e.data.size() : Platform::GetFileInfo(e.path.c_str(), &info) ? info.size : 0;
  }
  return total;
}

bool BankWriter::Write(const std::string& path, std::string* error) const {
  std::string temp = path + ".tmp" + std::to_string(Platform::CurrentProcessId());
  const Platform::FileFunctions& files = Platform::Files();
  Platform::FileHandle h = files.OpenWrite(temp.c_str(), false);
  if (!Platform::IsValid(h)) {
    *error = path + ": cannot create the bank";
    return false;
  }
  FileSink sink(h);
  bool ok = WriteTo(sink, error);
  if (!files.Close(h) && ok) {
    ok = false;
    *error = "cannot write the bank";
  }
  if (ok && !Platform::ReplaceFile(temp.c_str(), path.c_str())) {
    ok = false;
    *error = path + ": cannot create the bank";
  }
  if (!ok) Platform::DeleteFile(temp.c_str());
  return ok;
}

}  // namespace PackageKit
