/*
 * Manages the chunks of one arena. AllocateSlow refills the bump range from blocks of up to kRun
 * aligned chunks, and oversized or overaligned requests get an unaligned chunk of their own. Each
 * aligned chunk's start goes into an open-addressed table, so Holds answers with a probe. Release,
 * Gone and Unpin all settle on the atomic `live` count, and whichever brings it to zero frees the
 * core and every chunk. Drop runs the registered heap callbacks and frees the chunks without that
 * count.
 */
#include "El/ParamFile/ParamArena.h"

using param_arena_detail::gThreadMark;

size_t ParamArena::Header() {
  // The header size is rounded up to max_align_t's alignment. For example, with 16-byte alignment,
  // 25 becomes 32.
  return (sizeof(Chunk) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
}

RString ParamArena::Text(const char* text, int length) {
  // A zero or negative length gives an empty RString without touching the arena. When the arena is
  // out of memory, the text falls back to an ordinary RString.
  if (length <= 0) return RString();
  void* memory = Allocate(RString::BorrowedSize(length), alignof(int32_t));
  return memory ? RString::Borrowed(memory, text, length) : RString(text, length);
}

ParamArena::Chunk* ParamArena::NewChunk(size_t bytes, bool aligned) {
  // The core is made on the first chunk, owned by the calling thread, and takes on the current
  // load state.
  if (!_core) {
    _core = new (std::nothrow) Core;
    if (!_core) return nullptr;
    _core->owner.store(&gThreadMark, std::memory_order_relaxed);
    _core->loading = _loading;
  }
  // Objects find their chunk, and so their arena, by rounding their address
  // down to a multiple of the chunk size.
  void* memory = aligned ? ::operator new(bytes, std::align_val_t(kChunk), std::nothrow)
                         : ::operator new(bytes, std::nothrow);
  if (!memory) return nullptr;
  // An aligned chunk whose start cannot be recorded is freed at once, so Holds never misses one.
  if (aligned && !AddStart(_core, reinterpret_cast<uintptr_t>(memory))) {
    ::operator delete(memory, std::align_val_t(kChunk));
    return nullptr;
  }
  // `large` lets Holds skip the list walk when no unaligned chunk exists.
  if (!aligned) ++_core->large;
  auto* chunk = static_cast<Chunk*>(memory);
  chunk->core = _core;
  chunk->size = bytes;
  chunk->aligned = aligned;
  chunk->next = _core->chunks;
  _core->chunks = chunk;
  _core->held += bytes;
  return chunk;
}

void* ParamArena::AllocateSlow(size_t size, size_t align) {
  // Any slow allocation outside a load marks the arena edited, so MayDrop becomes false.
  if (!_loading) NotLoading();
  // The first allocation after EndLoad takes back the range the load left. If the request still
  // does not fit, the retry comes back here with _loadedAt null.
  if (_loadedAt) {
    _at = _loadedAt;
    _end = _loadedEnd;
    _loadedAt = _loadedEnd = nullptr;
    return Allocate(size, align);
  }
  // Example: 10000 bytes exceeds kLarge (8192), so it gets Header() + 10000 + align bytes. The
  // extra `align` bytes leave room to round the start up. _at and _end stay in the aligned chunk.
  if (size > kLarge || align > alignof(std::max_align_t)) {
    Chunk* chunk = NewChunk(Header() + size + align, false);
    if (!chunk) {
      _ranOut = true;
      return nullptr;
    }
    auto at = (reinterpret_cast<uintptr_t>(chunk) + Header() + (align - 1)) & ~uintptr_t(align - 1);
    return reinterpret_cast<void*>(at);
  }
  Chunk* chunk;
  if (_spare != _spareEnd) {
    // The next chunk of the newest block: only its header's arena is read.
    chunk = reinterpret_cast<Chunk*>(_spare);
    if (!AddStart(_core, reinterpret_cast<uintptr_t>(_spare))) {
      _ranOut = true;
      return nullptr;
    }
    _spare += kChunk;
    chunk->core = _core;
    chunk->next = nullptr;
    chunk->size = kChunk;
    chunk->aligned = true;
  } else {
    // Blocks grow with the load, one chunk, then one more, two, four.
    size_t run = _core ? _core->aligned : 0;
    run = run < 1 ? 1 : run > kRun ? kRun : run;
    chunk = NewChunk(run * kChunk, true);
    if (!chunk) {
      _ranOut = true;
      return nullptr;
    }
    // The rest of the block becomes spares, and its first chunk is used now.
    _spare = reinterpret_cast<char*>(chunk) + kChunk;
    _spareEnd = reinterpret_cast<char*>(chunk) + run * kChunk;
  }
  _at = reinterpret_cast<char*>(chunk) + Header();
  _end = reinterpret_cast<char*>(chunk) + kChunk;
  return Allocate(size, align);
}

bool ParamArena::AddStart(Core* core, uintptr_t start) {
  std::vector<uintptr_t>& starts = core->starts;
  // The table grows before it would pass half full. With 64 slots, the 33rd start doubles it to
  // 128, and every old start is reinserted, rebuilding `aligned` from zero. On bad_alloc the old
  // table is restored and the call returns false. The size stays a power of two for the mask.
  if (2 * (core->aligned + 1) > starts.size()) {
    std::vector<uintptr_t> old;
    old.swap(starts);
    try {
      starts.assign(old.empty() ? 64 : 2 * old.size(), 0);
    } catch (const std::bad_alloc&) {
      starts.swap(old);
      return false;
    }
    core->aligned = 0;
    for (uintptr_t s : old)
      if (s) AddStart(core, s);
  }
  const size_t mask = starts.size() - 1;
  // Linear probing from the chunk index. At most half the slots are used, so the loop finds a free
  // one.
  size_t i = (start / kChunk) & mask;
  while (starts[i]) i = (i + 1) & mask;
  starts[i] = start;
  ++core->aligned;
  return true;
}

bool ParamArena::Holds(const void* p) const {
  if (!_core) return false;
  // Objects lie in the aligned chunks: one probe of their starts.
  const uintptr_t start = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kChunk - 1);
  const std::vector<uintptr_t>& starts = _core->starts;
  if (!starts.empty()) {
    const size_t mask = starts.size() - 1;
    for (size_t i = (start / kChunk) & mask; starts[i]; i = (i + 1) & mask)
      if (starts[i] == start) return true;
  }
  // Unaligned chunks are not in the table, so they are found by walking the list, which links
  // every chunk.
  if (_core->large == 0) return false;
  auto* at = static_cast<const char*>(p);
  for (const Chunk* c = _core->chunks; c; c = c->next) {
    auto* from = reinterpret_cast<const char*>(c);
    if (at >= from && at < from + c->size) return true;
  }
  return false;
}

