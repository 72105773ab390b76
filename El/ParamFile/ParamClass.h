// Config classes: named containers of entries with a base they inherit
// from and a parent that contains them; declarations, delete markers, the
// shared error entry and placeholders for bodies still in their source.
#pragma once

#include "El/ParamFile/ParamArray.h"
#include "Es/AutoArray.h"
#include "Es/MapStringToClass.h"

// Name -> position index of a large class: one flat open-addressed table
// of (hash, position) pairs over the class's own entry list, so it holds no
// copies of the names and is built in one allocation.
class ParamEntryIndex {
 public:
  explicit ParamEntryIndex(const AutoArray<Ref<ParamEntry>>& entries);
  ParamEntryIndex(const ParamEntryIndex&) = delete;
  ParamEntryIndex& operator=(const ParamEntryIndex&) = delete;
  ~ParamEntryIndex();

  // The first position of an entry so named (ASCII case ignored), or -1.
  int Find(const char* name) const;
  // Adds the entry at `position` unless an earlier one has its name.
  void Insert(int position);
  // Forgets the entry at `position` (before it leaves the list).
  void Remove(int position);
  // False when memory for the table ran out: the class then scans.
  bool Usable() const { return _slots != nullptr; }

 private:
  struct Slot {
    uint32_t hash;
    int32_t position;  // kFree, kRemoved or a place in the entry list
  };
  static constexpr int32_t kFree = -1;
  static constexpr int32_t kRemoved = -2;
  static uint32_t Hash(const char* name);
  // The slot holding `name`, or the free slot where it would go.
  size_t Probe(const char* name, uint32_t hash) const;
  void Place(int position);
  // A table sized to the entry list, with every entry placed again.
  void Rebuild();

  const AutoArray<Ref<ParamEntry>>& _entries;
  Slot* _slots = nullptr;
  size_t _mask = 0;
  int _taken = 0;  // live and removed slots: probes end only at a free one
};

// Where the stored bodies of classes come from.
class IParamClassSource : public RefCount {
 public:
  virtual void Preload(int64_t offset, int64_t size) {}
  // Loads the body of `cls` from its stored offset; false on failure.
  virtual bool LoadClass(ParamClass& cls) { return false; }
  virtual RString LoadBaseName(const ParamClass& cls) { return RString(); }
  virtual ParamFile* GetFile() const { return nullptr; }
  virtual RString GetName() const = 0;
  RString GetDescription() const { return GetName() + GetKindSuffix(); }
  virtual RString GetKindSuffix() const { return RString(); }
  virtual void SetOwnerName(const char* name) {}
  virtual bool CanUnload() const { return false; }
  virtual void RegisterFile(ParamFile* file) {}
};

// A source known by a name (a file loaded at once).
class ParamClassOwner : public IParamClassSource {
 public:
  explicit ParamClassOwner(const char* name, ParamFile* file = nullptr) : _name(name), _file(file) {}
  RString GetName() const override { return _name; }
  void SetOwnerName(const char* name) override { _name = name; }
  ParamFile* GetFile() const override { return _file; }
  void RegisterFile(ParamFile* file) override { _file = file; }

 protected:
  RString _name;
  ParamFile* _file;
};

class ParamClassOwnerNoUnload : public ParamClassOwner {
 public:
  using ParamClassOwner::ParamClassOwner;
  RString GetKindSuffix() const override { return "(no unload)"; }
};

// A disk file whose class bodies can be read again on demand.
class ParamClassOwnerFilename : public ParamClassOwner {
 public:
  using ParamClassOwner::ParamClassOwner;
  bool CanUnload() const override { return true; }
  bool LoadClass(ParamClass& cls) override;
  RString LoadBaseName(const ParamClass& cls) override;
};

