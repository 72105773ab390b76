// String-keyed hash table of records that carry their own key
// (Type::GetKey() -> const char*). Hash h = h * 33 + byte, 15 buckets to
// start; the case-insensitive variant folds A-Z in hashing and comparing.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "Es/MemFunctions.h"
#include "Es/RString.h"

struct MapCaseSensitive {
  static uint32_t Hash(const char* key) {
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; ++p) h = h * 33 + *p;
    return h;
  }
  static bool Equal(const char* a, const char* b) { return strcmp(a, b) == 0; }
};

struct MapCaseInsensitive {
  static uint32_t Hash(const char* key) {
    uint32_t h = 0;
    for (const char* p = key; *p; ++p) h = h * 33 + (unsigned char)ToLowerAscii(*p);
    return h;
  }
  static bool Equal(const char* a, const char* b) { return RStringCompareI(a, b) == 0; }
};

template <class Type, class Traits = MapCaseSensitive>
class MapStringToClass {
 public:
  MapStringToClass() = default;
  MapStringToClass(const MapStringToClass&) = delete;
  MapStringToClass& operator=(const MapStringToClass&) = delete;
  ~MapStringToClass() { Clear(); }

  // The record with this key, or the shared empty record. Read-only either
  // way: a write to the shared record would show in every later miss (use
  // Find to change a record in place).
  const Type& Get(const char* key) const {
    const Type* r = Find(key);
    return r ? *r : Null();
  }
  static bool IsNull(const Type& record) { return &record == &Null(); }
  static const Type& Null() {
    static const Type null{};
    return null;
  }

  Type* Find(const char* key) {
    if (!_buckets) return nullptr;
    Bucket& b = _buckets[Traits::Hash(key) % uint32_t(_nBuckets)];
    for (int i = 0; i < b.n; ++i)
      if (Traits::Equal(b.items[i].GetKey(), key)) return &b.items[i];
    return nullptr;
  }
  const Type* Find(const char* key) const { return const_cast<MapStringToClass*>(this)->Find(key); }

  // Replaces the record with the same key or inserts it; returns the stored record.
  Type& Add(const Type& record) {
    if (Type* old = Find(record.GetKey())) {
      *old = record;
      return *old;
    }
    Reserve(_count + 1);
    Bucket& b = BucketFor(record.GetKey());
    Type& stored = b.Push(record);
    ++_count;
    return stored;
  }

  bool Remove(const char* key) {
    if (!_buckets) return false;
    Bucket& b = _buckets[Traits::Hash(key) % uint32_t(_nBuckets)];
    for (int i = 0; i < b.n; ++i) {
      if (Traits::Equal(b.items[i].GetKey(), key)) {
        b.RemoveAt(i);
        --_count;
        return true;
      }
    }
    return false;
  }

  // Makes room for n records without further rehashing.
  void Reserve(int n) {
    if (16 * _nBuckets >= n) return;
    int b = _nBuckets + 1;
    while (32 * b - 16 < n) b *= 2;
    Rehash(2 * b - 1);
  }

  template <class Function>
  void ForEach(Function&& f) {
    for (int i = 0; _buckets && i < _nBuckets; ++i)
      for (int j = 0; j < _buckets[i].n; ++j) f(_buckets[i].items[j]);
  }
  template <class Function>
  void ForEach(Function&& f) const {
    for (int i = 0; _buckets && i < _nBuckets; ++i)
      for (int j = 0; j < _buckets[i].n; ++j) f(static_cast<const Type&>(_buckets[i].items[j]));
  }
  // C-style callback with a context pointer.
  void ForEach(void (*f)(Type& record, void* context), void* context) {
    ForEach([&](Type& r) { f(r, context); });
  }

  // Trims bucket storage to what is used.
  void Compact() {
    for (int i = 0; _buckets && i < _nBuckets; ++i) _buckets[i].Shrink();
  }
  void Clear() {
    if (!_buckets) return;
    for (int i = 0; i < _nBuckets; ++i) _buckets[i].Free();
    GMemFunctions()->Delete(_buckets);
    _buckets = nullptr;
    _nBuckets = 15;
    _count = 0;
  }

  int NItems() const { return _count; }
  int NBuckets() const { return _nBuckets; }

 private:
  // A bucket's storage doubles, starting at one record.
  struct Bucket {
    Type* items;
    int n;
    int capacity;
    Type& Push(const Type& r) {
      if (n == capacity) Grow(capacity ? capacity * 2 : 1);
      new (&items[n]) Type(r);
      return items[n++];
    }
    void PushRelocated(Type* r) {  // moves a record bitwise from another bucket
      if (n == capacity) Grow(capacity ? capacity * 2 : 1);
      memcpy(static_cast<void*>(&items[n++]), static_cast<const void*>(r), sizeof(Type));
    }
    void RemoveAt(int i) {
      items[i].~Type();
      memmove(static_cast<void*>(items + i), static_cast<const void*>(items + i + 1), sizeof(Type) * size_t(n - i - 1));
      --n;
    }
    void Grow(int cap) {
      Type* fresh = static_cast<Type*>(GMemFunctions()->New(sizeof(Type) * size_t(cap)));
      if (n) memcpy(static_cast<void*>(fresh), static_cast<const void*>(items), sizeof(Type) * size_t(n));
      if (items) GMemFunctions()->Delete(items);
      items = fresh;
      capacity = cap;
    }
    void Shrink() {
      if (n == capacity) return;
      if (n == 0) {
        GMemFunctions()->Delete(items);
        items = nullptr;
        capacity = 0;
      } else {
        Grow(n);
      }
    }
    void Free() {
      for (int i = 0; i < n; ++i) items[i].~Type();
      if (items) GMemFunctions()->Delete(items);
      items = nullptr;
      n = capacity = 0;
    }
  };

  Bucket& BucketFor(const char* key) {
    if (!_buckets) Rehash(_nBuckets);
    return _buckets[Traits::Hash(key) % uint32_t(_nBuckets)];
  }
  void Rehash(int nBuckets) {
    auto* fresh = static_cast<Bucket*>(GMemFunctions()->New(sizeof(Bucket) * size_t(nBuckets)));
    for (int i = 0; i < nBuckets; ++i) fresh[i] = Bucket{nullptr, 0, 0};
    if (_buckets) {
      for (int i = 0; i < _nBuckets; ++i) {
        Bucket& old = _buckets[i];
        for (int j = 0; j < old.n; ++j)
          fresh[Traits::Hash(old.items[j].GetKey()) % uint32_t(nBuckets)].PushRelocated(&old.items[j]);
        if (old.items) GMemFunctions()->Delete(old.items);
      }
      GMemFunctions()->Delete(_buckets);
    }
    _buckets = fresh;
    _nBuckets = nBuckets;
  }

  Bucket* _buckets = nullptr;
  int _nBuckets = 15;
  int _count = 0;
};
