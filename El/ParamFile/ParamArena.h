// Memory of one config load: entries, elements, names and texts placed in
// chunks that go back together. The chunks stay until the last object
// placed in them is gone, so whoever still holds an entry or element when
// its file is cleared or destroyed keeps it, and its names and texts, alive.
//
// A whole-file load can often let go of everything without destroying its
// objects one by one: when nothing was placed or changed since the load
// (an edit may leave heap memory or references to other files in the tree)
// and nobody outside the tree holds an object placed here. The arena keeps
// what that takes: the use counts taken on its entries (the tree's own are
// known when the load ends), the references held on its elements, an edit
// mark, and the heap blocks its objects own that the owner frees instead.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "Es/RString.h"

namespace param_arena_detail {
// The address of this stands for the calling thread.
inline thread_local char gThreadMark;
}  // namespace param_arena_detail

class ParamArena {
 public:
  ParamArena() = default;
  ParamArena(const ParamArena&) = delete;
  ParamArena& operator=(const ParamArena&) = delete;
  ~ParamArena() { Release(); }

  // `size` bytes aligned to `align` (at most the chunk header's alignment);
  // null when memory ran out. Storage only: objects go through New.
  void* Allocate(size_t size, size_t align = alignof(std::max_align_t)) {
    char* at = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(_at) + (align - 1)) & ~uintptr_t(align - 1));
    if (at && at <= _end && size_t(_end - at) >= size) {
      _at = at + size;
      return at;
    }
    return AllocateSlow(size, align);
  }
  // An object that tells the arena when it is destroyed (see Placed); null
  // when memory ran out.
  template <class T, class... Args>
  T* New(Args&&... args) {
    static_assert(sizeof(T) <= kLarge, "objects live in the aligned chunks");
    void* memory = Allocate(sizeof(T), alignof(T));
    if (!memory) return nullptr;
    T* made = new (memory) T(std::forward<Args>(args)...);
    ++_core->placed;
    return made;
  }
  // Objects placed outside a load may own anything or be held by anyone:
  // the chunks then go by destroying what they hold.
  void NotLoading() {
    if (_core) _core->edited.store(true, std::memory_order_relaxed);
  }
  // A copy of `length` bytes of `text` that lives as long as the chunks.
  RString Text(const char* text, int length);

  // The owner lets go: the chunks go now when no object placed here is
  // alive, otherwise with the last of them. The next allocation starts anew.
  void Release();
  // Whether `p` lies in the chunks of this arena's current load.
  bool Holds(const void* p) const;
  // The same, without a search, for an object placed (New) in some arena.
  bool HoldsPlaced(const void* object) const { return _core && CoreOf(object) == _core; }
  size_t BytesHeld() const { return _core ? _core->held : 0; }
  // Whether an allocation found no memory since the last Release.
  bool RanOut() const { return _ranOut; }

  // A whole-file load places its objects between these; the use counts of
  // entries taken by then are the tree's own.
  void BeginLoad();
  void EndLoad();
  bool Loading() const { return _loading; }
  // The chunks cannot go without a walk over what they hold.
  void NeedsWalk() { NotLoading(); }
  // An edit of the tree that this arena's load made, seen at its root.
  void NoteEdit() {
    if (_core && !_loading) _core->edited.store(true, std::memory_order_relaxed);
  }
  // Whether the chunks may go with their objects undestroyed (see above).
  bool MayDrop() const;
  // Frees the chunks and the heap blocks given with OnDrop, destroying no
  // object: only when MayDrop.
  void Drop();

  // The same for an object placed in an arena, from anywhere.
  static void NoteEdit(const void* object) {
    Core* core = CoreOf(object);
    if (!core->loading) core->edited.store(true, std::memory_order_relaxed);
  }
  // Use counts taken (n > 0) or let go on an entry placed in an arena,
  // counted while the arena owns its chunks (the tree's thread then owns
  // the count, as it owns the entries' own).
  static void CountEntryUse(const void* entry, int n) {
    Core* core = CoreOf(entry);
    if (core->owner.load(std::memory_order_relaxed)) core->entryUses += n;
  }
  // A reference held on an element placed in an arena, by anyone but its
  // array: it keeps the chunks (and so the arena's count) until Unpin, which
  // comes after the reference is let go, and the element perhaps destroyed.
  static void Pin(const void* element) { CoreOf(element)->live.fetch_add(1, std::memory_order_relaxed); }
  static void Unpin(const void* element) { GoneElsewhere(CoreOf(element)); }
  // Registers `drop(arg)`, which frees a heap block that `object` (placed
  // in an arena) owns, for a Drop of its arena. False when it cannot be
  // registered: the arena then needs a walk.
  static bool OnDrop(const void* object, void (*drop)(void*), void* arg);

  // Called by an object made with New once it is destroyed (its memory
  // must not be touched afterwards). On the owner's thread, while the arena
  // owns the chunks, a plain count; elsewhere the atomic one.
  static void Gone(const void* object) {
    Core* core = CoreOf(object);
    if (core->owner.load(std::memory_order_relaxed) == &param_arena_detail::gThreadMark) {
      core->gone.store(core->gone.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
      return;
    }
    GoneElsewhere(core);
  }

 private:
  struct Core;
  struct Chunk {
    Core* core;
    Chunk* next;
    size_t size;
    bool aligned;  // kChunk bytes at a multiple of kChunk: objects' chunks
  };
  struct Core {
    Chunk* chunks = nullptr;
    size_t held = 0;
    // Objects alive, plus kOwned while the arena still owns the chunks.
    // Objects gone on the owner's thread before that are counted in `gone`
    // without an atomic update (only that thread writes it; a release from
    // another thread reads it); `placed` counts the objects made.
    std::atomic<int64_t> live{kOwned};
    std::atomic<const void*> owner{nullptr};
    int64_t placed = 0;
    std::atomic<int64_t> gone{0};
    // The starts of the aligned chunks, open-addressed (0: free), so that
    // whether an object lies here is found without a walk over the chunks.
    std::vector<uintptr_t> starts;
    size_t aligned = 0;
    size_t large = 0;  // chunks of one large block each
    // What decides whether the chunks may go unwalked (see above).
    bool loading = false;
    bool loaded = false;  // a whole-file load ended here
    std::atomic<bool> edited{false};
    int64_t entryUses = 0;
    int64_t entryUsesLoaded = 0;
    std::vector<std::pair<void (*)(void*), void*>> drops;
  };
  static Core* CoreOf(const void* object) {
    return reinterpret_cast<const Chunk*>(reinterpret_cast<uintptr_t>(object) & ~uintptr_t(kChunk - 1))->core;
  }
  static constexpr size_t kChunk = 64 * 1024;
  // Larger blocks (storage only) get a chunk of their own.
  static constexpr size_t kLarge = kChunk / 8;
  // At most so many chunks to a block: the last block's unused ones are
  // memory held for nothing.
  static constexpr size_t kRun = 4;
  static constexpr int64_t kOwned = int64_t(1) << 60;
  static size_t Header();
  void* AllocateSlow(size_t size, size_t align);
  Chunk* NewChunk(size_t bytes, bool aligned);
  static void Free(Core* core);
  static void GoneElsewhere(Core* core);
  // Records the start of a new aligned chunk; false when memory ran out.
  static bool AddStart(Core* core, uintptr_t start);

  Core* _core = nullptr;
  char* _at = nullptr;  // the bump range: in the newest aligned chunk
  char* _end = nullptr;
  bool _ranOut = false;
  bool _loading = false;
  // The bump range a load left, put back by the first allocation after it
  // (which so goes the slow way, and says the arena needs a walk).
  char* _loadedAt = nullptr;
  char* _loadedEnd = nullptr;
  // Aligned chunks come a few at a time, in one block (fewer and cheaper
  // aligned allocations): those of the newest block not yet used.
  char* _spare = nullptr;
  char* _spareEnd = nullptr;
};

// An object placed in a ParamArena: its last release destroys it and tells
// the arena. `T` is reference-counted (RefCountT).
template <class T>
class ParamInArena final : public T {
 public:
  using T::T;
  void OnLastRelease() override {
    this->~ParamInArena();
    ParamArena::Gone(this);
  }
};