// Wraps another source and never unloads.
class ParamClassOwnerIndirectNoUnload : public IParamClassSource {
 public:
  explicit ParamClassOwnerIndirectNoUnload(IParamClassSource* inner) : _inner(inner) {}
  bool LoadClass(ParamClass& cls) override { return _inner->LoadClass(cls); }
  RString LoadBaseName(const ParamClass& cls) override { return _inner->LoadBaseName(cls); }
  ParamFile* GetFile() const override { return _inner->GetFile(); }
  RString GetName() const override { return _inner->GetName(); }
  RString GetKindSuffix() const override { return " - no unload)"; }
  void SetOwnerName(const char*) override;
  void RegisterFile(ParamFile* file) override { _inner->RegisterFile(file); }

 private:
  Ref<IParamClassSource> _inner;
};

class ParamClass : public ParamEntry {
  friend struct ParamLoading;

 public:
  ParamClass() = default;
  explicit ParamClass(RStringB name) : ParamEntry(std::move(name)) {}
  ~ParamClass() override;

  bool IsClass() const override { return true; }
  ParamClass* GetClassInterface() override { return this; }
  const ParamClass* GetClassInterface() const override { return this; }
  ParamClass* GetLoadedClass() override { return this; }
  ParamClass* GetParentClass() const override { return _parent; }
  virtual ParamFile* GetFile() { return nullptr; }
  // The file this class belongs to (walking up the parents).
  ParamFile* GetRootFile();

  void SetSourceFrom(const ParamClass& from) override;
  void SetOwner(IParamClassSource* source, bool recursive) override;
  void DisableStreaming(bool recursive) override;
  IParamClassSource* GetSource() const override { return _source.GetRef(); }
  RString GetOwnerName() const override;
  RString GetOwnerDescription() const override;
  bool CheckVisible(const IParamVisibleTest& test) const override;
  int GetObjectSize() const override { return int(sizeof(*this)); }
  double GetMemoryUsed() const override;

  void SetAccessMode(int mode) override { _access = mode; }
  void SetAccessModeRecursive(int mode) override;
  int GetAccessMode() const override { return _access; }
  // Takes the mode from the base or the parents when it is not set.
  void ResolveAccessMode();

  void SetFile(ParamFile* file) override;
  void Add(const RStringB& name, int value) override;
  void Add(const RStringB& name, float value) override;
  void Add(const RStringB& name, const char* value) override;
  ParamClass* AddClass(const RStringB& name, bool guaranteedUnique = false, bool declOnly = false) override;
  ParamArray* AddArray(const RStringB& name) override;
  void Delete(const char* name) override;
  int GetEntryCount() const override { return _entries.Size(); }
  // The same without the complaint of declarations and delete markers.
  int OwnEntryCount() const { return _entries.Size(); }
  ParamEntryPtr GetEntry(int i) override;
  void OptimizeFind() override;
  ParamEntryPtr FindEntryNoInheritance(const char* name,
                                       const IParamVisibleTest& test = GParamEntryAllVisible) override;
  ParamEntryPtr FindEntry(const char* name, const IParamVisibleTest& test = GParamEntryAllVisible) override;
  bool CheckIfEntryExists(const char* name, const IParamVisibleTest& test = GParamEntryAllVisible) override;
  ParamEntryPtr FindEntryPath(const char* path) override;
  ParamEntryPtr GetEntryOrError(const char* name) override;
  bool RequestPreload(const IParamVisibleTest& test, bool withBases) override;
  ParamEntryPtr GetParent() override;
  ParamEntryPtr GetBase() override;
  // The full lookup with both switches.
  ParamEntryPtr Find(const char* name, bool parents, bool bases,
                     const IParamVisibleTest& test = GParamEntryAllVisible);

  void SaveText(QOStream& out, int indent, const char* lineEnd) const override;
  void SerializeBin(SerializeBinStream& s) override;
  void Compact() override {
    NoteEdit();
    _entries.Compact();
  }
  void ReserveEntries(int n) override {
    NoteEdit();
    _entries.ReserveExact(n);
  }
  // The same in a loading file's arena.
  void ReserveEntries(int n, ParamArena* arena) {
    NoteEdit();
    ParamReserve(_entries, n, arena, arena && arena->Holds(this));
  }
  void CalculateCheckValue(ParamCheckAccumulator& acc) const override;
  bool HasCheckedContent() const override;

