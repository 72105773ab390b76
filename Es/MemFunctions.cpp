/*
 * Sends the default memory object to the C heap, holds the installable hook in a
 * constant-initialized global, and frees memory on demand one item at a time.
 */
#include "Es/MemFunctions.h"

#include <cstdlib>

// Size zero becomes one byte, so a null result means only that allocation failed.
void* MemFunctions::New(size_t size) { return std::malloc(size ? size : 1); }
void MemFunctions::Delete(void* mem) { std::free(mem); }
void* MemFunctions::Realloc(void* mem, size_t size) { return std::realloc(mem, size ? size : 1); }

MemFunctions& DefaultMemFunctions() {
  static MemFunctions* mem = new MemFunctions;
  return *mem;
}

namespace {
constinit MemFunctionsHook gMem;
}  // namespace

MemFunctionsHook& GMemFunctionsHook() { return gMem; }

size_t MemoryFreeOnDemandHelper::Free(size_t amount) {
  size_t released = 0;
  while (released < amount) {
    size_t one = FreeOneItem();
    if (one == 0) break;
    released += one;
  }
  return released;
}
