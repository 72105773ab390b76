/*
 * Manages the blocks behind shared strings. Each non-empty string points to one block holding an
 * atomic use count, its capacity and zero-terminated text. Share raises the count, Unshare frees
 * the block with its last user, and a count of kBorrowed marks arena memory that is neither
 * counted nor freed. Writers go through MakeMutable, which swaps a shared block for a private
 * copy.
 */
#include "Es/RString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "Es/MemFunctions.h"

// Null when memory ran out: the string then stays empty.
RString::Block* RString::Allocate(int length) {
  // The header plus length characters plus one terminator; for length 5 that is offsetof(Block,
  // text) + 6 bytes.
  auto* b = static_cast<Block*>(GMemFunctions()->New(offsetof(Block, text) + size_t(length) + 1));
  if (!b) return nullptr;
  // Placement-new starts the atomic's lifetime in raw memory, with one use for the caller.
  new (&b->count) std::atomic<int32_t>(1);
  b->capacity = length + 1;
  b->text[length] = 0;
  return b;
}

RString::Block* RString::Copy(const char* text) {
  int len = int(strlen(text));
  Block* b = Allocate(len);
  if (b) memcpy(b->text, text, size_t(len));
  return b;
}

void RString::Unshare() {
  // fetch_sub returns the old value, so 1 means this was the last user; acq_rel orders the other
  // users' accesses before the free.
  if (_ref->count.fetch_sub(1, std::memory_order_acq_rel) == 1) GMemFunctions()->Delete(_ref);
}

size_t RString::BorrowedSize(int length) { return offsetof(Block, text) + size_t(length) + 1; }

RString RString::Borrowed(void* memory, const char* text, int length) {
  RString s;
  if (length <= 0) return s;
  auto* b = static_cast<Block*>(memory);
  // A fixed count of kBorrowed makes Share copy this block and Release skip it.
  new (&b->count) std::atomic<int32_t>(kBorrowed);
  b->capacity = length + 1;
  memcpy(b->text, text, size_t(length));
  b->text[length] = 0;
  s._ref = b;
  return s;
}

RString::RString(const char* text) {
  if (!text || !*text) return;
  int len = int(strlen(text));
  _ref = Allocate(len);
  if (_ref) memcpy(_ref->text, text, size_t(len));
}

RString::RString(const char* text, int length) {
  if (!text || length <= 0) return;
  int len = 0;
  while (len < length && text[len]) ++len;
  // The scan stops at a zero byte or at length, so ("ab\0cd", 5) keeps "ab" and a leading zero
  // gives null.
  if (len == 0) return;
  _ref = Allocate(len);
  if (_ref) memcpy(_ref->text, text, size_t(len));
}

RString::RString(int value) {
  char buf[16];
  snprintf(buf, sizeof buf, "%d", value);
  *this = RString(buf);
}

RString& RString::operator=(const RString& o) {
  if (_ref != o._ref) {
    Block* shared = o.Share();
    if (_ref) Release();
    _ref = shared;
  }
  return *this;
}

RString RString::Format(const char* format, ...) {
  char buf[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return RString(buf);
}

// Counts up to the first zero rather than using capacity, so a zero written into the text shortens
// it.
int RString::Length() const { return _ref ? int(strlen(_ref->text)) : 0; }

RString RString::Concat(const char* a, const char* b) {
  size_t la = strlen(a), lb = strlen(b);
  if (la + lb == 0) return RString();
  RString r;
  r._ref = Allocate(int(la + lb));
  if (!r._ref) return r;
  memcpy(r._ref->text, a, la);
  memcpy(r._ref->text + la, b, lb);
  return r;
}

void RString::MakeMutable() {
  // Only a sole counted owner writes in place; a borrowed block (count -1) is copied as well.
  if (!_ref || _ref->count.load(std::memory_order_acquire) == 1) return;
  int len = Length();
  Block* copy = Allocate(len);
  // Without memory for a copy the shared text must not be written: the
  // string becomes empty instead.
  if (copy) memcpy(copy->text, _ref->text, size_t(len));
  Release();
  _ref = copy;
}

void RString::Lower() {
  if (!_ref) return;
  const char* p = _ref->text;
  while (*p && !(*p >= 'A' && *p <= 'Z')) ++p;
  if (!*p) return;  // nothing to change: keep sharing
  // The offset is kept because MakeMutable may move the text; the letters before it need no
  // change.
  size_t first = size_t(p - _ref->text);
  MakeMutable();
  // If the copy failed, _ref is null and nothing is written.
  for (char* q = _ref ? _ref->text + first : nullptr; q && *q; ++q) *q = ToLowerAscii(*q);
}

RString RString::Mid(int start, int count) const {
  int len = Length();
  if (start < 0) start = 0;
  if (start > len) return RString();
  // "hello".Mid(2) takes count 3 and gives "llo"; Mid(5) gives count 0, which the constructor
  // turns into null.
  if (count < 0 || count > len - start) count = len - start;
  return RString(Data() + start, count);
}

char* RString::CreateBuffer(int length) {
  if (_ref) Release();
  if (length <= 0) return nullptr;
  _ref = Allocate(length);
  if (!_ref) return nullptr;
  // Zero-filled, so any part the caller leaves unwritten ends the string early.
  memset(_ref->text, 0, size_t(length));
  return _ref->text;
}

bool RString::operator==(const RString& o) const {
  // The same block is equal without a scan; null reads as "", so null and empty compare equal.
  return _ref == o._ref || strcmp(Data(), o.Data()) == 0;
}
bool RString::operator==(const char* o) const { return strcmp(Data(), o ? o : "") == 0; }
bool RString::operator<(const RString& o) const { return strcmp(Data(), o.Data()) < 0; }

int RStringCompare(const char* a, const char* b) { return strcmp(a, b); }

int RStringCompareI(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // Bytes compare unsigned after folding, so bytes above 127 sort after ASCII.
    unsigned char ca = (unsigned char)ToLowerAscii(*a), cb = (unsigned char)ToLowerAscii(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

int RStringCompareI(const char* a, const char* b, size_t n) {
  for (; n; --n, ++a, ++b) {
    unsigned char ca = (unsigned char)ToLowerAscii(*a), cb = (unsigned char)ToLowerAscii(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
  return 0;
}