  // Links.
  ParamClass* GetParentRaw() const { return _parent; }
  ParamClass* GetBaseRaw() const { return _base.GetRef(); }
  void SetParent(ParamClass* parent);
  void SetBase(ParamClass* base);
  // Resolves a base name as a class being loaded or parsed does;
  // `position` is this class's place in its parent when the caller knows it.
  void SetBaseByName(const char* name, int position = -1);
  // Drops base and parent links here and in every subclass.
  void CutLoose();

  // Own entries.
  int FindOwn(const char* name) const;
  ParamEntry* EntryAt(int i) const { return _entries[i].GetRef(); }
  // Appends without any check (loaders); keeps the index in step.
  void AppendEntry(ParamEntry* entry);
  // The same for an entry a binary load has just made in the tree it is
  // building: not an edit of a finished tree.
  void AppendLoaded(ParamEntry* entry) {
    NoteEdit();
    int pos = _entries.Add(Ref<ParamEntry>(entry));
    if (_index) _index->Insert(pos);
  }
  // The common end of every add: replaces an entry of the same name.
  void AddEntry(ParamEntry* entry, bool guaranteedUnique = false);
  void ReplaceEntryAt(int i, ParamEntry* entry);
  void RemoveEntryAt(int i);
  void ClearEntries();
 protected:
  // Lets go of every own entry: subclasses drop their link to this class as
  // they go, and those someone still holds are cut loose (their links would
  // reach into a tree that is going) and no longer evaluate through the file.
  void ReleaseEntries();

 public:

  // Frees the name index (it is built again when needed).
  void DropIndex() {
    delete _index;
    _index = nullptr;
  }

  // Locks held by handles, base links and parent links.
  void Lock() { ++_lockCount; }
  void Unlock() { --_lockCount; }
  int GetLockCount() const { return _lockCount; }

  // Stored body.
  int64_t GetSourceOffset() const { return _sourceOffset; }
  void SetSourceOffset(int64_t offset) { _sourceOffset = offset; }
  int64_t GetSourceSize() const { return _sourceSize; }
  void SetSourceSize(int64_t size) { _sourceSize = size; }
  void SetSourceRaw(IParamClassSource* source) {
    NoteEdit();
    _source = source;
  }

  // Merges `source` into this class; true when every entry was applied.
  // The shared error entry refuses: it stays an empty class.
  bool Update(ParamClass& source, bool protect = false, bool baseChangesSilent = false);

  // Positions of the own entries in the order the writers store them (see
  // the definition); loads any placeholder first. False when classes here
  // use each other as bases both ways, so that no order can be read back.
  bool WriteOrder(AutoArray<int>& order);
  // Whether every own subclass's base, found again by its name the way a
  // binary load finds it (after the whole table is read), is the same
  // class, when the entries are written in `order`. Reports those that
  // would read back another.
  bool BasesReadBack(const AutoArray<int>& order);
  // The own entries as text, in write order.
  void SaveEntriesText(QOStream& out, int indent, const char* lineEnd) const;

  // Replaces the placeholder at position i by a loaded class.
  ParamClass* LoadPlaceholderAt(int i);

 protected:
  static constexpr int kAutoIndexSize = 64;
  // Whether this class keeps a name index once it is large: not when its
  // body may be unloaded and read again.
  bool MayIndex() const { return !(_source && _source->CanUnload()); }
  void BuildIndex() const;
  // A Drop of the arena this class lives in frees its index.
  static void DropIndexOf(void* cls) { static_cast<ParamClass*>(cls)->DropIndex(); }
  bool CheckModify(const char* what) const;
  // The class at position i, loading a placeholder first.
  ParamEntry* ResolvedAt(int i);
  // Merging leaves a gap where an entry went and closes all gaps at the
  // end, instead of moving the entries behind it once per removal.
  void RemoveEntryLeavingGap(int i);
  void CloseGaps();
  friend class ParamMerge;

