// An owned block of bytes that starts on a page boundary. Reads and writes
// into a block at an odd offset within its page run at a fraction of the
// speed on some processors (the kernel's copy to user memory is slow
// there), so the blocks that files are read into and written from are
// these, never a vector's 16-byte aligned memory.
#pragma once

#include <cstddef>
#include <new>

class PageBuffer {
 public:
  static constexpr size_t kAlignment = 4096;

  PageBuffer() = default;
  explicit PageBuffer(size_t size) { Resize(size); }
  ~PageBuffer() { Free(); }
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;
  PageBuffer(PageBuffer&& other) noexcept : _data(other._data), _size(other._size) {
    other._data = nullptr;
    other._size = 0;
  }
  PageBuffer& operator=(PageBuffer&& other) noexcept {
    if (this != &other) {
      Free();
      _data = other._data;
      _size = other._size;
      other._data = nullptr;
      other._size = 0;
    }
    return *this;
  }

  // A block of `size` bytes; what the old one held is not kept. False (and
  // empty) when memory ran out.
  bool Resize(size_t size) {
    if (size == _size) return true;
    Free();
    if (size == 0) return true;
    _data = static_cast<char*>(::operator new(size, std::align_val_t(kAlignment), std::nothrow));
    _size = _data ? size : 0;
    return _data != nullptr;
  }

  char* data() { return _data; }
  const char* data() const { return _data; }
  size_t size() const { return _size; }
  bool empty() const { return _size == 0; }

 private:
  void Free() {
    if (_data) ::operator delete(_data, std::align_val_t(kAlignment));
    _data = nullptr;
    _size = 0;
  }

  char* _data = nullptr;
  size_t _size = 0;
};
