// The default-object-plus-hook pattern every process-wide service uses.
#include "Platform/ServiceHook.h"

#include <gtest/gtest.h>

#include <atomic>

#include "Platform/File.h"
#include "Platform/Sync.h"

namespace {

// The base `Id` of 0 marks the default object; the overrides report 1 or 2.
struct Service {
  virtual ~Service() = default;
  virtual int Id() const { return 0; }
};
struct Other : Service {
  explicit Other(int id) : id(id) {}
  int Id() const override { return id; }
  int id;
};

// A function-local static, so every call returns the same address, which the tests compare against
// `Get()`.
Service& DefaultService() {
  static Service standard;
  return standard;
}
using Hook = Platform::ServiceHook<Service, DefaultService>;

TEST(ServiceHook, DefaultInstallAndRestore) {
  Hook hook;
  EXPECT_EQ(&hook.Get(), &DefaultService());
  EXPECT_TRUE(hook.IsDefault());
  Other a(1);
  // `Set` returns what was installed before it: null while the default was in effect, the previous
  // object otherwise.
  EXPECT_EQ(hook.Set(&a), nullptr);
  EXPECT_EQ(hook.Get().Id(), 1);
  // Installing null puts the default back and hands back the override it replaces.
  EXPECT_EQ(hook.Set(nullptr), &a);
  EXPECT_EQ(&hook.Get(), &DefaultService());
}

TEST(ServiceHook, ScopedOverridesNestAndRestoreWhatWasThere) {
  Hook hook;
  Other a(1), b(2);
  hook.Set(&a);
  {
    // A scoped override installs its object for the block and, on leaving, reinstalls what was
    // there when it began.
    Platform::ScopedServiceOverride outer(hook, &b);
    EXPECT_EQ(hook.Get().Id(), 2);
    {
      // A null override nests like any other and shows the default inside its block.
      Platform::ScopedServiceOverride inner(hook, nullptr);
      EXPECT_EQ(&hook.Get(), &DefaultService());
    }
    EXPECT_EQ(hook.Get().Id(), 2);
  }
  EXPECT_EQ(hook.Get().Id(), 1);  // not the default: what was installed before
}

TEST(ServiceHook, TheFileTableIsOneOfThem) {
  // A separate object with the system table's contents, static so it outlives the override;
  // `Files()` must return its address, not an equal copy.
  static const Platform::FileFunctions kCopy = Platform::SystemFileFunctions();
  {
    Platform::ScopedServiceOverride swap(Platform::GFileFunctionsHook(), &kCopy);
    EXPECT_EQ(&Platform::Files(), &kCopy);
  }
  EXPECT_EQ(&Platform::Files(), &Platform::SystemFileFunctions());
}

// Readers on other threads see one object or the other while the hook is
// swapped, never anything else.
struct Race {
  // Shared by the readers and the swapping thread; only the atomics are counted across threads.
  Hook hook;
  Other a{1}, b{2};
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::atomic<long> reads{0};
};

void Reader(void* arg) {
  auto* race = static_cast<Race*>(arg);
  while (!race->stop.load()) {
    int id = race->hook.Get().Id();
    // Any id but 0, 1 or 2 means a reader saw something other than a whole installed object.
    if (id != 0 && id != 1 && id != 2) race->bad.fetch_add(1);
    race->reads.fetch_add(1);
  }
}

TEST(ServiceHook, SwappingWhileOtherThreadsReadIsSafe) {
  Race race;
  Platform::Thread readers[2];
  for (auto& t : readers) ASSERT_TRUE(t.Start(Reader, &race));
  // Cycles through null (the default), `a` and `b`, 20000 swaps in all.
  for (int i = 0; i < 20000; ++i) race.hook.Set(i % 3 == 0 ? nullptr : i % 3 == 1 ? &race.a : &race.b);
  // Spins until the readers have made 1000 reads between them before they are told to stop.
  while (race.reads.load() < 1000) {
  }
  race.stop.store(true);
  for (auto& t : readers) t.Join();
  EXPECT_EQ(race.bad.load(), 0);
}

}  // namespace
