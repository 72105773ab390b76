#include "El/QStream/QFBank.h"

#include <algorithm>
#include <string>
#include <vector>

#include "El/QStream/FileServer.h"
#include "El/QStream/SSCompress.h"
#include "Es/AppFrame.h"
#include "Platform/File.h"

namespace {

// One entry as laid out in the table.
struct RawEntry {
  RString name;
  uint32_t method = 0;
  uint32_t unpacked = 0;
  uint32_t offset = 0;
  uint32_t time = 0;
  uint32_t length = 0;
  bool complete = true;  // every byte of it lay inside the data

  bool IsVersionHeader() const {
    return name.IsEmpty() && method == QFBank::kVersionMagic && time == 0 && length == 0;
  }
};

// A zero-terminated text; bytes beyond the first kMaxName are skipped up to
// the zero, so an over-long name does not spill into the fields after it.
// The end of the data ends the text as well and clears `complete`.
RString ReadText(QIStream& in, bool* complete = nullptr) {
  char buffer[QFBank::kMaxName + 1];
  int n = 0;
  for (;;) {
    int c = in.Get();
    if (c < 0 && complete) *complete = false;
    if (c <= 0) break;
    if (n < QFBank::kMaxName) buffer[n++] = char(c);
  }
  return RString(buffer, n);
}

// Missing bytes at the end of the data read as zero and clear `complete`.
uint32_t ReadU32(QIStream& in, bool* complete = nullptr) {
  unsigned char b[4] = {0, 0, 0, 0};
  if (in.Read(b, 4) != 4 && complete) *complete = false;
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void ReadEntry(QIStream& in, RawEntry& e) {
  e.complete = true;
  e.name = ReadText(in, &e.complete);
  e.method = ReadU32(in, &e.complete);
  e.unpacked = ReadU32(in, &e.complete);
  e.offset = ReadU32(in, &e.complete);
  e.time = ReadU32(in, &e.complete);
  e.length = ReadU32(in, &e.complete);
}

void SkipProperties(QIStream& in) {
  for (;;) {
    RString name = ReadText(in);
    if (name.IsEmpty()) break;
    ReadText(in);
  }
}

// Entry names are kept lower-case with "\" separators.
RString EntryName(const RString& raw) {
  RString name = raw;
  name.Lower();
  for (char* p = name.MutableData(); p && *p; ++p)
    if (*p == '/') *p = '\\';
  return name;
}

// A prefix that names a folder below the current one; plain-file overrides
// are looked for only there, never from the root or above.
bool IsRelativeFolder(const char* prefix) {
  if (!prefix[0] || prefix[0] == '\\' || prefix[0] == '/') return false;
  if (prefix[1] == ':') return false;
  std::string p(prefix);
  std::replace(p.begin(), p.end(), '/', '\\');
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find('\\', start);
    if (end == std::string::npos) end = p.size();
    if (p.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

constexpr int kMaxOverrideDepth = 64;

}  // namespace

// ---- QFBank ---------------------------------------------------------------

bool QFBank::MakeSource() {
  LogLine("Load bank %s", _fileName.Data());
  Ref<IFileBuffer> file = GFileServerFunctions()->CreateFileBuffer(_fileName);
  if (!file || file->IsError()) {
    ReportWarning("Error opening bank %s", _fileName.Data());
    _error = true;
    return false;
  }
  _source = file;
  return true;
}

bool QFBank::ReadVersionHeader() {
  if (!_source && !MakeSource()) return false;
  QIStreamDataSource in(_source.GetRef());
  RawEntry first;
  ReadEntry(in, first);
  if (!first.IsVersionHeader()) return true;
  for (;;) {
    RString name = ReadText(in);
    if (name.IsEmpty()) break;
    RString value = ReadText(in);
    if (RStringCompareI(name, "prefix") == 0) {
      if (_prefix.IsEmpty()) _prefix = value + "\\";
    } else {
      _properties.Add(BankProperty{name, value});
    }
  }
  return true;
}

bool QFBank::OpenRange(const char* path, QFileSize offset, QFileSize size) {
  if (!QIFileFunctions::FileExists(path)) {
    ReportWarning("Cannot open file '%s'", path);
    _error = true;
    return false;
  }
  _fileName = path;
  ResetTable();
  _source.Free();
  _error = false;
  if (size != 0) {
    LogLine("Load bank %s", path);
    Ref<IFileBuffer> file = GFileServerFunctions()->CreateFileBuffer(path);
    if (!file || file->IsError()) {
      ReportWarning("Error opening bank %s", path);
      _error = true;
      return false;
    }
    _source = new FileBufferSub(file.GetRef(), offset, size);
  }
  return ReadVersionHeader();
}

bool QFBank::OpenBuffer(IFileBuffer* buffer) {
  _fileName = RString();
  ResetTable();
  _source = buffer;
  _error = buffer == nullptr;
  if (_error) return false;
  return ReadVersionHeader();
}

// What an earlier open found belongs to that file; only the prefix stays.
void QFBank::ResetTable() {
  _files.Clear();
  _properties.Clear();
  _overridePaths.clear();
  _hasOverrides = false;
  _loaded = false;
  _damage = kIntact;
}

int QFBank::CountEntries(QIStream& in) {
  int n = 0;
  RawEntry e;
  for (;;) {
    ReadEntry(in, e);
    if (e.name.IsEmpty()) break;
    ++n;
  }
  return n;
}

// Inserts the entries up to the first empty name, each at the running sum
// of the data sizes before it; returns that sum with the terminating
// entry's data size added, and the position after the terminating entry.
QFileSize QFBank::ReadEntries(QIStream& in, QFileSize* terminatorEnd) {
  QFileSize sum = 0;
  RawEntry e;
  for (;;) {
    ReadEntry(in, e);
    if (!e.complete) _damage = kTableCut;
    if (e.name.IsEmpty()) break;
    FileInfo info;
    info.name = EntryName(e.name);
    info.tableName = e.name == info.name ? info.name : e.name;
    info.compressedMagic = e.method;
    info.uncompressedSize = e.unpacked;
    info.startOffset = sum;
    info.time = e.time;
    info.length = e.length;
    _files.Add(info);  // a later entry of the same name replaces the earlier one
    sum += e.length;
  }
  *terminatorEnd = in.TellG();
  return sum + e.length;
}

bool QFBank::Load() {
  if (_error) return false;
  if (_loaded) return true;
  _files.Clear();
  if (!_source && !MakeSource()) return false;

  QIStreamDataSource in(_source.GetRef());
  RawEntry first;
  ReadEntry(in, first);
  bool versionHeader = first.IsVersionHeader();
  in.SeekG(0);
  _files.Reserve(CountEntries(in));
  in.SeekG(0);
  QFileSize headerEnd = 0;
  QFileSize sum = ReadEntries(in, &headerEnd);
  if (_files.NItems() == 0 && versionHeader) {
    in.SeekG(0);
    ReadEntry(in, first);
    SkipProperties(in);
    QFileSize tableStart = in.TellG();
    _files.Reserve(CountEntries(in));
    in.SeekG(tableStart);
    sum = ReadEntries(in, &headerEnd);
  }
  _files.ForEach([headerEnd](FileInfo& info) { info.startOffset += headerEnd; });

  QFileSize expectedEnd = headerEnd + sum;
  _expectedSize = expectedEnd;
  in.SeekG(expectedEnd);
  if (in.TellG() != expectedEnd) {
    if (_damage == kIntact) _damage = kDataShort;
    ReportWarning("Data file too short '%s'. Expected %lld B, got %lld B", _fileName.Data(),
                  (long long)expectedEnd, (long long)in.TellG());
  }

  if (_plainFileOverrides && !_prefix.IsEmpty() && IsRelativeFolder(_prefix)) ScanOverrides(_prefix, RString());
  _files.Compact();
  _loaded = true;
  return true;
}

// Every file under `folder` whose path relative to the prefix names an
// entry replaces that entry.
void QFBank::ScanOverrides(const RString& folder, const RString& relative) {
  struct Pending {
    RString folder;
    RString relative;
    int depth;
  };
  std::vector<Pending> pending{{folder, relative, 0}};
  while (!pending.empty()) {
    Pending at = pending.back();
    pending.pop_back();
    std::vector<std::string> names;
    if (!Platform::ListFolder(at.folder, &names)) continue;
    for (const std::string& n : names) {
      RString path = at.folder + n.c_str();
      RString rel = at.relative + n.c_str();
      Platform::FileInfo st;
      if (!Platform::GetFileInfo(path, &st)) continue;
      if (st.isFolder) {
        // Links are not followed: a loop would never end.
        if (!st.isLink && at.depth < kMaxOverrideDepth) pending.push_back({path + "\\", rel + "\\", at.depth + 1});
        continue;
      }
      RString key = EntryName(rel);
      FileInfo* info = _files.Find(key);
      if (!info) continue;
      LogLine("Plain file version of %s used", rel.Data());
      info->loadFromFile = true;
      _overridePaths[key.Data()] = path;
      _hasOverrides = true;
    }
  }
}

void QFBank::Close() {
  _files.Clear();
  _overridePaths.clear();
  _source.Free();
}

const FileInfo* QFBank::Find(const char* name) const {
  char key[kMaxName + 1];
  int n = 0;
  for (; name[n] && n < kMaxName; ++n) key[n] = ToLowerAscii(name[n]);
  key[n] = 0;
  return _files.Find(key);
}

bool QFBank::FileExists(const char* name) { return Load() && Find(name) != nullptr; }

Ref<IFileBuffer> QFBank::Read(const char* name, QFileSize offset, QFileSize size) {
  if (!Load()) return nullptr;
  const FileInfo* info = Find(name);
  if (!info) return nullptr;
  if (size < 0) size = INT64_MAX;
  if (offset < 0) offset = 0;

  if (info->loadFromFile) {
    auto found = _overridePaths.find(info->name.Data());
    RString path = found != _overridePaths.end() ? found->second : _prefix + info->name;
    Ref<IFileBuffer> file = GFileServerFunctions()->CreateFileBuffer(path);
    if (file && !file->IsError()) {
      if (offset != 0 || size < file->GetSize()) return new FileBufferSub(file.GetRef(), offset, size);
      return file;
    }
  }
  switch (info->compressedMagic) {
    case kMethodStored: {
      QFileSize from = std::min<QFileSize>(offset, info->length);
      QFileSize length = std::min<QFileSize>(info->length - from, size);
      return new FileBufferSub(_source.GetRef(), info->startOffset + from, length);
    }
    case kMethodLzss: {
      Ref<IFileBuffer> decoded = Decode(*info);
      if (!decoded) return nullptr;
      if (offset != 0 || size < decoded->GetSize()) return new FileBufferSub(decoded.GetRef(), offset, size);
      return decoded;
    }
    default:
      GK_FAIL("Unknown compression manager");
      return nullptr;
  }
}

Ref<IFileBuffer> QFBank::Decode(const FileInfo& info) {
  // Only what the data source holds can arrive; a damaged table may claim more.
  QFileSize available = std::max<QFileSize>(_source->GetSize() - info.startOffset, 0);
  Ref<FileBufferMemory> packed = new FileBufferMemory(std::min<QFileSize>(info.length, available));
  QFileSize got = packed->GetSize() > 0 ? _source->Read(packed->GetWritableData(), info.startOffset, packed->GetSize()) : 0;
  if (got < info.length) ReportWarning("Data file read error (%s, %s).", info.name.Data(), _fileName.Data());

  QIStrStream in(packed->GetData(), got);
  QFileSize unpacked = info.uncompressedSize;
  bool ok;
  Ref<FileBufferMemory> out;
  if (unpacked > SSCompress::MaxDecodedSize(got)) {
    // These bytes cannot decode to that much: decoding would run out of
    // input before filling the output. Fail the same way without the
    // allocation a damaged size asks for.
    SSCompress::ReportInputTooShort();
    ok = false;
  } else {
    out = new FileBufferMemory(unpacked);
    if (out->GetSize() != unpacked) {
      GK_FAIL("Out of memory");
      ok = false;
    } else {
      ok = SSCompress().Decode(out->GetWritableData(), unpacked, in);
    }
  }
  if (!ok) {
    ReportError("Error decoding %s from %s", info.name.Data(), _prefix.Data());
    return nullptr;
  }
  return out.GetRef();
}

void QFBank::ForEachFile(void (*function)(const FileInfo& info, void* context), void* context) {
  if (!Load()) return;
  _files.ForEach([&](FileInfo& info) { function(info, context); });
}

// ---- QIFStreamB -----------------------------------------------------------

void QIFStreamB::OpenInBank(QFBank& bank, const char* name, QFileSize offset, QFileSize size) {
  Ref<IFileBuffer> buffer = bank.Read(name, offset, size);
  if (!buffer) {
    AttachSource(new FileBufferError);
    _fail = true;
    _error = LSUnknownError;
    return;
  }
  AttachSource(buffer.GetRef());
  _error = LSOK;
}

void QIFStreamB::Close() {
  _source.Free();
  Reset(0);
}

std::unique_ptr<QIStream> QIFStreamB::Clone() const {
  auto copy = std::make_unique<QIFStreamB>();
  copy->_source = _source;
  CopyStateTo(*copy);
  return copy;
}
