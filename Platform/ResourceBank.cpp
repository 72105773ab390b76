// Reads a bank's entry table in order.
#include "Platform/ResourceBank.h"

#include <cstring>

namespace Platform {

namespace {

constexpr uint32_t kVersionMagic = 0x56657273;  // "sreV"
// Longest text, in bytes, that ReadText accepts; a longer name or property fails the whole table.
constexpr size_t kMaxName = 1023;
constexpr size_t kFields = 20;

struct Entry {
  std::string name;
  uint32_t method = 0, time = 0, size = 0;
};

class TableReader {
 public:
  explicit TableReader(ByteRange bank) : _bank(bank) {}

  // Reads a NUL-terminated text and steps past its NUL; false when no NUL remains before the
  // bank's end, so a cut-off table fails instead of reading past it.
  bool ReadText(std::string* text) {
    const void* end = _pos < _bank.size ? memchr(_bank.data + _pos, 0, _bank.size - _pos) : nullptr;
    if (!end) return false;
    size_t length = size_t(static_cast<const unsigned char*>(end) - (_bank.data + _pos));
    if (length > kMaxName) return false;
    text->assign(reinterpret_cast<const char*>(_bank.data + _pos), length);
    _pos += length + 1;
    return true;
  }

  // Of the kFields bytes after the name, only the words at 0, 12 and 16 are kept, as method, time
  // and size.
  bool ReadEntry(Entry* e) {
    if (!ReadText(&e->name) || !Fits(_pos, kFields, _bank.size)) return false;
    const unsigned char* f = _bank.data + _pos;
    e->method = LoadU32(f);
    e->time = LoadU32(f + 12);
    e->size = LoadU32(f + 16);
    _pos += kFields;
    return true;
  }

  bool SkipProperties() {
    std::string name, value;
    for (;;) {
      if (!ReadText(&name)) return false;
      if (name.empty()) return true;
      if (!ReadText(&value)) return false;
    }
  }

  size_t Position() const { return _pos; }

 private:
  ByteRange _bank;
  size_t _pos = 0;
};

// "dir/a.txt" becomes "DIR\A.TXT"; a name that is not valid UTF-8 becomes empty, and
// ReadStoredBank then drops it.
std::string BankName(std::string name) {
  for (char& c : name)
    if (c == '/') c = '\\';
  return UpperResourceName(name);
}

}  // namespace

bool ReadStoredBank(ByteRange bank, std::vector<NamedResource>* out) {
  out->clear();
  TableReader reader(bank);
  std::vector<Entry> entries;
  Entry e;
  if (!reader.ReadEntry(&e)) return false;
  // An empty-named first entry with kVersionMagic and zero time and size is a header: its property
  // pairs are skipped, and the next entry is the first real one.
  if (e.name.empty() && e.method == kVersionMagic && e.time == 0 && e.size == 0) {
    if (!reader.SkipProperties() || !reader.ReadEntry(&e)) return false;
  }
  while (!e.name.empty()) {
    entries.push_back(e);
    if (!reader.ReadEntry(&e)) return false;
  }
  uint64_t offset = reader.Position();
  for (const Entry& entry : entries) {
    std::string name = BankName(entry.name);
    if (entry.method == 0 && !name.empty() && Fits(offset, entry.size, bank.size))
      out->push_back({name, {bank.data + offset, entry.size}, entry.time});
    // The offset advances for every entry, kept or not. With the table ending at 100 and sizes 10
    // and 20, the second entry starts at 110 even when the first is dropped.
    offset += entry.size;
  }
  return true;
}

}  // namespace Platform
