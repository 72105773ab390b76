// Test helper: I/O faults at every step. A file-function table that fails
// its Nth call, installed for a scope, and a sweep that runs an operation once
// for every N until a run completes without reaching its fault (so every file
// call of the operation has failed once). AllocationFaults.h does the same
// for memory.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "Platform/File.h"
#include "Platform/ServiceHook.h"

namespace faults {

// Shared by the table's entries (plain function pointers, so they cannot
// carry state) and by the threads an operation may start.
struct FileFaultState {
  std::atomic<int64_t> calls{0};
  std::atomic<int64_t> failAt{-1};
  std::atomic<bool> persistent{true};
  std::atomic<bool> injected{false};
  std::atomic<uint32_t> error{Platform::ErrDiskFull};

  bool NextCallFails() {
    int64_t n = calls.fetch_add(1);
    int64_t at = failAt.load();
    if (at < 0 || n < at || (n > at && !persistent.load())) return false;
    injected.store(true);
    Platform::SetLastError(error.load());
    return true;
  }
};
inline FileFaultState gFileFaults;

namespace detail {
inline const Platform::FileFunctions& Sys() { return Platform::SystemFileFunctions(); }
inline bool Fails() { return gFileFaults.NextCallFails(); }

inline const Platform::FileFunctions kFailingTable = {
    .OpenRead = [](const char* p) { return Fails() ? Platform::InvalidFile : Sys().OpenRead(p); },
    .OpenWrite = [](const char* p, bool append) { return Fails() ? Platform::InvalidFile : Sys().OpenWrite(p, append); },
    // A failed close still lets the handle go, as systems do.
    .Close = [](Platform::FileHandle h) {
      if (!Fails()) return Sys().Close(h);
      uint32_t e = Platform::LastError();
      Sys().Close(h);
      Platform::SetLastError(e);
      return false;
    },
    .ReadAt = [](Platform::FileHandle h, void* d, size_t n, uint64_t pos) {
      return Fails() ? int64_t(-1) : Sys().ReadAt(h, d, n, pos);
    },
    .Read = [](Platform::FileHandle h, void* d, size_t n) { return Fails() ? int64_t(-1) : Sys().Read(h, d, n); },
    .Write = [](Platform::FileHandle h, const void* s, size_t n) { return Fails() ? int64_t(-1) : Sys().Write(h, s, n); },
    .Seek = [](Platform::FileHandle h, uint64_t pos) { return !Fails() && Sys().Seek(h, pos); },
    .Stat = [](Platform::FileHandle h, Platform::FileInfo* i) { return !Fails() && Sys().Stat(h, i); },
    .StatPath = [](const char* p, Platform::FileInfo* i) { return !Fails() && Sys().StatPath(p, i); },
    .Delete = [](const char* p) { return !Fails() && Sys().Delete(p); },
    .Rename = [](const char* from, const char* to) { return !Fails() && Sys().Rename(from, to); },
    .SetReadOnly = [](const char* p, bool ro) { return !Fails() && Sys().SetReadOnly(p, ro); },
    .CreateFolder = [](const char* p) { return !Fails() && Sys().CreateFolder(p); },
    .RemoveFolder = [](const char* p) { return !Fails() && Sys().RemoveFolder(p); },
    .Sync = [](Platform::FileHandle h) { return !Fails() && Sys().Sync(h); },
    .CopyRange = [](Platform::FileHandle from, uint64_t pos, Platform::FileHandle to, uint64_t n) {
      return Fails() ? int64_t(-1) : Sys().CopyRange(from, pos, to, n);
    },
};
}  // namespace detail

// While it lives, the Nth file primitive called (0 = the first) fails with
// `error`, and with `persistent` every later one as well (a disk that went
// away); otherwise only that one (a passing fault).
class FailingFileFunctions {
 public:
  explicit FailingFileFunctions(int64_t n, bool persistent = true, uint32_t error = Platform::ErrDiskFull)
      : _swap(Platform::GFileFunctionsHook(), &detail::kFailingTable) {
    gFileFaults.calls = 0;
    gFileFaults.failAt = n;
    gFileFaults.persistent = persistent;
    gFileFaults.injected = false;
    gFileFaults.error = error;
  }
  ~FailingFileFunctions() { gFileFaults.failAt = -1; }
  FailingFileFunctions(const FailingFileFunctions&) = delete;
  FailingFileFunctions& operator=(const FailingFileFunctions&) = delete;

  // Whether the fault was reached.
  bool Injected() const { return gFileFaults.injected; }
  int64_t Calls() const { return gFileFaults.calls; }

 private:
  Platform::ScopedServiceOverride<Platform::FileFunctionsHook> _swap;
};

// One operation under every fault: for n = 0, 1, ... `prepare()` sets the
// scene with the system's own table, `act()` runs with the nth file call
// failing, and `check(injected)` looks at the outcome with the system's table
// back, until a run no longer reaches its fault. Returns the number of runs.
template <class Prepare, class Act, class Check>
int64_t SweepFileFaults(Prepare&& prepare, Act&& act, Check&& check, bool persistent = true,
                        int64_t limit = 20000) {
  for (int64_t n = 0; n < limit; ++n) {
    prepare();
    bool injected;
    {
      FailingFileFunctions table(n, persistent);
      act();
      injected = table.Injected();
    }
    check(injected);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "with file call " << n << (persistent ? " and every later one" : "") << " failing";
      return n + 1;
    }
    if (!injected) return n + 1;
  }
  ADD_FAILURE() << "the operation made more than " << limit << " file calls";
  return limit;
}

}  // namespace faults
