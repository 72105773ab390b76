/*
 * Allocates and frees the byte blocks behind stream buffers through the global memory functions. A
 * buffer frees and grows only memory it owns. The temp kind wraps memory it was given, and may
 * hold a reference to that memory's owner.
 */
#include "El/QStream/QStreamBuffer.h"

#include <cstring>

#include "Es/MemFunctions.h"

QIStreamBuffer::QIStreamBuffer(size_t capacity) {
  if (capacity) {
    _data = static_cast<char*>(GMemFunctions()->New(capacity));
    // A failed allocation leaves capacity 0, so size never claims a block that does not exist.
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
  // Zeroes only the added tail: growing from 100 to 160 bytes clears bytes 100 to 159.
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

QIStreamBufferPage::QIStreamBufferPage(size_t pageSize) : QIStreamBuffer(pageSize) {}
QIStreamBufferPage::~QIStreamBufferPage() = default;
