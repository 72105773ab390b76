/*
 * Runs work(i) for indices handed out from one shared counter under a mutex, on the caller's
 * thread plus up to threads-1 started platform threads. Each worker takes the next index under the
 * lock and runs it unlocked. A false result sets `stop` and lowers `failed`. Calls already started
 * still finish, so the lowest failing index is what is returned. With `count` 0, `threads` becomes
 * 0, no thread starts, and 0 is returned.
 */
#include "Tools/PackageKit/WorkPool.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "Platform/Sync.h"

namespace PackageKit {
namespace {

struct Shared {
  Platform::Mutex lock;
  size_t next = 0;
  size_t count = 0;
  size_t failed = 0;  // the lowest failing index; `count` while none failed
  bool stop = false;
  const std::function<bool(size_t)>* work = nullptr;
};

void Worker(void* p) {
  Shared& s = *static_cast<Shared*>(p);
  for (;;) {
    size_t i;
    {
      Platform::MutexLock hold(s.lock);
      if (s.stop || s.next >= s.count) return;
      i = s.next++;
    }
    if (!(*s.work)(i)) {
      Platform::MutexLock hold(s.lock);
      s.stop = true;
      // min and not assignment: a lower index taken earlier may fail after a higher one already
      // did.
      s.failed = std::min(s.failed, i);
    }
  }
}

}  // namespace

unsigned DefaultThreads() { return Platform::ProcessorCount(); }

size_t RunParallel(size_t count, unsigned threads, const std::function<bool(size_t)>& work) {
  if (threads == 0) threads = DefaultThreads();
  threads = unsigned(std::min<size_t>(threads, count));
  Shared s;
  s.count = s.failed = count;
  s.work = &work;
  std::vector<std::unique_ptr<Platform::Thread>> pool;
  for (unsigned t = 1; t < threads; ++t) {
    auto thread = std::make_unique<Platform::Thread>();
    // A thread the system refuses leaves its share to the others.
    if (thread->Start(Worker, &s)) pool.push_back(std::move(thread));
  }
  Worker(&s);
  for (auto& thread : pool) thread->Join();
  return s.failed;
}

}  // namespace PackageKit
