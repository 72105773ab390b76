// Test helper: allocation faults at every step. An allocator that fails its
// Nth allocation through GMemFunctions(), installed for a scope, and a sweep
// over N like the file-fault sweep of FileFaults.h.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "Es/MemFunctions.h"
#include "Platform/ServiceHook.h"

namespace faults {

// An allocator that fails its Nth allocation (New or Realloc; 0 = the first)
// and, with `persistent`, every later one.
class FailingAllocator : public MemFunctions {
 public:
  explicit FailingAllocator(int64_t n, bool persistent = true)
      : _failAt(n), _persistent(persistent), _swap(GMemFunctionsHook(), this) {}
  FailingAllocator(const FailingAllocator&) = delete;
  FailingAllocator& operator=(const FailingAllocator&) = delete;

  void* New(size_t size) override { return NextFails() ? nullptr : MemFunctions::New(size); }
  void* Realloc(void* mem, size_t size) override { return NextFails() ? nullptr : MemFunctions::Realloc(mem, size); }
  bool Injected() const { return _injected; }

 private:
  bool NextFails() {
    int64_t n = _calls.fetch_add(1);
    if (n < _failAt || (n > _failAt && !_persistent)) return false;
    _injected = true;
    return true;
  }
  std::atomic<int64_t> _calls{0};
  int64_t _failAt;
  bool _persistent;
  std::atomic<bool> _injected{false};
  Platform::ScopedServiceOverride<MemFunctionsHook> _swap;
};

// The same with the nth allocation through GMemFunctions() failing.
template <class Prepare, class Act, class Check>
int64_t SweepAllocationFaults(Prepare&& prepare, Act&& act, Check&& check, bool persistent = true,
                              int64_t limit = 20000) {
  for (int64_t n = 0; n < limit; ++n) {
    prepare();
    bool injected;
    {
      FailingAllocator allocator(n, persistent);
      act();
      injected = allocator.Injected();
    }
    check(injected);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "with allocation " << n << (persistent ? " and every later one" : "") << " failing";
      return n + 1;
    }
    if (!injected) return n + 1;
  }
  ADD_FAILURE() << "the operation made more than " << limit << " allocations";
  return limit;
}

}  // namespace faults
