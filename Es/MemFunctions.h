// Process-wide memory interface. The default uses the C runtime heap; a
// program may install its own object (before it allocates anything).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/ServiceHook.h"

class MemFunctions {
 public:
  virtual ~MemFunctions() = default;
  virtual void* New(size_t size);
  virtual void* New(size_t size, const char* file, int line) { return New(size); }
  virtual void Delete(void* mem);
  virtual void Delete(void* mem, const char* file, int line) { Delete(mem); }
  virtual void* Realloc(void* mem, size_t size);
  virtual void* Realloc(void* mem, size_t size, const char* file, int line) { return Realloc(mem, size); }
  // Grows or shrinks a block without moving it; the default never can.
  virtual bool Resize(void* mem, size_t size) { return false; }
  virtual void* NewTagged(size_t size, const char* tag) { return New(size); }
  virtual void DeleteTagged(void* mem, const char* tag) { Delete(mem); }
  virtual size_t PageSize() { return 4096; }
  virtual size_t HeapUsed() { return 0; }
  virtual size_t HeapCommitted() { return 0; }
  virtual int FreeOnDemandCount() { return 0; }
};

// The C runtime heap; never destroyed, since static objects free memory
// while they are destroyed.
MemFunctions& DefaultMemFunctions();
using MemFunctionsHook = Platform::ServiceHook<MemFunctions, DefaultMemFunctions>;
MemFunctionsHook& GMemFunctionsHook();
// The object in force, and a way to install another (null restores the default).
inline MemFunctions* GMemFunctions() { return &GMemFunctionsHook().Get(); }
inline void SetMemFunctions(MemFunctions* functions) { GMemFunctionsHook().Set(functions); }

// An object that holds memory it could give back on request.
class IMemoryFreeOnDemand {
 public:
  virtual ~IMemoryFreeOnDemand() = default;
  // Releases at least `amount` bytes if it can; returns what it released.
  virtual size_t Free(size_t amount) = 0;
  virtual size_t FreeAll() = 0;
  virtual bool CanBeFreed() const { return true; }
  virtual size_t MemoryControlled() const { return 0; }
  virtual const char* GetDebugName() const { return nullptr; }

  // Links for a memory manager's list.
  IMemoryFreeOnDemand* _prev = nullptr;
  IMemoryFreeOnDemand* _next = nullptr;
};

// Implements the releases in terms of releasing one item at a time.
class MemoryFreeOnDemandHelper : public IMemoryFreeOnDemand {
 public:
  // Releases one item; returns the bytes released, 0 when nothing is left.
  virtual size_t FreeOneItem() = 0;
  size_t Free(size_t amount) override;
  size_t FreeAll() override { return Free(SIZE_MAX); }
};
