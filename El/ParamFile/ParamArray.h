// Config arrays: shared elements (scalars or nested arrays) and the array
// entry that holds them.
#pragma once

#include "El/ParamFile/ParamValue.h"
#include "Es/AutoArray.h"

// The use count of an object that threads may share: atomic, with two
// shortcuts for the one who made it or holds its last reference. References
// that others than its array hold on an element placed in an arena also
// keep the arena's count (see ParamArena::Pin).
class ParamSharedCounted {
 public:
  ParamSharedCounted() = default;
  ParamSharedCounted(const ParamSharedCounted&) {}  // a copy starts unshared
  ParamSharedCounted& operator=(const ParamSharedCounted&) { return *this; }
  virtual ~ParamSharedCounted() = default;

  int AddRef() const {
    const int32_t was = _count.fetch_add(1, std::memory_order_relaxed);
    if (was & kPlaced) ParamArena::Pin(this);
    return (was + 1) & kCount;
  }
  int Release() const {
    const int32_t was = _count.fetch_sub(1, std::memory_order_acq_rel);
    const int left = (was - 1) & kCount;
    if (left == 0) const_cast<ParamSharedCounted*>(this)->OnLastRelease();
    // The pin kept the chunk (whose header finds the arena) past the
    // element's end.
    if (was & kPlaced) ParamArena::Unpin(this);
    return left;
  }
  int RefCounter() const { return _count.load(std::memory_order_relaxed) & kCount; }
  // The first reference to an object that no other thread can reach yet.
  void AddFirstRef() const { _count.store(_count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
  // The array's own references: they take no pin.
  int AddOwnRef() const { return (_count.fetch_add(1, std::memory_order_relaxed) + 1) & kCount; }
  // Lets go of one of the array's references. When it is the only one,
  // nobody else can take another: the object goes without an atomic update
  // (the acquire load sees every release made by the threads that held it
  // before).
  void ReleaseOwn() const {
    if ((_count.load(std::memory_order_acquire) & kCount) == 1) {
      const_cast<ParamSharedCounted*>(this)->OnLastRelease();
    } else if (((_count.fetch_sub(1, std::memory_order_acq_rel) - 1) & kCount) == 0) {
      const_cast<ParamSharedCounted*>(this)->OnLastRelease();
    }
  }
  // Called when the last reference goes; deletes the object.
  virtual void OnLastRelease() { delete this; }
  virtual double GetMemoryUsed() const { return 0; }
  // Made in an arena (ParamNew), before anything refers to it.
  void MarkPlacedInArena() { _count.store(kPlaced, std::memory_order_relaxed); }
  bool IsPlacedInArena() const { return _count.load(std::memory_order_relaxed) & kPlaced; }
  // See ParamEntry::NoteEdit.
  void NoteEdit() const {
    if (IsPlacedInArena()) ParamArena::NoteEdit(this);
  }

 private:
  // Whether the element is placed in an arena shares the count's word, so
  // that a small element's value fits in the word after it.
  static constexpr int32_t kPlaced = int32_t(1) << 30;
  static constexpr int32_t kCount = kPlaced - 1;
  mutable std::atomic<int32_t> _count{0};
};

// Elements may be shared across threads: their use counts are atomic.
class IParamArrayValue : public ParamSharedCounted {
 public:
  virtual RString GetValue() const = 0;
  virtual RString GetValueRaw() const = 0;
  virtual float GetFloat() const = 0;
  virtual int GetInt() const = 0;
  virtual void SetValue(int value) = 0;
  virtual void SetValue(float value) = 0;
  virtual void SetValue(const char* value) = 0;
  virtual void SetFile(ParamFile* file) = 0;
  virtual bool IsTextValue() const = 0;
  virtual bool IsFloatValue() const = 0;
  virtual bool IsIntValue() const = 0;
  virtual bool IsArray() const = 0;
  virtual bool IsExpression() const = 0;
  virtual int GetObjectSize() const = 0;
  virtual void SaveText(QOStream& out, int indent, const char* lineEnd) const = 0;
  // Writes the kind byte and the payload (reading happens in the array).
  virtual void SerializeBin(SerializeBinStream& s) = 0;
  virtual const IParamArrayValue& GetItem(int index) const = 0;
  const IParamArrayValue& operator[](int index) const { return GetItem(index); }
  virtual int GetItemCount() const = 0;
  virtual void CalculateCheckValue(ParamCheckAccumulator& acc) const = 0;
  virtual void AddValue(const char* value) = 0;
  virtual void AddValue(int value) = 0;
  virtual void AddValue(float value) = 0;
  virtual IParamArrayValue* AddArrayValue() = 0;
  virtual int GetKind() const = 0;
};

// The shared element handed out by failed element lookups.
const IParamArrayValue& ParamEmptyArrayValue();

template <class T>
class ParamArrayValueSpec : public IParamArrayValue, public T {
 public:
  ParamArrayValueSpec() = default;
  template <class V>
  explicit ParamArrayValueSpec(V&& value) : T(std::forward<V>(value)) {}

  RString GetValue() const override { return T::GetValue(); }
  RString GetValueRaw() const override { return T::GetValueRaw(); }
  float GetFloat() const override { return T::GetFloat(); }
  int GetInt() const override { return T::GetInt(); }
  void SetValue(int value) override {
    NoteEdit();
    T::SetValue(value);
  }
  void SetValue(float value) override {
    NoteEdit();
    T::SetValue(value);
  }
  void SetValue(const char* value) override {
    NoteEdit();
    T::SetValue(value);
  }
  void SetFile(ParamFile* file) override { T::SetFile(file); }
  bool IsTextValue() const override { return T::IsText(); }
  bool IsFloatValue() const override { return T::kKind == PVFloat; }
  bool IsIntValue() const override { return T::kKind == PVInt; }
  bool IsArray() const override { return false; }
  bool IsExpression() const override { return T::IsExpr(); }
  int GetObjectSize() const override { return int(sizeof(*this)); }
  void SaveText(QOStream& out, int indent, const char* lineEnd) const override { T::SaveValue(out); }
  void SerializeBin(SerializeBinStream& s) override;
  const IParamArrayValue& GetItem(int index) const override;
  int GetItemCount() const override;
  void CalculateCheckValue(ParamCheckAccumulator& acc) const override { T::CheckValue(acc); }
  void AddValue(const char*) override { NotArray(); }
  void AddValue(int) override { NotArray(); }
  void AddValue(float) override { NotArray(); }
  IParamArrayValue* AddArrayValue() override {
    NotArray();
    return nullptr;
  }
  int GetKind() const override { return T::kKind; }

 private:
  static void NotArray();
};

// An array's own reference to one of its elements: when it lets go while
// others still hold the element, the element no longer evaluates through
// the array's file, which may be gone before it.
class ParamValueRef {
 public:
  ParamValueRef() = default;
  explicit ParamValueRef(IParamArrayValue* value) : _p(value) {
    if (_p) _p->AddOwnRef();
  }
  // The first reference to an element just made, that nobody else sees.
  static ParamValueRef Fresh(IParamArrayValue* value) {
    ParamValueRef made;
    made._p = value;
    value->AddFirstRef();
    return made;
  }
  ParamValueRef(const ParamValueRef& o) : ParamValueRef(o._p) {}
  ParamValueRef(ParamValueRef&& o) noexcept : _p(o._p) { o._p = nullptr; }
  ParamValueRef& operator=(ParamValueRef o) noexcept {
    std::swap(_p, o._p);
    return *this;
  }
  ParamValueRef& operator=(IParamArrayValue* value) { return *this = ParamValueRef(value); }
  ~ParamValueRef() { Free(); }
  void Free() {
    if (!_p) return;
    IParamArrayValue* p = _p;
    _p = nullptr;
    if (p->RefCounter() > 1) p->SetFile(nullptr);
    p->ReleaseOwn();
  }
  IParamArrayValue* GetRef() const { return _p; }
  IParamArrayValue* operator->() const { return _p; }
  IParamArrayValue& operator*() const { return *_p; }
  explicit operator bool() const { return _p != nullptr; }

 private:
  IParamArrayValue* _p = nullptr;
};

// Elements of an array, shared with their holders.
class ParamRawArray {
 public:
  int Size() const { return _values.Size(); }
  IParamArrayValue* Item(int i) const { return _values[i].GetRef(); }
  void AddRawValue(IParamArrayValue* value) { _values.Add(ParamValueRef(value)); }
  void ClearValues() { _values.Clear(); }
  // Gives every element the file whose evaluator serves it, and remembers
  // it for elements added later.
  void SetFileValues(ParamFile* file);
  void SaveValues(QOStream& out, int indent, const char* lineEnd) const;
  // Count and elements, in both directions.
  // `placed`: the array is placed in the arena of the load that reads it.
  void TransferValues(SerializeBinStream& s, bool placed = false);
  void CheckValues(ParamCheckAccumulator& acc) const;
  void CopyValues(const ParamRawArray& from);

 protected:
  // Adds or replaces (at `index`, when not -1) an element owned by this
  // array's file.
  IParamArrayValue* Place(IParamArrayValue* value, int index = -1);

  AutoArray<ParamValueRef> _values;
  ParamFile* _file = nullptr;
};

class ParamArrayValueArray : public IParamArrayValue, public ParamRawArray {
 public:
  RString GetValue() const override { return RString(); }
  RString GetValueRaw() const override { return RString(); }
  float GetFloat() const override { return 0; }
  int GetInt() const override { return 0; }
  void SetValue(int) override {}
  void SetValue(float) override {}
  void SetValue(const char*) override {}
  void SetFile(ParamFile* file) override { SetFileValues(file); }
  bool IsTextValue() const override { return false; }
  bool IsFloatValue() const override { return false; }
  bool IsIntValue() const override { return false; }
  bool IsArray() const override { return true; }
  bool IsExpression() const override { return false; }
  int GetObjectSize() const override { return int(sizeof(*this)); }
  void SaveText(QOStream& out, int indent, const char* lineEnd) const override {
    SaveValues(out, indent, lineEnd);
  }
  void SerializeBin(SerializeBinStream& s) override;
  const IParamArrayValue& GetItem(int index) const override;
  int GetItemCount() const override { return Size(); }
  void CalculateCheckValue(ParamCheckAccumulator& acc) const override { CheckValues(acc); }
  void AddValue(const char* value) override;
  void AddValue(int value) override;
  void AddValue(float value) override;
  IParamArrayValue* AddArrayValue() override;
  int GetKind() const override { return PVArray; }
  // The raw array's changes, told first (see NoteEdit).
  void AddRawValue(IParamArrayValue* value) {
    NoteEdit();
    ParamRawArray::AddRawValue(value);
  }
  void ClearValues() {
    NoteEdit();
    ParamRawArray::ClearValues();
  }
  void CopyValues(const ParamRawArray& from) {
    NoteEdit();
    ParamRawArray::CopyValues(from);
  }
};

// A new element of a binary kind (an unknown kind gives a text element).
IParamArrayValue* CreateParamArrayValue(int kind, ParamArena* arena = nullptr);

class ParamArray : public ParamEntry, public ParamRawArray {
 public:
  ParamArray() = default;
  explicit ParamArray(RStringB name) : ParamEntry(std::move(name)) {}

  bool IsArray() const override { return true; }
  int GetObjectSize() const override { return int(sizeof(*this)); }
  void SetAccessMode(int mode) override { _access = mode; }
  void SetAccessModeRecursive(int mode) override { _access = mode; }
  int GetAccessMode() const override { return _access; }

  void SetValue(int index, int value) override;
  void SetValue(int index, float value) override;
  void SetValue(int index, const char* value) override;
  using ParamEntry::SetValue;
  void SetFile(ParamFile* file) override { SetFileValues(file); }
  void Clear() override { ClearValues(); }
  void AddValue(const char* value) override;
  void AddValue(int value) override;
  void AddValue(float value) override;
  IParamArrayValue* AddArrayValue() override;
  const IParamArrayValue& GetItem(int index) const override;
  int Size() const override { return ParamRawArray::Size(); }
  void DeleteValue(int index) override;

  void SaveText(QOStream& out, int indent, const char* lineEnd) const override;
  void SerializeBin(SerializeBinStream& s) override;
  void Compact() override {
    NoteEdit();
    _values.Compact();
  }
  void ReserveValues(int n) override {
    NoteEdit();
    _values.ReserveExact(n);
  }
  void CalculateCheckValue(ParamCheckAccumulator& acc) const override { CheckValues(acc); }
  // The raw array's changes, told first (see NoteEdit).
  void AddRawValue(IParamArrayValue* value) {
    NoteEdit();
    ParamRawArray::AddRawValue(value);
  }
  void ClearValues() {
    NoteEdit();
    ParamRawArray::ClearValues();
  }
  void CopyValues(const ParamRawArray& from) {
    NoteEdit();
    ParamRawArray::CopyValues(from);
  }

 private:
  bool CanModify() const;
  // Reports an index out of range.
  bool HasItem(int index) const;
  int _access = PADefault;
};