void ParamArena::BeginLoad() {
  _loading = true;
  if (_core) _core->loading = true;
}

void ParamArena::EndLoad() {
  _loading = false;
  if (!_core) return;
  // Whatever is placed here from now on goes through AllocateSlow.
  _loadedAt = _at;
  _loadedEnd = _end;
  _at = _end = nullptr;
  _core->loading = false;
  _core->loaded = true;
  // The entry use count at the end of the load becomes the baseline that MayDrop compares against.
  _core->entryUsesLoaded = _core->entryUses;
}

bool ParamArena::MayDrop() const {
  const Core* core = _core;
  if (!core || !core->loaded || _loading || _ranOut) return false;
  // Elements held elsewhere pin the count; what their holders did before
  // letting go is seen once the count is back.
  if (core->live.load(std::memory_order_acquire) != kOwned) return false;
  return !core->edited.load(std::memory_order_relaxed) && core->placed > 0 &&
         core->gone.load(std::memory_order_relaxed) == 0 && core->entryUses == core->entryUsesLoaded;
}

void ParamArena::Drop() {
  Core* core = _core;
  _core = nullptr;
  _at = _end = _loadedAt = _loadedEnd = _spare = _spareEnd = nullptr;
  _ranOut = false;
  if (!core) return;
  // Callbacks run before the chunks go, freeing heap blocks owned by objects that are never
  // destroyed.
  for (const auto& [drop, arg] : core->drops) drop(arg);
  Free(core);
}

bool ParamArena::OnDrop(const void* object, void (*drop)(void*), void* arg) {
  Core* core = CoreOf(object);
  // After Release clears the owner, no Drop will run the callback, so nothing is registered.
  if (!core->owner.load(std::memory_order_relaxed)) return true;  // no Drop comes any more
  try {
    core->drops.emplace_back(drop, arg);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void ParamArena::Release() {
  Core* core = _core;
  _core = nullptr;
  _at = _end = _loadedAt = _loadedEnd = _spare = _spareEnd = nullptr;
  _ranOut = false;
  if (!core) return;
  // With the owner cleared, later Gone calls take the atomic path and CountEntryUse stops
  // counting.
  core->owner.store(nullptr, std::memory_order_relaxed);
  // Example: 10 placed, 3 gone on the owner's thread, 2 gone elsewhere. `live` was kOwned - 2, and
  // the change is 7 - kOwned, so 5 remains: the objects still alive. It reaches zero only when all
  // of them are gone and no pins remain.
  const int64_t change = core->placed - core->gone.load(std::memory_order_relaxed) - kOwned;
  if (core->live.fetch_add(change, std::memory_order_acq_rel) + change == 0) Free(core);
}

void ParamArena::GoneElsewhere(Core* core) {
  if (core->live.fetch_sub(1, std::memory_order_acq_rel) == 1) Free(core);
}

void ParamArena::Free(Core* core) {
  // Oldest first (the list runs newest first).
  Chunk* older = nullptr;
  for (Chunk* c = core->chunks; c;) {
    Chunk* next = c->next;
    c->next = older;
    older = c;
    c = next;
  }
  core->chunks = older;
  for (Chunk* c = core->chunks; c;) {
    Chunk* next = c->next;
    // Each chunk is deallocated in the same form it was allocated.
    if (c->aligned) {
      ::operator delete(static_cast<void*>(c), std::align_val_t(kChunk));
    } else {
      ::operator delete(static_cast<void*>(c));
    }
    c = next;
  }
  delete core;
}
