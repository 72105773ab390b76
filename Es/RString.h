// Shared 8-bit string. The empty string is a null pointer that reads as
// empty text; copies share one block and a write copies it first.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Es/PrintfFormat.h"
#include "Platform/AsciiCase.h"

class RString {
 public:
  RString() = default;
  RString(const char* text);  // NOLINT: implicit by design; empty -> null
  RString(const char* text, int length);  // at most `length` bytes
  explicit RString(int value);           // "%d"
  RString(const RString& o) : _ref(o.Share()) {}
  RString(RString&& o) noexcept : _ref(o._ref) { o._ref = nullptr; }
  ~RString() {
    if (_ref) Release();
  }
  RString& operator=(const RString& o);
  RString& operator=(RString&& o) noexcept {
    if (this != &o) {
      if (_ref) Release();
      _ref = o._ref;
      o._ref = nullptr;
    }
    return *this;
  }
  RString& operator=(const char* text) { return *this = RString(text); }

  // printf into a 1024-byte buffer; at most 1023 characters are kept.
  static RString Format(const char* format, ...) GK_PRINTF_FORMAT(1, 2);

  const char* Data() const { return _ref ? _ref->text : ""; }
  operator const char*() const { return Data(); }  // NOLINT
  int Length() const;
  bool IsEmpty() const { return _ref == nullptr || _ref->text[0] == 0; }
  bool IsNull() const { return _ref == nullptr; }
  char operator[](int i) const { return Data()[i]; }

  RString operator+(const RString& o) const { return Concat(Data(), o.Data()); }
  RString operator+(const char* o) const { return Concat(Data(), o); }
  RString& operator+=(const char* o) { return *this = Concat(Data(), o); }
  static RString Concat(const char* a, const char* b);

  // Copies the block when it is shared, so the caller may write to it.
  void MakeMutable();
  // Writable characters (after MakeMutable); null for the empty string.
  char* MutableData() { MakeMutable(); return _ref ? _ref->text : nullptr; }
  // Lower-cases A-Z in place; copies only when there is something to change.
  void Lower();
  // Substring; null when start is beyond the length; count < 0 or beyond the
  // end takes the rest.
  RString Mid(int start, int count = -1) const;
  // Creates a string of `length` characters to be filled by the caller.
  char* CreateBuffer(int length);

  // A string whose text lives in memory someone else owns and frees (an
  // arena): `memory` holds BorrowedSize(length) bytes and must outlive the
  // string. Copies of it are real copies, so they may outlive the memory.
  static size_t BorrowedSize(int length);
  static RString Borrowed(void* memory, const char* text, int length);
  // Another holder of `o`'s borrowed block, without a copy, for an owner
  // that lives no longer than that memory (an object in the same arena).
  // Any other string is shared as a copy would share it.
  static RString Alias(const RString& o) {
    if (!o.IsBorrowed()) return o;
    RString s;
    s._ref = o._ref;
    return s;
  }
  bool IsBorrowed() const { return _ref && _ref->count.load(std::memory_order_relaxed) == kBorrowed; }

  // Use count of the shared block (0 for the empty string).
  int GetRefCount() const { return _ref ? _ref->count.load(std::memory_order_relaxed) : 0; }

  bool operator==(const RString& o) const;
  bool operator!=(const RString& o) const { return !(*this == o); }
  bool operator==(const char* o) const;
  bool operator!=(const char* o) const { return !(*this == o); }
  bool operator<(const RString& o) const;

 private:
  struct Block {
    std::atomic<int32_t> count;
    int32_t capacity;  // bytes including the terminating zero
    char text[1];
  };
  // The use count of a borrowed block, which never changes.
  static constexpr int32_t kBorrowed = -1;
  static Block* Allocate(int length);
  static Block* Copy(const char* text);
  // The block a copy holds: this one with one more user, or a copy of a
  // borrowed one.
  Block* Share() const {
    if (!_ref) return nullptr;
    if (_ref->count.load(std::memory_order_relaxed) == kBorrowed) return Copy(_ref->text);
    _ref->count.fetch_add(1, std::memory_order_relaxed);
    return _ref;
  }
  // Lets go of the block (a borrowed one needs nothing) and empties this.
  void Release() {
    if (_ref->count.load(std::memory_order_relaxed) != kBorrowed) Unshare();
    _ref = nullptr;
  }
  // Drops one use of a counted block, freeing it with its last user.
  void Unshare();

  Block* _ref = nullptr;
};

// Exact and ASCII-case-insensitive comparison (names of files, banks,
// properties and config entries compare case-insensitively).
int RStringCompare(const char* a, const char* b);
int RStringCompareI(const char* a, const char* b);
int RStringCompareI(const char* a, const char* b, size_t n);
using Platform::EqualIgnoringCase;
using Platform::LessIgnoringCase;
using Platform::LowerAscii;
using Platform::StartsWithIgnoringCase;
using Platform::ToLowerAscii;
using Platform::ToUpperAscii;
using Platform::UpperAscii;
// Calls `line` with each line of `text`, its LF or CR LF end taken off; a
// last line without an end counts too.
template <typename Line>
void ForEachLine(const std::string& text, Line line) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t cut = end;
    if (cut > start && text[cut - 1] == '\r') --cut;
    line(text.substr(start, cut - start));
    start = end + 1;
  }
}
// The value of a hexadecimal digit (either case), or -1.
inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
