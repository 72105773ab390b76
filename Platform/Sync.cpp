// Threads and locks: the start block shared by both systems.
#include "Platform/Sync.h"

#include <algorithm>
#include <new>

namespace Platform {
namespace {

struct ThreadStart {
  Thread::Function fn;
  void* arg;
};

// Runs on the new thread, which owns the start block its creator allocated.
void RunThread(void* p) {
  ThreadStart start = *static_cast<ThreadStart*>(p);
  delete static_cast<ThreadStart*>(p);
  start.fn(start.arg);
}

}  // namespace
}  // namespace Platform

#ifdef _WIN32
#include "Win32/Sync.inc"
#else
#include "Posix/Sync.inc"
#endif

namespace Platform {

Thread::~Thread() { Join(); }

}  // namespace Platform
