// Base of every config entry: the virtual interface shared by classes,
// values and arrays, entry handles, access modes and the helpers for
// number parsing and messages used throughout the config model.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "El/ParamFile/ParamArena.h"
#include "Es/AutoArray.h"
#include "Es/RString.h"
#include "Es/RStringBank.h"
#include "Es/RefCount.h"

class ParamEntry;
class ParamClass;
class ParamFile;
class ParamArray;
class IParamArrayValue;
class IParamClassSource;
class ParamClassPlaceholder;
class SerializeBinStream;
class QOStream;

// Access mode of a class or an array.
enum ParamAccessMode : int32_t {
  PADefault = -1,
  PAReadWrite = 0,
  PAAddOnly = 1,
  PAReadOnly = 2,
  PAReadOnlyVerified = 3,
};

// Decides whether a lookup may see an entry.
class IParamVisibleTest {
 public:
  virtual ~IParamVisibleTest() = default;
  virtual bool operator()(const ParamClass& cls, const ParamEntry& entry) const = 0;
};

class ParamEntryAllVisible : public IParamVisibleTest {
 public:
  bool operator()(const ParamClass&, const ParamEntry&) const override { return true; }
};
extern const ParamEntryAllVisible GParamEntryAllVisible;

// Receives the bytes that make up a config's check value.
class ParamCheckAccumulator {
 public:
  virtual ~ParamCheckAccumulator() = default;
  virtual void Add(const void* data, int size) = 0;
};

// $STR localization; a program may install its own object.
class LocalizeStringFunctions {
 public:
  virtual ~LocalizeStringFunctions() = default;
  // `text` is the value without its leading "$".
  virtual RString LocalizeString(const char* text) { return RString(text); }
};
LocalizeStringFunctions* GLocalizeStringFunctions();
void SetLocalizeStringFunctions(LocalizeStringFunctions* functions);

// Handle on a found entry: (owning class, entry). It keeps the owning class
// locked (and both objects alive) while it exists.
class ParamEntryPtr {
 public:
  ParamEntryPtr() = default;
  ParamEntryPtr(ParamClass* cls, ParamEntry* entry);
  ParamEntryPtr(const ParamEntryPtr& o) : ParamEntryPtr(o._class, o._entry) {}
  ParamEntryPtr(ParamEntryPtr&& o) noexcept : _class(o._class), _entry(o._entry) {
    o._class = nullptr;
    o._entry = nullptr;
  }
  ParamEntryPtr& operator=(ParamEntryPtr o) noexcept {
    Swap(o);
    return *this;
  }
  ~ParamEntryPtr() { Free(); }
  void Swap(ParamEntryPtr& o) noexcept;
  void Free();

  bool IsNull() const { return _entry == nullptr; }
  bool NotNull() const { return _entry != nullptr; }
  explicit operator bool() const { return _entry != nullptr; }
  ParamEntry* GetPointer() const { return _entry; }
  ParamClass* GetClass() const { return _class; }
  // An empty handle reads as the shared error entry, so chained calls on a
  // failed lookup fail quietly instead of crashing.
  ParamEntry* operator->() const;
  ParamEntry& operator*() const { return *operator->(); }

 private:
  ParamClass* _class = nullptr;
  ParamEntry* _entry = nullptr;
};

// Where an entry or element lives: the heap, a load's arena, or (the root
// of a file) in its owner.
enum class ParamPlace : uint8_t { Heap, Arena, FileRoot };

// The use count of an entry. A config tree belongs to one thread at a
// time: its counts are plain. Those of an entry placed in an arena are also
// told to the arena (see ParamArena), all but the first: every entry of a
// tree has one holder, its class, and only those beyond it can be others.
class ParamEntryCounted {
 public:
  ParamEntryCounted() = default;
  ParamEntryCounted(const ParamEntryCounted&) {}  // a copy starts unshared
  ParamEntryCounted& operator=(const ParamEntryCounted&) { return *this; }
  virtual ~ParamEntryCounted() = default;