  AutoArray<Ref<ParamEntry>> _entries;
  // Built when a large class is first searched, sized to it.
  mutable ParamEntryIndex* _index = nullptr;
  Ref<ParamClass> _base;
  ParamClass* _parent = nullptr;
  int32_t _access = PADefault;
  int32_t _lockCount = 0;
  int32_t _derivedCount = 0;  // classes that have this one as their base
  int32_t _gaps = 0;          // entries removed by a merge still in progress
  Ref<IParamClassSource> _source;
  int64_t _sourceOffset = -1;
  int64_t _sourceSize = 0;
};

// What a whole-file load does to the tree it builds in its arena, between
// ParamArena::BeginLoad and EndLoad: the same as the public members, without
// marking the tree changed (see ParamEntry::NoteEdit).
struct ParamLoading {
  static void Append(ParamClass& cls, ParamEntry* entry) {
    int pos = cls._entries.Add(Ref<ParamEntry>(entry));
    if (cls._index) cls._index->Insert(pos);
  }
  // Room for `n` entries, in the load's arena when the class lives there.
  static void Reserve(ParamClass& cls, int n, ParamArena* arena) {
    ParamReserve(cls._entries, n, arena, arena && cls.IsPlacedInArena() && arena->HoldsPlaced(&cls));
  }
  // A class just made, in the class that holds it.
  static void SetParent(ParamClass& sub, ParamClass& parent) {
    parent.Lock();
    sub._parent = &parent;
  }
};

// A class declared but not defined.
class ParamClassDecl : public ParamClass {
 public:
  explicit ParamClassDecl(RStringB name) : ParamClass(std::move(name)) {}
  bool IsDefined() const override { return false; }
  int GetObjectSize() const override { return int(sizeof(*this)); }
  int GetEntryCount() const override;
  ParamEntryPtr GetEntry(int i) override;
  ParamEntryPtr GetEntryOrError(const char* name) override;
  void SaveText(QOStream& out, int indent, const char* lineEnd) const override;
  void SerializeBin(SerializeBinStream& s) override;
};

// Deletes a class of the same name when merged.
class ParamClassDelete : public ParamClassDecl {
 public:
  explicit ParamClassDelete(RStringB name) : ParamClassDecl(std::move(name)) {}
  bool IsDelete() const override { return true; }
  int GetObjectSize() const override { return int(sizeof(*this)); }
  void SaveText(QOStream& out, int indent, const char* lineEnd) const override;
  void SerializeBin(SerializeBinStream& s) override;
};

// The one entry failed lookups hand out: an empty class that stays empty.
class ParamEntryError : public ParamClass {
 public:
  bool IsError() const override { return true; }
  int GetObjectSize() const override { return int(sizeof(*this)); }
  void OnLastRelease() override {}
  void SetFile(ParamFile*) override {}
  void Add(const RStringB&, int) override {}
  void Add(const RStringB&, float) override {}
  void Add(const RStringB&, const char*) override {}
  ParamClass* AddClass(const RStringB&, bool, bool) override { return nullptr; }
  ParamArray* AddArray(const RStringB&) override { return nullptr; }
  void OptimizeFind() override {}
  void SetAccessMode(int) override {}
  void SetAccessModeRecursive(int) override {}
};
ParamEntryError& GParamEntryError();

// A class whose body is still in its source.
class ParamClassPlaceholder : public ParamEntry {
 public:
  ParamClassPlaceholder(const RStringB& name, IParamClassSource* source, int64_t offset, int64_t size)
      : ParamEntry(name), _source(source), _offset(offset), _size(size) {}
  bool IsClass() const override { return true; }
  ParamClass* GetClassInterface() override;
  ParamClassPlaceholder* GetPlaceholder() override { return this; }
  void SetOwner(IParamClassSource* source, bool) override { _source = source; }
  int GetObjectSize() const override { return int(sizeof(*this)); }
  void SetFile(ParamFile*) override {}
  void SerializeBin(SerializeBinStream& s) override;
  void CalculateCheckValue(ParamCheckAccumulator&) const override {}
  IParamClassSource* GetSourceRaw() const { return _source.GetRef(); }
  int64_t GetOffset() const { return _offset; }
  int64_t GetSize() const { return _size; }

 private:
  Ref<IParamClassSource> _source;
  int64_t _offset;
  int64_t _size;
};
