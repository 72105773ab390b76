// Bump allocator for many small objects that die together: memory comes in
// chunks from the memory functions and goes back all at once. Objects are
// not freed one by one; what the owner no longer uses stays until Release.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "Es/RString.h"

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() { Release(); }

  // `size` bytes aligned to `align` (a power of two up to the chunk's own
  // alignment); null when memory ran out.
  void* Allocate(size_t size, size_t align = alignof(std::max_align_t)) {
    char* at = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(_at) + (align - 1)) & ~uintptr_t(align - 1));
    // Rounding up may pass the end of a chunk whose size is odd.
    if (at && at <= _end && size_t(_end - at) >= size) {
      _at = at + size;
      return at;
    }
    return AllocateSlow(size, align);
  }
  template <class T, class... Args>
  T* New(Args&&... args) {
    void* memory = Allocate(sizeof(T), alignof(T));
    return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
  }
  // A copy of `length` bytes of `text` that lives as long as the arena.
  RString Text(const char* text, int length);

  // Frees every chunk: nothing allocated here may be used afterwards.
  void Release();
  // Bytes taken from the memory functions.
  size_t BytesHeld() const { return _held; }
  // Whether an allocation found no memory since the last Release (callers
  // then placed something elsewhere).
  bool RanOut() const { return _ranOut; }

 private:
  struct Chunk {
    Chunk* next;
    size_t size;
  };
  static constexpr size_t kFirstChunk = 4096;
  static constexpr size_t kMaxChunk = 64 * 1024;
  void* AllocateSlow(size_t size, size_t align);

  Chunk* _chunks = nullptr;
  char* _at = nullptr;
  char* _end = nullptr;
  size_t _held = 0;
  bool _ranOut = false;
};

// An object placed in an arena: its last release only destroys it, since
// its memory goes with the arena. `T` is reference-counted (RefCount).
template <class T>
class InArena final : public T {
 public:
  using T::T;
  void OnLastRelease() override { this->~InArena(); }
};