  int AddRef() const {
    if (_count > 0 && _place == ParamPlace::Arena) ParamArena::CountEntryUse(this, 1);
    return ++_count;
  }
  int Release() const {
    if (_count > 1 && _place == ParamPlace::Arena) ParamArena::CountEntryUse(this, -1);
    const int left = --_count;
    if (left == 0) const_cast<ParamEntryCounted*>(this)->OnLastRelease();
    return left;
  }
  int RefCounter() const { return _count; }
  // Called when the last reference goes; deletes the object.
  virtual void OnLastRelease() { delete this; }
  virtual double GetMemoryUsed() const { return 0; }
  // Made in an arena (ParamNew), before anything refers to it.
  void MarkPlacedInArena() { _place = ParamPlace::Arena; }
  bool IsPlacedInArena() const { return _place == ParamPlace::Arena; }

 protected:
  ParamPlace _place = ParamPlace::Heap;

 private:
  mutable int32_t _count = 0;
};

class ParamEntry : public ParamEntryCounted {
 public:
  ParamEntry() = default;
  explicit ParamEntry(RStringB name) : _name(std::move(name)) {}
  ParamEntry(const ParamEntry&) = delete;
  ParamEntry& operator=(const ParamEntry&) = delete;
  ~ParamEntry() override = default;

  const RStringB& GetName() const { return _name; }
  void SetName(const RStringB& name) {
    NoteEdit();
    _name = name;
  }
  void SetName(RStringB&& name) {
    NoteEdit();
    _name = std::move(name);
  }
  // Every member that changes a tree says so first: a file whose loaded
  // tree was changed lets go of it by destroying what it holds.
  void NoteEdit() const {
    if (_place == ParamPlace::Arena) ParamArena::NoteEdit(this);
    else if (_place == ParamPlace::FileRoot) NoteEditOfFile();
  }
  // The entry's name and its enclosing classes, for messages.
  RString ContextPath(const char* member = nullptr) const;

  // What kind of entry this is.
  virtual bool IsClass() const { return false; }
  virtual bool IsDefined() const { return true; }
  virtual bool IsDelete() const { return false; }
  virtual bool IsArray() const { return false; }
  virtual bool IsTextValue() const { return false; }
  virtual bool IsFloatValue() const { return false; }
  virtual bool IsIntValue() const { return false; }
  virtual bool IsExpression() const { return false; }
  virtual bool IsError() const { return false; }
  virtual ParamClass* GetClassInterface() { return nullptr; }
  virtual const ParamClass* GetClassInterface() const { return nullptr; }
  virtual ParamClass* GetLoadedClass() { return nullptr; }
  virtual ParamClassPlaceholder* GetPlaceholder() { return nullptr; }
  // The class that contains this one (classes only).
  virtual ParamClass* GetParentClass() const { return nullptr; }

  virtual void SetSourceFrom(const ParamClass& from);
  virtual void SetOwner(IParamClassSource* source, bool recursive);
  virtual void DisableStreaming(bool recursive);
  virtual IParamClassSource* GetSource() const;
  virtual RString GetOwnerName() const;
  virtual RString GetOwnerDescription() const;
  virtual bool CheckVisible(const IParamVisibleTest& test) const;

  virtual int GetObjectSize() const = 0;
  virtual double GetMemoryUsed() const override { return 0; }

  virtual void SetAccessMode(int mode) {}
  virtual void SetAccessModeRecursive(int mode) {}
  virtual int GetAccessMode() const { return PADefault; }

  // Values.
  virtual ParamEntry* CloneValue() const;
  virtual RString GetValue() const;
  virtual RString GetValueRaw() const;
  virtual float GetFloat() const;
  virtual int GetInt() const;
  virtual bool GetBool() const;
  virtual void SetValue(int value);
  virtual void SetValue(float value);
  virtual void SetValue(const char* value);
  virtual void SetValue(int index, int value);
  virtual void SetValue(int index, float value);
  virtual void SetValue(int index, const char* value);
  virtual void SetFile(ParamFile* file) = 0;

