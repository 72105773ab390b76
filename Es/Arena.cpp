#include "Es/Arena.h"

#include "Es/MemFunctions.h"

RString Arena::Text(const char* text, int length) {
  if (length <= 0) return RString();
  void* memory = Allocate(RString::BorrowedSize(length), alignof(int32_t));
  return memory ? RString::Borrowed(memory, text, length) : RString(text, length);
}

void* Arena::AllocateSlow(size_t size, size_t align) {
  // Chunks double up to a limit (so the unused end of the last one stays
  // small); a large object gets a chunk of its own size.
  size_t grown = _chunks ? _chunks->size * 2 : kFirstChunk;
  if (grown > kMaxChunk) grown = kMaxChunk;
  const size_t header = (sizeof(Chunk) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  size_t need = header + size + align;
  size_t bytes = grown > need ? grown : need;
  auto* chunk = static_cast<Chunk*>(GMemFunctions()->New(bytes));
  if (!chunk) {
    _ranOut = true;
    return nullptr;
  }
  chunk->next = _chunks;
  chunk->size = bytes;
  _chunks = chunk;
  _held += bytes;
  _at = reinterpret_cast<char*>(chunk) + header;
  _end = reinterpret_cast<char*>(chunk) + bytes;
  return Allocate(size, align);
}

void Arena::Release() {
  while (_chunks) {
    Chunk* next = _chunks->next;
    GMemFunctions()->Delete(_chunks);
    _chunks = next;
  }
  _at = _end = nullptr;
  _held = 0;
  _ranOut = false;
}
