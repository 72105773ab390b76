#include "El/QStream/QStreamBuffer.h"

#include <atomic>
#include <cstring>

#include "Es/MemFunctions.h"

QIStreamBuffer::QIStreamBuffer(size_t capacity) {
  if (capacity) {
    _data = static_cast<char*>(GMemFunctions()->New(capacity));
    _capacity = _data ? capacity : 0;
  }
}

QIStreamBuffer::~QIStreamBuffer() {
  if (_owned && _data) GMemFunctions()->Delete(_data);
}

bool QIStreamBuffer::Grow(size_t capacity) {
  if (capacity <= _capacity) return true;
  if (!_owned) return false;
  char* fresh = static_cast<char*>(GMemFunctions()->Realloc(_data, capacity));
  if (!fresh) return false;
  memset(fresh + _capacity, 0, capacity - _capacity);
  _data = fresh;
  _capacity = capacity;
  return true;
}

QIStreamBufferTemp::QIStreamBufferTemp(const void* data, size_t size, RefCount* owner) : _owner(owner) {
  _data = static_cast<char*>(const_cast<void*>(data));
  _capacity = size;
  _owned = false;
}

QIStreamBufferTemp::~QIStreamBufferTemp() = default;

namespace {
// The live pages are only counted: nothing needs to walk them.
std::atomic<int> gLivePages{0};
}  // namespace

QIStreamBufferPage::QIStreamBufferPage(size_t pageSize) : QIStreamBuffer(pageSize) { gLivePages.fetch_add(1); }
QIStreamBufferPage::~QIStreamBufferPage() { gLivePages.fetch_sub(1); }
int QIStreamBufferPage::LiveCount() { return gLivePages.load(); }
