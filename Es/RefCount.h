// Intrusive reference counting shared by every object that more than one
// owner may hold (file buffers, stream buffers, banks).
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

// The count of an object that one thread at a time uses (a config tree):
// the same calls as std::atomic, without the cost of atomic updates.
class PlainCount {
 public:
  explicit PlainCount(int32_t value) : _value(value) {}
  int32_t fetch_add(int32_t n, std::memory_order) { return (_value += n) - n; }
  int32_t fetch_sub(int32_t n, std::memory_order) { return (_value -= n) + n; }
  int32_t load(std::memory_order) const { return _value; }

 private:
  int32_t _value;
};

template <class Count>
class RefCountT {
 public:
  RefCountT() = default;
  RefCountT(const RefCountT&) : _count(0) {}  // a copy starts unshared
  RefCountT& operator=(const RefCountT&) { return *this; }
  virtual ~RefCountT() = default;

  int AddRef() const { return _count.fetch_add(1, std::memory_order_relaxed) + 1; }
  int Release() const {
    int left = _count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) const_cast<RefCountT*>(this)->OnLastRelease();
    return left;
  }
  int RefCounter() const { return _count.load(std::memory_order_relaxed); }

  // Called when the last reference goes; deletes the object.
  virtual void OnLastRelease() { delete this; }
  virtual double GetMemoryUsed() const { return 0; }

 private:
  mutable Count _count{0};
};

// Shared between threads.
using RefCount = RefCountT<std::atomic<int32_t>>;
// Used by one thread at a time.
using RefCountLocal = RefCountT<PlainCount>;

// A second base of the same kind, for objects that need no last-release hook.
class RefCountSafe {
 public:
  RefCountSafe() = default;
  RefCountSafe(const RefCountSafe&) : _count(0) {}
  RefCountSafe& operator=(const RefCountSafe&) { return *this; }
  virtual ~RefCountSafe() = default;

  int AddRef() const { return _count.fetch_add(1, std::memory_order_relaxed) + 1; }
  int Release() const {
    int left = _count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  int RefCounter() const { return _count.load(std::memory_order_relaxed); }
  virtual double GetMemoryUsed() const { return 0; }

 private:
  mutable std::atomic<int32_t> _count{0};
};

// Owning handle to a reference-counted object.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* p) : _p(p) { if (_p) _p->AddRef(); }  // NOLINT: implicit by design
  Ref(const Ref& o) : _p(o._p) { if (_p) _p->AddRef(); }
  Ref(Ref&& o) noexcept : _p(o._p) { o._p = nullptr; }
  template <class U>
  Ref(const Ref<U>& o) : _p(o.GetRef()) { if (_p) _p->AddRef(); }
  ~Ref() { if (_p) _p->Release(); }

  Ref& operator=(const Ref& o) { Ref(o).Swap(*this); return *this; }
  Ref& operator=(Ref&& o) noexcept { Ref(std::move(o)).Swap(*this); return *this; }
  Ref& operator=(T* p) { Ref(p).Swap(*this); return *this; }

  void Swap(Ref& o) noexcept { std::swap(_p, o._p); }
  void Free() { Ref().Swap(*this); }

  T* GetRef() const { return _p; }
  T* operator->() const { return _p; }
  T& operator*() const { return *_p; }
  explicit operator bool() const { return _p != nullptr; }
  bool IsNull() const { return _p == nullptr; }
  bool NotNull() const { return _p != nullptr; }
  bool operator==(const Ref& o) const { return _p == o._p; }

 private:
  T* _p = nullptr;
};
