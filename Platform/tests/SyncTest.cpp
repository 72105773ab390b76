/*
 * Tests the threading and system primitives. Threads with several stack sizes increment one
 * counter under a mutex, and that mutex must be recursive and release fully. A thread's destructor
 * must wait for it. The monotonic clock must advance in small steps, the environment and the ids
 * must be readable, and an event must wake, stay set and time out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Platform/Sync.h"
#include "Platform/System.h"

using namespace Platform;

namespace {

// Shared by all counting threads; `count` and `threadIds` are touched only while `lock` is held.
struct Counter {
  Mutex lock;
  int64_t count = 0;
  std::vector<uint64_t> threadIds;
};

constexpr int kIncrements = 20000;

// Records its thread id once, then takes the lock separately for each increment, so the threads
// interleave.
void CountUp(void* arg) {
  auto* c = static_cast<Counter*>(arg);
  {
    MutexLock hold(c->lock);
    c->threadIds.push_back(CurrentThreadId());
  }
  for (int i = 0; i < kIncrements; ++i) {
    MutexLock hold(c->lock);
    ++c->count;
  }
}

TEST(Thread, ThreadsCountUnderTheMutex) {
  Counter counter;
  // 0 and 1 and a size that is not a page multiple must all start a thread.
  const size_t stackSizes[] = {0, 1, 64 * 1024, 1024 * 1024 + 123};  // odd sizes get rounded
  Thread threads[std::size(stackSizes)];
  for (size_t i = 0; i < std::size(stackSizes); ++i) {
    ASSERT_TRUE(threads[i].Start(CountUp, &counter, stackSizes[i])) << "stack " << stackSizes[i];
    EXPECT_TRUE(threads[i].Running());
  }
  // `threads[0]` is still running, so a second `Start` on it must fail.
  EXPECT_FALSE(threads[0].Start(CountUp, &counter));  // one thread per object
  for (Thread& t : threads) {
    t.Join();
    EXPECT_FALSE(t.Running());
  }
  // 4 threads times 20000 increments gives exactly 80000 only if no increment was lost.
  EXPECT_EQ(counter.count, int64_t(std::size(stackSizes)) * kIncrements);

  // The main thread's id is added, and after sorting, `unique` leaving the end unchanged means all
  // five ids differ.
  std::vector<uint64_t> ids = counter.threadIds;
  ids.push_back(CurrentThreadId());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "thread ids repeat";
}

TEST(Thread, DestructorWaitsForTheThread) {
  bool finished = false;
  {
    Thread t;
    ASSERT_TRUE(t.Start(
        [](void* arg) {
          // Spins for 20,000,000 ns (20 ms) and only then sets the flag, so the check after the
          // scope sees it only if the destructor joined.
          uint64_t until = MonotonicNanoseconds() + 20000000;  // long enough to outlive a non-waiting scope
          while (MonotonicNanoseconds() < until) {
          }
          *static_cast<bool*>(arg) = true;
        },
        &finished));
  }
  EXPECT_TRUE(finished);
}

TEST(Mutex, LocksRecursivelyAndReleasesFully) {
  Counter counter;
  counter.lock.Lock();
  // The lock is taken twice by one thread; the second `Lock` must not deadlock.
  counter.lock.Lock();
  counter.lock.Unlock();
  counter.lock.Unlock();
  // Another thread gets the lock only if both levels were released.
  Thread t;
  // `CountUp` locks from another thread; if one level were still held, it would block and `Join`
  // would never return.
  ASSERT_TRUE(t.Start(CountUp, &counter));
  t.Join();
  EXPECT_EQ(counter.count, kIncrements);
}

TEST(System, MonotonicClockMovesForward) {
  uint64_t start = MonotonicNanoseconds();
  uint64_t now = start;
  while (now == start) now = MonotonicNanoseconds();
  EXPECT_GT(now, start);
  EXPECT_LT(now - start, uint64_t(1000000000));
}

TEST(System, EnvironmentAndIds) {
  const char* path = GetEnv("PATH");
  ASSERT_NE(path, nullptr);
  EXPECT_NE(path[0], '\0');
  EXPECT_EQ(GetEnv("GK_PLATFORM_TEST_SURELY_UNSET"), nullptr);
  // Repeated lookups of one variable return the same pointer.
  EXPECT_EQ(GetEnv("PATH"), GetEnv("PATH"));  // the text stays put while the value does
  EXPECT_NE(CurrentProcessId(), 0u);
  EXPECT_NE(CurrentThreadId(), 0u);
}

}  // namespace

// A set event wakes a waiter on another thread, stays set for a late one
// until Reset, and a wait that times out reports it.
TEST(Event, WakesWaitersStaysSetAndTimesOut) {
  Event event;
  // `Wait(0)` on an unset event returns false at once.
  EXPECT_FALSE(event.Wait(0));
  const uint64_t before = MonotonicNanoseconds();
  EXPECT_FALSE(event.Wait(30));
  // The wait takes milliseconds, the clock nanoseconds; 29 ms of the 30 are required.
  EXPECT_GE(MonotonicNanoseconds() - before, 29000000u) << "the wait ended before its time";

  // `started` tells the main thread the worker is running before `go` is set, so the wake crosses
  // threads.
  struct Shared {
    Event started, go;
    bool woke = false;
  } shared;
  Thread t;
  ASSERT_TRUE(t.Start(
      [](void* arg) {
        auto* s = static_cast<Shared*>(arg);
        s->started.Set();
        s->woke = s->go.Wait(60000);
      },
      &shared));
  ASSERT_TRUE(shared.started.Wait(60000));
  shared.go.Set();
  t.Join();
  EXPECT_TRUE(shared.woke);
  // Once woken, `go` is still set for a later wait until `Reset` clears it, which the final
  // one-millisecond wait confirms.
  EXPECT_TRUE(shared.go.Wait(0)) << "a set event stays set";
  shared.go.Reset();
  EXPECT_FALSE(shared.go.Wait(1));
}
