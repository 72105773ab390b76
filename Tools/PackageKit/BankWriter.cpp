/*
 * Builds a bank in two passes over a sink. WriteTo first seeks past a header with zeroed fields,
 * then writes each entry's bytes in order: stored, compressed while streaming, or taken from a
 * batch that PackAhead compressed on several threads. It then seeks back to 0 and writes the real
 * table with each entry's method and sizes. FileSink and MemorySink give the same Write, SeekTo
 * and CopyFile calls over a file handle or a byte vector. An inputFailed flag tells a failure
 * reading an entry from a failure writing the sink, so each message names the right side.
 */
#include "Tools/PackageKit/BankWriter.h"

#include <algorithm>
#include <cstring>

#include "El/QStream/QFBank.h"
#include "Tools/PackageKit/LzssEncoder.h"
#include "Tools/PackageKit/WorkPool.h"
#include "Platform/File.h"
#include "Platform/System.h"

namespace PackageKit {

namespace {

// A table entry holds its zero-terminated name and then method, unpacked size, offset, time and
// stored size. A 3-byte name therefore takes 3 + 1 + 20 = 24 bytes of table.
constexpr size_t kFieldsSize = 20;  // five u32 after each name

// Puts the lowest byte first, so 0x01020304 becomes 04 03 02 01.
void PutU32(std::vector<unsigned char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// An empty text yields a single zero byte, which the table reads as an empty name.
void PutText(std::vector<unsigned char>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// Codes that tell a failed copy was the writing side's.
bool IsWriteFailure(uint32_t code) {
  return code == Platform::ErrDiskFull || code == Platform::ErrHandleDiskFull || code == Platform::ErrWriteFault ||
         code == Platform::ErrWriteProtect || code == Platform::ErrFileTooLarge;
}

// Reads exactly `size` bytes and then checks that no byte lies past them. It returns false when
// the file cannot be opened, came up short, or grew since its size was taken. A size of 0 skips
// the main read and keeps only the growth check.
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
  // Positions count from the bank's first byte; FileSink adds its start offset to them.
  virtual bool SeekTo(uint64_t pos) = 0;
  // Appends exactly `size` bytes of the file `path`; false with `error` set
  // when the file cannot be read or changed (`inputFailed`), or the sink
  // cannot be written.
  virtual bool CopyFile(const std::string& path, uint64_t size, bool* inputFailed, std::string* error) = 0;
};

class BankWriter::FileSink : public Sink {
 public:
  // `start` is the file offset where the bank begins, so SeekTo(0) always reaches the bank's
  // header.
  explicit FileSink(Platform::FileHandle h, uint64_t start = 0) : _h(h), _start(start) {}
  bool Write(const void* data, size_t size) override {
    // A zero-size write succeeds without calling the file functions.
    return size == 0 || Platform::Files().Write(_h, data, size) == int64_t(size);
  }
  bool SeekTo(uint64_t pos) override { return Platform::Files().Seek(_h, _start + pos); }
  bool CopyFile(const std::string& path, uint64_t size, bool* inputFailed, std::string* error) override {
    const Platform::FileFunctions& files = Platform::Files();
    *inputFailed = true;
    // inputFailed is already true here, so a failed open counts against the input.
    Platform::FileHandle from = files.OpenRead(path.c_str());
    if (!Platform::IsValid(from)) {
      *error = path + ": cannot read: " + Platform::LastErrorText();
      return false;
    }
    int64_t copied = size ? files.CopyRange(from, 0, _h, size) : 0;
    // The code is saved at once because the ReadAt and Close calls below can replace it.
    uint32_t code = Platform::LastError();
    char extra;
    // Growth is checked only after a full copy: one more readable byte at offset `size` means the
    // file got longer.
    bool grown = copied == int64_t(size) && files.ReadAt(from, &extra, 1, size) > 0;
    // A copy fails on either side; the file still reading tells it was the bank.
    bool readable = copied < 0 && !IsWriteFailure(code) && files.ReadAt(from, &extra, 1, 0) == 1;
    files.Close(from);
    if (copied < 0) {
      *inputFailed = !IsWriteFailure(code) && !readable;
      // Restores the copy's code so LastErrorText describes the copy and not the later reads.
      Platform::SetLastError(code);
      *error = *inputFailed ? path + ": cannot read: " + Platform::LastErrorText() : Platform::LastErrorText();
      return false;
    }
    // A short copy or a grown file means the file no longer has the size that Check and WriteTo
    // saw.
    if (copied != int64_t(size) || grown) {
      *error = path + ": changed while it was packed";
      return false;
    }
    return true;
  }

 private:
  Platform::FileHandle _h;
  uint64_t _start;
};

class BankWriter::MemorySink : public Sink {
 public:
  // Clearing the vector makes the bank start at its byte 0.
  explicit MemorySink(std::vector<unsigned char>* out) : _out(out) { _out->clear(); }
  bool Write(const void* data, size_t size) override {
    // Writing past the end grows the vector. Writing after SeekTo(0) overwrites the reserved
    // header in place.
    if (_pos + size > _out->size()) _out->resize(_pos + size);
    if (size) memcpy(_out->data() + _pos, data, size);
    _pos += size;
    return true;
  }
  bool SeekTo(uint64_t pos) override {
    // Seeking past the end fills the gap with zeros, which is how WriteTo reserves the header.
    if (pos > _out->size()) _out->resize(size_t(pos));
    _pos = size_t(pos);
    return true;
  }
  bool CopyFile(const std::string& path, uint64_t size, bool* inputFailed, std::string* error) override {
    std::string data;
    *inputFailed = true;
    // Any failure here is a reading one, since Write on memory never fails.
    if (!ReadWholeFile(path, size, &data)) {
      *error = path + ": cannot read, or it changed while it was packed";
      return false;
    }
    return Write(data.data(), data.size());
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

// Stops at the first problem, checking the prefix, then the properties, then each entry. Each
// entry adds its bytes plus its table entry to the total: a 10-byte name with 100 bytes of data
// adds 131.
bool BankWriter::Check(std::string* error) const {
  uint64_t total = 0;
  // PutText ends at the first zero, so a zero byte inside the prefix would cut it short.
  if (_prefix.size() > size_t(QFBank::kMaxName) || _prefix.find('\0') != std::string::npos) {
    *error = "the prefix must have at most " + std::to_string(QFBank::kMaxName) + " bytes";
    return false;
  }
  for (const auto& [name, value] : _properties) {
    // Properties are written as zero-terminated pairs, so a zero byte inside a name or value would
    // split them.
    if (name.empty() || name.size() > size_t(QFBank::kMaxName) || value.size() > size_t(QFBank::kMaxName) ||
        name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
      *error = "property '" + name + "': a name of 1 to 1023 bytes and a value of at most 1023 bytes are needed";
      return false;
    }
  }
  for (const Entry& e : _entries) {
    // An empty name is refused because an empty name marks the version header and the end of the
    // table.
    if (e.name.empty() || e.name.size() > kMaxNameLength || e.name.find('\0') != std::string::npos) {
      *error = "'" + e.name.substr(0, 80) + "': an entry name must have 1 to " + std::to_string(kMaxNameLength) +
               " bytes";
      return false;
    }
    uint64_t size = e.data.size();
    if (!e.path.empty()) {
      Platform::FileInfo info;
      if (!Platform::GetFileInfo(e.path.c_str(), &info) || info.isFolder) {
        *error = e.path + (info.isFolder ? ": Is a directory" : ": cannot read: " + Platform::LastErrorText());
        return false;
      }
      size = info.size;
    }
    // A single entry's size must fit its 32-bit size field.
    if (size > kMaxSize) {
      *error = e.path.empty() ? e.name : e.path;
      *error += ": too large for a bank (" + std::to_string(size) + " bytes; an entry holds at most " +
                std::to_string(kMaxSize) + ")";
      return false;
    }
    total += size + e.name.size() + 1 + kFieldsSize;
  }
  // This total is an estimate made before writing; WriteTo checks again with the sizes actually
  // stored.
  if (total > kMaxSize) {
    *error = "the files are too large for one bank (" + std::to_string(total) + " bytes; a bank holds at most " +
             std::to_string(kMaxSize) + ")";
    return false;
  }
  return true;
}

// The field values never change the output's length. With empty vectors, every field is zero and
// the result is as long as the real header, so WriteTo can reserve the room first.
std::vector<unsigned char> BankWriter::HeaderBytes(const std::vector<uint32_t>& methods,
                                                   const std::vector<uint32_t>& unpacked,
                                                   const std::vector<uint32_t>& sizes) const {
  std::vector<unsigned char> out;
  if (!_prefix.empty() || !_properties.empty()) {
    // An empty name followed by the magic value and four zeros marks the version header.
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
    // An empty property name ends the list of pairs.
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

// Pieces of a file or of an entry's bytes, in order.
class BankWriter::Reader {
 public:
  // Only file entries open a handle; data entries are read straight from the entry's string.
  Reader(const Entry& e, uint64_t size) : _e(e), _size(size) {
    if (!e.path.empty()) _h = Platform::Files().OpenRead(e.path.c_str());
  }
  ~Reader() {
    if (Platform::IsValid(_h)) Platform::Files().Close(_h);
  }
  bool Opened() const { return _e.path.empty() || Platform::IsValid(_h); }
  // The next piece; empty at the end; false when the file cannot be read.
  bool Next(const char** data, size_t* n) {
    *n = size_t(std::min<uint64_t>(kPiece, _size - _pos));
    if (_e.path.empty()) {
      *data = _e.data.data() + _pos;
    } else if (*n > 0) {
      // The buffer is sized once to a full piece and reused for every read.
      _buffer.resize(kPiece);
      // A short read means the file failed or shrank.
      if (Platform::Files().ReadAt(_h, _buffer.data(), *n, _pos) != int64_t(*n)) return false;
      *data = _buffer.data();
    }
    _pos += *n;
    return true;
  }
  // The file still has the size it had when the pack began.
  bool Unchanged() const {
    char extra;
    // A one-byte read at offset `_size` that returns 0 shows nothing lies past the expected end.
    // Together with Next's full reads, this confirms the size.
    return _e.path.empty() || Platform::Files().ReadAt(_h, &extra, 1, _size) == 0;
  }

 private:
  static constexpr uint64_t kPiece = 1 << 20;
  const Entry& _e;
  uint64_t _size;
  uint64_t _pos = 0;
  Platform::FileHandle _h = Platform::InvalidFile;
  std::vector<char> _buffer;
};

// Writes the entry with LZSS, reading and encoding piece by piece so that
// memory stays bounded whatever the size; the moment the packed form is no
// smaller, it goes back to `at` and stores the bytes instead.
bool BankWriter::WriteCompressed(Sink& sink, const Entry& e, uint64_t size, uint64_t at, uint32_t* method,
                                 uint32_t* unpacked, uint32_t* stored, uint64_t* reported, bool* inputFailed,
                                 std::string* error) const {
  *inputFailed = true;
  Reader reader(e, size);
  if (!reader.Opened()) {
    *error = e.path + ": cannot read: " + Platform::LastErrorText();
    return false;
  }
  // The encoder's output is written and dropped piece by piece, so only the unwritten tail stays
  // in memory.
  LzssStreamEncoder encoder;
  bool smaller = true;
  for (;;) {
    const char* data = nullptr;
    size_t n = 0;
    if (!reader.Next(&data, &n)) {
      *error = e.path + ": cannot read, or it changed while it was packed";
      return false;
    }
    if (n == 0) break;
    encoder.Write(data, n);
    if (_progress) _progress(e.name, n, false, _progressContext);
    *reported += n;
    // Compression stops once output plus the four-byte checksum reaches the input size. With size
    // 1000 and 997 bytes out, 1001 >= 1000, so the entry is stored.
    if (encoder.TotalOut() + 4 >= size) {  // with the checksum, no gain
      smaller = false;
      break;
    }
    *inputFailed = false;
    // inputFailed is false only around the sink write, so WriteTo reports a failure here as a
    // write error.
    if (!sink.Write(encoder.Output().data(), encoder.Ready())) return false;
    *inputFailed = true;
    encoder.Drop(encoder.Ready());
  }
  // Checked before finishing, so a grown file is refused even when compression would win.
  if (!reader.Unchanged()) {
    *error = e.path + ": changed while it was packed";
    return false;
  }
  if (smaller) {
    // Finish flushes the rest of the output, so the final size is compared again.
    encoder.Finish();
    smaller = encoder.TotalOut() < size;
  }
  *inputFailed = false;
  if (smaller) {
    *method = QFBank::kMethodLzss;
    *unpacked = uint32_t(size);
    *stored = uint32_t(encoder.TotalOut());
    // Output holds only what was not dropped earlier, so writing it completes the packed form.
    return sink.Write(encoder.Output().data(), encoder.Output().size());
  }
  // Storing writes every byte the attempt wrote, and no more.
  *method = QFBank::kMethodStored;
  *unpacked = 0;
  *stored = uint32_t(size);
  // `at` is the bank offset where this entry began, so the stored bytes overwrite the partial
  // compressed output.
  if (!sink.SeekTo(at)) return false;
  if (e.path.empty()) return sink.Write(e.data.data(), e.data.size());
  return sink.CopyFile(e.path, size, inputFailed, error);
}

// An entry compressed ahead of its turn.
struct BankWriter::Packed {
  bool used = false;  // false: the entry is written the ordinary way
  // True once compression ran to its end; otherwise `error` holds the message.
  bool ok = false;
  bool packed = false;  // false: storing is smaller
  uint64_t size = 0;  // of the entry's bytes when they were read
  // The compressed form when `packed`, emptied otherwise.
  std::vector<unsigned char> bytes;
  std::string error;
};

// Compresses the small entries from `first` on, on every thread, as many as
// the threads' share of memory holds; returns the end of the batch.
size_t BankWriter::PackAhead(size_t first, std::vector<Packed>* packed) const {
  unsigned threads = _threads ? _threads : DefaultThreads();
  // The budget counts input bytes. With 8 threads and 4 MiB each, a batch takes about 32 MiB.
  uint64_t budget = uint64_t(threads) * kPackedInMemory, taken = 0;
  size_t end = first;
  packed->clear();
  // The first entry is always taken, so each call advances. A batch can pass the budget by at most
  // one entry.
  while (end < _entries.size() && (end == first || taken < budget)) {
    const Entry& e = _entries[end++];
    Packed p;
    p.size = e.data.size();
    Platform::FileInfo info;
    // A file whose size cannot be read gets 0 and is left to WriteTo, which reports it.
    if (!e.path.empty()) p.size = Platform::GetFileInfo(e.path.c_str(), &info) ? info.size : 0;
    // Empty entries and those over kPackedInMemory go the ordinary way in WriteTo.
    p.used = p.size > 0 && p.size <= kPackedInMemory;
    if (p.used) taken += p.size;
    packed->push_back(std::move(p));
  }
  // Each entry streams through its own encoder, as WriteCompressed does,
  // so a thread holds its window and the entry's packed bytes only.
  RunParallel(packed->size(), threads, [&](size_t k) {
    Packed& p = (*packed)[k];
    if (!p.used) return true;
    const Entry& e = _entries[first + k];
    Reader reader(e, p.size);
    if (!reader.Opened()) {
      p.error = e.path + ": cannot read: " + Platform::LastErrorText();
      return true;  // told when the entry's turn comes, as in order
    }
    LzssStreamEncoder encoder;
    bool smaller = true;
    for (;;) {
      const char* data = nullptr;
      size_t n = 0;
      if (!reader.Next(&data, &n)) {
        p.error = e.path + ": cannot read, or it changed while it was packed";
        return true;
      }
      if (n == 0) break;
      encoder.Write(data, n);
      // Uses the same gain rule as WriteCompressed; bytes gathered so far are freed below when
      // storing wins.
      if (encoder.TotalOut() + 4 >= p.size) {  // with the checksum, no gain
        smaller = false;
        break;
      }
      // Only the ready part is appended and then dropped from the encoder.
      p.bytes.insert(p.bytes.end(), encoder.Output().begin(), encoder.Output().begin() + long(encoder.Ready()));
      encoder.Drop(encoder.Ready());
    }
    if (!reader.Unchanged()) {
      p.error = e.path + ": changed while it was packed";
      return true;
    }
    if (smaller) {
      encoder.Finish();
      smaller = encoder.TotalOut() < p.size;
    }
    if (smaller) {
      p.bytes.insert(p.bytes.end(), encoder.Output().begin(), encoder.Output().end());
      // Shrinking makes held memory match the packed size, so the batch stays near its budget.
      p.bytes.shrink_to_fit();
    } else {
      // Swapping with an empty vector frees the memory; clear() would keep it.
      std::vector<unsigned char>().swap(p.bytes);
    }
    p.packed = smaller;
    p.ok = true;
    return true;
  });
  return end;
}

bool BankWriter::WriteTo(Sink& sink, const std::string& target, std::string* error) const {
  if (!Check(error)) return false;
  auto writeFailed = [&] {
    *error = target + ": cannot write: " + Platform::LastErrorText();
    return false;
  };
  // The header with zero fields has the real header's length.
  size_t headerSize = HeaderBytes({}, {}, {}).size();
  std::vector<uint32_t> methods(_entries.size()), unpacked(_entries.size()), sizes(_entries.size());
  if (!sink.SeekTo(headerSize)) return writeFailed();
  // `total` is the bank offset of the next entry's bytes, and is also the `at` handed to
  // WriteCompressed.
  uint64_t total = headerSize;
  // One thread compresses as it writes, in bounded memory; more compress
  // the small entries ahead.
  const bool parallel = _threads != 1;
  std::vector<Packed> packed;
  size_t packedEnd = 0;
  for (size_t i = 0; i < _entries.size(); ++i) {
    const Entry& e = _entries[i];
    uint64_t size = e.data.size();
    if (!e.path.empty()) {
      Platform::FileInfo info;
      if (!Platform::GetFileInfo(e.path.c_str(), &info)) {
        *error = e.path + ": cannot read: " + Platform::LastErrorText();
        return false;
      }
      // The size is taken again here and compared with the one PackAhead saw.
      size = info.size;
    }
    bool ok;
    uint64_t reported = 0;
    // A new batch starts when i reaches the end of the previous one.
    if (_compress && parallel && i >= packedEnd) packedEnd = PackAhead(i, &packed);
    // packedEnd - packed.size() is the batch's first index. For a batch of 5 from entry 10, entry
    // 12 maps to 12 - (15 - 5) = 2.
    Packed* p = _compress && parallel ? &packed[i - (packedEnd - packed.size())] : nullptr;
    if (p && p->used) {
      // A size that differs from the packing one means the file changed in between.
      if (!p->ok || p->size != size) {
        *error = p->ok ? e.path + ": changed while it was packed" : p->error;
        return false;
      }
      if (p->packed) {
        methods[i] = QFBank::kMethodLzss;
        unpacked[i] = uint32_t(size);
        sizes[i] = uint32_t(p->bytes.size());
        ok = sink.Write(p->bytes.data(), p->bytes.size());
      } else {
        // methods[i] and unpacked[i] keep their initial zero.
        sizes[i] = uint32_t(size);
        bool inputFailed = false;
        ok = e.path.empty() ? sink.Write(e.data.data(), e.data.size())
                            : sink.CopyFile(e.path, size, &inputFailed, error);
        // A read failure keeps CopyFile's message; a write failure falls through to writeFailed
        // below.
        if (!ok && inputFailed) return false;
      }
      // Frees the packed bytes once written, so memory holds at most one batch.
      std::vector<unsigned char>().swap(p->bytes);
    } else if (_compress && size > 0) {
      bool inputFailed = false;
      ok = WriteCompressed(sink, e, size, total, &methods[i], &unpacked[i], &sizes[i], &reported, &inputFailed,
                           error);
      if (!ok && inputFailed) return false;
    } else if (!e.path.empty()) {
      sizes[i] = uint32_t(size);
      bool inputFailed = false;
      ok = sink.CopyFile(e.path, size, &inputFailed, error);
      if (!ok && inputFailed) return false;
    } else {
      sizes[i] = uint32_t(size);
      ok = sink.Write(e.data.data(), e.data.size());
    }
    if (!ok) return writeFailed();
    total += sizes[i];
    // Reports the bytes not already reported in pieces. For entries packed ahead, `reported` is 0,
    // so the whole size is reported at once.
    if (_progress) _progress(e.name, size - reported, true, _progressContext);
  }
  if (total > kMaxSize) {
    *error = "the files are too large for one bank";
    return false;
  }
  std::vector<unsigned char> header = HeaderBytes(methods, unpacked, sizes);
  // The header goes last, once every method and size is known.
  if (!sink.SeekTo(0) || !sink.Write(header.data(), header.size())) return writeFailed();
  return true;
}

bool BankWriter::WriteToMemory(std::vector<unsigned char>* out, std::string* error) const {
  MemorySink sink(out);
  return WriteTo(sink, "memory", error);
}

bool BankWriter::WriteStoredAt(Platform::FileHandle h, uint64_t start, std::string* error) const {
  if (_compress) {
    *error = "a bank written in place must store its entries";
    return false;
  }
  FileSink sink(h, start);
  // Writing the header last leaves the position after it, so the seek moves it to the bank's end.
  // With stored entries, that end is StoredSize().
  return WriteTo(sink, "the resource section", error) && sink.SeekTo(StoredSize());
}

// Sums the header and each entry's current size, which matches the written bank only when every
// entry is stored.
uint64_t BankWriter::StoredSize() const {
  uint64_t total = HeaderBytes({}, {}, {}).size();
  for (const Entry& e : _entries) {
    Platform::FileInfo info;
    total += e.path.empty() ? e.data.size() : Platform::GetFileInfo(e.path.c_str(), &info) ? info.size : 0;
  }
  return total;
}

bool BankWriter::Write(const std::string& path, std::string* error) const {
  // The process id keeps concurrent writers to the same path from sharing a temporary file.
  std::string temp = path + ".tmp" + std::to_string(Platform::CurrentProcessId());
  const Platform::FileFunctions& files = Platform::Files();
  Platform::FileHandle h = files.OpenWrite(temp.c_str(), false);
  if (!Platform::IsValid(h)) {
    *error = path + ": cannot create: " + Platform::LastErrorText();
    return false;
  }
  FileSink sink(h);
  bool ok = WriteTo(sink, path, error);
  // Close can be the first sign that buffered writes failed; its error counts only if nothing
  // failed before.
  if (!files.Close(h) && ok) {
    ok = false;
    *error = path + ": cannot write: " + Platform::LastErrorText();
  }
  // The target is replaced only after a full write and close, so it is never left half-written.
  if (ok && !Platform::ReplaceFile(temp.c_str(), path.c_str())) {
    ok = false;
    *error = path + ": cannot create: " + Platform::LastErrorText();
  }
  // The temporary file is removed after any failure.
  if (!ok) Platform::DeleteFile(temp.c_str());
  return ok;
}

}  // namespace PackageKit
