// Threads and locks. MinGW's default (win32 thread model) runtime has no
// std::thread or std::mutex, so the engine uses these instead.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform {

// Recursive, like a Windows critical section, so code that locks twice on
// one thread behaves the same on every system.
class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void Lock();
  void Unlock();

 private:
  alignas(16) unsigned char _storage[64];
};

class MutexLock {
 public:
  explicit MutexLock(Mutex& m) : _m(m) { _m.Lock(); }
  ~MutexLock() { _m.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& _m;
};

// A manual-reset event: Set wakes every waiter and stays set until Reset,
// so a waiter that comes late does not miss it.
class Event {
 public:
  Event();
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  void Set();
  void Reset();
  // True once set; false when `milliseconds` passed first.
  bool Wait(uint32_t milliseconds);

 private:
  alignas(16) unsigned char _storage[128];
};

// A joinable thread running fn(arg) with the given stack size (0 = default).
// The destructor joins a thread that is still running.
class Thread {
 public:
  using Function = void (*)(void* arg);
  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // False when already started or the system refused.
  bool Start(Function fn, void* arg, size_t stackSize = 0);
  void Join();
  bool Running() const { return _handle != 0; }
  // The system's handle of the thread (Windows: a HANDLE), for front ends
  // that wait on it while they pump their messages; 0 when not started.
  uintptr_t NativeHandle() const { return _handle; }

 private:
  uintptr_t _handle = 0;
};

// The processors the system has online (at least 1), for work that
// splits over threads.
unsigned ProcessorCount();

}  // namespace Platform