  // Classes.
  virtual void Add(const RStringB& name, int value);
  virtual void Add(const RStringB& name, float value);
  virtual void Add(const RStringB& name, const char* value);
  virtual ParamClass* AddClass(const RStringB& name, bool guaranteedUnique = false, bool declOnly = false);
  virtual ParamArray* AddArray(const RStringB& name);
  virtual void Clear();
  virtual void Delete(const char* name);
  virtual int GetEntryCount() const;
  virtual ParamEntryPtr GetEntry(int i);
  virtual void OptimizeFind();
  virtual ParamEntryPtr FindEntryNoInheritance(const char* name,
                                               const IParamVisibleTest& test = GParamEntryAllVisible);
  virtual ParamEntryPtr FindEntry(const char* name, const IParamVisibleTest& test = GParamEntryAllVisible);
  virtual bool CheckIfEntryExists(const char* name, const IParamVisibleTest& test = GParamEntryAllVisible);
  virtual ParamEntryPtr FindEntryPath(const char* path);
  virtual ParamEntryPtr GetEntryOrError(const char* name);
  ParamEntryPtr GetClassOrError(const char* name);
  virtual bool RequestPreload(const IParamVisibleTest& test, bool withBases);
  virtual ParamEntryPtr GetParent();
  virtual ParamEntryPtr GetBase();

  // Arrays.
  virtual void AddValue(const char* value);
  virtual void AddValue(int value);
  virtual void AddValue(float value);
  virtual IParamArrayValue* AddArrayValue();
  virtual const IParamArrayValue& GetItem(int index) const;
  const IParamArrayValue& operator[](int index) const { return GetItem(index); }
  virtual int Size() const;
  virtual void DeleteValue(int index);

  // Forms.
  virtual void SaveText(QOStream& out, int indent, const char* lineEnd) const {}
  virtual void SerializeBin(SerializeBinStream& s) = 0;

  virtual void Compact() {}
  virtual void ReserveEntries(int n) {}
  virtual void ReserveValues(int n) {}
  virtual void CalculateCheckValue(ParamCheckAccumulator& acc) const = 0;
  virtual bool HasCheckedContent() const { return false; }

 protected:
  void NoteEditOfFile() const;
  // "'%s' is not a class ('%s' accessed)" and friends, about this entry.
  void ErrorNotClass(const char* accessed) const;
  void ErrorLevel(const char* format) const;

  RStringB _name;
};

// A new entry or array element in a loaded file's arena, or on the heap
// without one (or when the arena has no memory left).
template <class T, class... Args>
T* ParamNew(ParamArena* arena, Args&&... args) {
  if (arena) {
    if (T* placed = arena->New<ParamInArena<T>>(std::forward<Args>(args)...)) {
      placed->MarkPlacedInArena();
      return placed;
    }
  }
  return new T(std::forward<Args>(args)...);
}

// Exact room for `n` elements in an empty array, taken from the arena when
// the array's owner lives there too (`ownerThere`: storage must not outlast
// the chunks that the owner keeps).
template <class T>
void ParamReserve(AutoArray<T>& array, int n, ParamArena* arena, bool ownerThere) {
  if (arena && ownerThere && array.Size() == 0 && n > 0) {
    if (void* memory = arena->Allocate(sizeof(T) * size_t(n), alignof(T))) {
      array.UseStorage(static_cast<T*>(memory), n);
      return;
    }
  }
  array.ReserveExact(n);
}

// An entry that its class lets go while someone else still holds it stops
// evaluating through the file: the file may be gone before it is.
template <class T>
void ParamDetachHeld(const Ref<T>& item) {
  if (item && item->RefCounter() > 1) item->SetFile(nullptr);
}

// Number parsing shared by values, elements and the text parser.
// Whole text as a 32-bit integer: decimal with optional sign, or 0x + hex.
bool ParamScanInt(const char* text, int& value);
// Whole text as a float: decimal floating point, or the "db" level form.
// `strictDb` refuses a "db" form with no number or with characters after it.
bool ParamScanFloat(const char* text, float& value, bool strictDb = false);
// Round to nearest, ties to even, clamped to the 32-bit range.
int ParamRoundToInt(float value);
// Writes a whole string to a stream.
void ParamWrite(QOStream& out, const char* text);
void ParamWriteIndent(QOStream& out, int indent);
// Writes a text between double quotes the way the parser reads it back.
void ParamWriteQuoted(QOStream& out, const char* text);
