// Growable array owning its elements. Storage comes from MemFunctions (or,
// see UseStorage, from someone else) and elements move bitwise when it
// grows, so element types must not point into themselves (RString, Ref<>
// and plain data are fine).
#pragma once

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "Es/AppFrame.h"
#include "Es/MemFunctions.h"

template <class Type>
class AutoArray {
 public:
  AutoArray() = default;
  AutoArray(const AutoArray& o) { *this = o; }
  AutoArray(AutoArray&& o) noexcept { Swap(o); }
  ~AutoArray() { Clear(); }

  AutoArray& operator=(const AutoArray& o) {
    if (this == &o) return *this;
    Clear();
    Realloc(o._n);
    for (int i = 0; i < o._n; ++i) new (&_data[i]) Type(o._data[i]);
    _n = o._n;
    return *this;
  }
  AutoArray& operator=(AutoArray&& o) noexcept {
    if (this != &o) {
      Clear();
      Swap(o);
    }
    return *this;
  }
  void Swap(AutoArray& o) noexcept {
    std::swap(_data, o._data);
    std::swap(_n, o._n);
    std::swap(_capacity, o._capacity);
  }

  int Size() const { return _n; }
  int MaxSize() const { return Capacity(); }
  Type* Data() { return _data; }
  const Type* Data() const { return _data; }
  Type& operator[](int i) { return _data[i]; }
  const Type& operator[](int i) const { return _data[i]; }
  Type& Set(int i) { return _data[i]; }
  Type* begin() { return _data; }
  Type* end() { return _data + _n; }
  const Type* begin() const { return _data; }
  const Type* end() const { return _data + _n; }

  int Add(const Type& value) {
    if (_n == Capacity()) {
      // `value` may live in this array: copy it before the storage moves.
      Type copy(value);
      Realloc(_n + Grow());
      new (&_data[_n]) Type(std::move(copy));
    } else {
      new (&_data[_n]) Type(value);
    }
    return _n++;
  }
  int Add(Type&& value) {
    if (_n == Capacity()) {
      Type moved(std::move(value));
      Realloc(_n + Grow());
      new (&_data[_n]) Type(std::move(moved));
    } else {
      new (&_data[_n]) Type(std::move(value));
    }
    return _n++;
  }
  // Appends a default element and returns it.
  Type& Append() {
    if (_n == Capacity()) Realloc(_n + Grow());
    new (&_data[_n]) Type();
    return _data[_n++];
  }

  void Reserve(int count) {
    if (count > Capacity()) Realloc(count + Grow() - 1);
  }
  // Room for exactly `count` elements, for sizes known in advance.
  void ReserveExact(int count) {
    if (count > Capacity()) Realloc(count);
  }
  // Takes `memory`, room for `count` elements that someone else owns and
  // frees (an arena), as the storage of an empty array. Growing beyond it
  // moves the elements to storage of the array's own.
  void UseStorage(Type* memory, int count) {
    if (_n != 0 || !memory || count <= 0) return;
    Clear();
    _data = memory;
    _capacity = -count;
  }
  // Grows with zeroed, default-made elements or destroys the excess.
  void Resize(int count) {
    if (count < 0) count = 0;
    if (count > Capacity()) Realloc(count + Grow() - 1);
    if (count > _n) {
      memset(static_cast<void*>(_data + _n), 0, sizeof(Type) * size_t(count - _n));
      for (int i = _n; i < count; ++i) new (&_data[i]) Type();
    } else {
      for (int i = count; i < _n; ++i) _data[i].~Type();
    }
    _n = count;
  }
  void Delete(int index, int count = 1) {
    if (index < 0 || count < 0 || index + count > _n) {
      GK_FAIL("Array index out of range");
      return;
    }
    for (int i = index; i < index + count; ++i) _data[i].~Type();
    memmove(static_cast<void*>(_data + index), static_cast<const void*>(_data + index + count),
            sizeof(Type) * size_t(_n - index - count));
    _n -= count;
  }
  void Insert(int index, const Type& value) {
    Type copy(value);
    if (_n == Capacity()) Realloc(_n + Grow());
    memmove(static_cast<void*>(_data + index + 1), static_cast<const void*>(_data + index),
            sizeof(Type) * size_t(_n - index));
    new (&_data[index]) Type(std::move(copy));
    ++_n;
  }
  void Clear() {
    for (int i = 0; i < _n; ++i) _data[i].~Type();
    if (_data && OwnsStorage()) GMemFunctions()->Delete(_data);
    _data = nullptr;
    _n = _capacity = 0;
  }
  // Lets go of the elements without destroying them or freeing their
  // storage: for elements and storage that go with an arena.
  void Forget() {
    if (_data && OwnsStorage()) GMemFunctions()->Delete(_data);
    _data = nullptr;
    _n = _capacity = 0;
  }
  void Compact() {
    if (Capacity() != _n) Realloc(_n);
  }
  int Find(const Type& value) const {
    for (int i = 0; i < _n; ++i)
      if (_data[i] == value) return i;
    return -1;
  }

 private:
  // A negative capacity marks storage someone else owns (UseStorage).
  int Capacity() const { return _capacity < 0 ? -_capacity : _capacity; }
  bool OwnsStorage() const { return _capacity >= 0; }
  int Grow() const { return Capacity() >= 64 ? Capacity() / 2 : 32; }
  void Realloc(int capacity) {
    if (capacity == Capacity()) return;
    MemFunctions* mem = GMemFunctions();
    if (_data && OwnsStorage() && capacity > 0 && mem->Resize(_data, sizeof(Type) * size_t(capacity))) {
      _capacity = capacity;
      return;
    }
    Type* fresh = capacity > 0 ? static_cast<Type*>(mem->New(sizeof(Type) * size_t(capacity))) : nullptr;
    if (_n) memcpy(static_cast<void*>(fresh), static_cast<const void*>(_data), sizeof(Type) * size_t(_n));
    if (_data && OwnsStorage()) mem->Delete(_data);
    _data = fresh;
    _capacity = capacity;
  }

  Type* _data = nullptr;
  int _n = 0;
  int _capacity = 0;
};
