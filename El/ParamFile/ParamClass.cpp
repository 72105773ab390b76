#include "El/ParamFile/ParamClass.h"

#include <cstring>
#include <utility>
#include <vector>

#include "El/ParamFile/ParamFile.h"
#include "El/QStream/QStream.h"
#include "Es/AppFrame.h"

ParamEntryError& GParamEntryError() {
  static ParamEntryError* error = new ParamEntryError;  // shared for the whole run
  return *error;
}

// ---- name index

ParamEntryIndex::ParamEntryIndex(const AutoArray<Ref<ParamEntry>>& entries) : _entries(entries) { Rebuild(); }

ParamEntryIndex::~ParamEntryIndex() { GMemFunctions()->Delete(_slots); }

uint32_t ParamEntryIndex::Hash(const char* name) {
  // FNV-1a over the lower-cased name: names are short.
  uint32_t hash = 2166136261u;
  for (const char* p = name; *p; ++p) hash = (hash ^ uint8_t(ToLowerAscii(*p))) * 16777619u;
  return hash;
}

size_t ParamEntryIndex::Probe(const char* name, uint32_t hash) const {
  for (size_t i = hash & _mask;; i = (i + 1) & _mask) {
    const Slot& slot = _slots[i];
    if (slot.position == kFree) return i;
    if (slot.position < 0 || slot.hash != hash) continue;
    // Names of one load share their text: most hits need no comparison.
    const char* found = _entries[slot.position]->GetName().Data();
    if (found == name || RStringCompareI(found, name) == 0) return i;
  }
}

int ParamEntryIndex::Find(const char* name) const { return _slots[Probe(name, Hash(name))].position; }

void ParamEntryIndex::Insert(int position) {
  if (!_slots) return;
  // At most half the slots taken, so that probes stay short (a miss, such
  // as a base looked up in each enclosing class, walks to a free slot) and
  // end; a larger table takes every entry, this one included.
  if (2 * size_t(_taken + 1) > (_mask + 1)) {
    Rebuild();
    return;
  }
  Place(position);
}

void ParamEntryIndex::Place(int position) {
  const char* name = _entries[position]->GetName().Data();
  uint32_t hash = Hash(name);
  Slot& slot = _slots[Probe(name, hash)];
  // The first entry of a name wins, as in a scan.
  if (slot.position != kFree) return;
  slot = Slot{hash, position};
  ++_taken;
}

void ParamEntryIndex::Remove(int position) {
  if (!_slots) return;
  const char* name = _entries[position]->GetName().Data();
  Slot& slot = _slots[Probe(name, Hash(name))];
  if (slot.position == position) slot.position = kRemoved;
}

void ParamEntryIndex::Rebuild() {
  size_t size = 8;
  while (2 * size_t(_entries.Size() + 1) > size) size *= 2;
  GMemFunctions()->Delete(_slots);
  _slots = static_cast<Slot*>(GMemFunctions()->New(sizeof(Slot) * size));
  _taken = 0;
  if (!_slots) return;  // out of memory: lookups scan
  for (size_t i = 0; i < size; ++i) _slots[i] = Slot{0, kFree};
  _mask = size - 1;
  for (int i = 0; i < _entries.Size(); ++i)
    if (_entries[i]) Place(i);
}

void ParamClassOwnerIndirectNoUnload::SetOwnerName(const char*) {
  GK_FAIL("SetOwnerName should never be used on indirect classes");
}

// ---- lifetime and links

ParamClass::~ParamClass() {
  ReleaseEntries();
  SetBase(nullptr);
  SetParent(nullptr);
  if (_lockCount != 0) {
    LogLine("Class %s destroyed with lock count %d", _name.Data(), _lockCount);
    GK_FAIL("Class destroyed, but still locked");
  }
  delete _index;
}

ParamFile* ParamClass::GetRootFile() {
  ParamClass* c = this;
  for (int guard = 0; c && guard < 100000; ++guard) {
    if (ParamFile* f = c->GetFile()) return f;
    c = c->_parent;
  }
  return nullptr;
}

void ParamClass::SetParent(ParamClass* parent) {
  if (parent == _parent) return;
  // Both classes' trees change: a lock from outside a tree is a holder of it.
  NoteEdit();
  if (parent) parent->NoteEdit();
  if (_parent) _parent->NoteEdit();
  if (parent) parent->Lock();
  if (_parent) _parent->Unlock();
  _parent = parent;
}

void ParamClass::SetBase(ParamClass* base) {
  if (base == _base.GetRef()) return;
  NoteEdit();
  // A base that derives from this class would make every lookup loop. Only
  // a class something derives from can close such a loop.
  if (_derivedCount > 0 || base == this) {
    for (ParamClass* b = base; b; b = b->_base.GetRef()) {
      if (b == this) {
        ReportError("Cannot use %s as base of %s: it derives from it", base->_name.Data(), ContextPath().Data());
        return;
      }
    }
  }
  if (base) {
    base->Lock();
    ++base->_derivedCount;
  }
  if (_base) {
    _base->Unlock();
    --_base->_derivedCount;
  }
  _base = base;
}

void ParamClass::CutLoose() {
  NoteEdit();
  for (auto& e : _entries) {
    if (ParamClass* child = e->GetLoadedClass()) child->CutLoose();
  }
  SetBase(nullptr);
  SetParent(nullptr);
}

void ParamClass::SetBaseByName(const char* name, int position) {
  if (!name || !*name) {
    SetBase(nullptr);
    return;
  }
  ParamClass* parent = _parent;
  if (parent) {
    int basePos = parent->FindOwn(name);
    int selfPos = -1;
    if (position >= 0 && position < parent->_entries.Size() && parent->_entries[position].GetRef() == this) {
      selfPos = position;
    } else {
      for (int i = 0; i < parent->_entries.Size(); ++i) {
        if (parent->_entries[i].GetRef() == this) {
          selfPos = i;
          break;
        }
      }
    }
    if (basePos >= 0 && (selfPos < 0 || basePos < selfPos)) {
      ParamEntry* e = parent->ResolvedAt(basePos);
      if (ParamClass* c = e->GetClassInterface(); c && c != this) {
        SetBase(c);
        return;
      }
    }
    ParamEntryPtr found;
    if (parent->_base) found = parent->_base->Find(name, true, true);
    if (!found && parent->_parent) found = parent->_parent->Find(name, true, true);
    if (found) {
      ParamClass* c = found->GetClassInterface();
      if (c && c != this) {
        SetBase(c);
        return;
      }
    }
  }
  ReportError("Cannot find base %s for %s", name, ContextPath().Data());
  SetBase(nullptr);
}

// ---- sources

void ParamClass::SetSourceFrom(const ParamClass& from) {
  if (!from.IsClass()) {
    GK_FAIL("Cannot get a source from non-class");
    return;
  }
  NoteEdit();
  _source = from._source;
  _sourceOffset = from._sourceOffset;
  _sourceSize = from._sourceSize;
}

void ParamClass::SetOwner(IParamClassSource* source, bool recursive) {
  NoteEdit();
  _source = source;
  if (!recursive) return;
  for (auto& e : _entries)
    if (e->IsClass()) e->SetOwner(source, true);
}

void ParamClass::DisableStreaming(bool recursive) {
  NoteEdit();
  _source = nullptr;
  if (!recursive) return;
  for (int i = 0; i < _entries.Size(); ++i) {
    if (!_entries[i]->IsClass()) continue;
    if (ParamClass* c = ResolvedAt(i)->GetLoadedClass()) c->DisableStreaming(true);
  }
}

RString ParamClass::GetOwnerName() const {
  if (!_source) {
    GK_FAIL("No owner");
    return RString();
  }
  return _source->GetName();
}

RString ParamClass::GetOwnerDescription() const {
  if (!_source) {
    GK_FAIL("No owner");
    return RString();
  }
  return _source->GetDescription();
}

bool ParamClass::CheckVisible(const IParamVisibleTest& test) const {
  const ParamClass* c = this;
  while (c->_parent) {
    if (!test(*c->_parent, *c)) return false;
    c = c->_parent;
  }
  return true;
}

double ParamClass::GetMemoryUsed() const {
  double total = 4.0 * _entries.MaxSize();
  for (const auto& e : _entries) total += e->GetMemoryUsed() + e->GetObjectSize();
  return total;
}

// ---- access

void ParamClass::SetAccessModeRecursive(int mode) {
  _access = mode;
  for (auto& e : _entries) e->SetAccessModeRecursive(mode);
}

void ParamClass::ResolveAccessMode() {
  if (_access != PADefault) return;
  if (_base && _base->_access >= 0) {
    _access = _base->_access;
    return;
  }
  for (ParamClass* p = _parent; p; p = p->_parent) {
    if (p->_access >= 0) {
      _access = p->_access;
      return;
    }
    if (p->_base && p->_base->_access >= 0) {
      _access = p->_base->_access;
      return;
    }
  }
}

bool ParamClass::CheckModify(const char* what) const {
  if (_access <= PAReadWrite) return true;
  if (_access == PAAddOnly) {
    LogLine("Trying to modify add-only entry %s", what);
  } else {
    LogLine("Trying to modify read-only entry %s", what);
  }
  return false;
}

// ---- own entries

int ParamClass::FindOwn(const char* name) const {
  // Large classes get the name index on their own, sized once when they are
  // first searched: it answers exactly as a scan does, and loading or
  // building one would otherwise take quadratic time.
  if (!_index && _entries.Size() >= kAutoIndexSize && MayIndex()) BuildIndex();
  if (_index && _index->Usable()) return _index->Find(name);
  for (int i = 0; i < _entries.Size(); ++i) {
    if (!_entries[i]) continue;  // a merge's gap
    const char* n = _entries[i]->GetName().Data();
    if (n == name || RStringCompareI(n, name) == 0) return i;
  }
  return -1;
}

void ParamClass::AppendEntry(ParamEntry* entry) {
  AppendLoaded(entry);
}

void ParamClass::BuildIndex() const {
  // The index is the heap's: a Drop of the arena this class lives in frees
  // it, and without a way to say so the arena is walked.
  if (!_index && _place == ParamPlace::Arena &&
      !ParamArena::OnDrop(this, &DropIndexOf, const_cast<ParamClass*>(this))) {
    NoteEdit();
  }
  delete _index;
  _index = new ParamEntryIndex(_entries);
}

void ParamClass::AddEntry(ParamEntry* entry, bool guaranteedUnique) {
  NoteEdit();
  Ref<ParamEntry> keep(entry);
  int i = FindOwn(entry->GetName());
  if (i < 0) {
    AppendEntry(entry);
    return;
  }
  if (guaranteedUnique) {
    GK_FAIL("Guaranteed unique Entry already exists");
    ReportError("Config: '%s' already defined in '%s'.", entry->GetName().Data(), _name.Data());
  }
  GK_FAIL("Entry already exists");
  ReportError("Config: '%s' already defined in '%s'.", entry->GetName().Data(), _name.Data());
  ReplaceEntryAt(i, entry);
}

void ParamClass::ReplaceEntryAt(int i, ParamEntry* entry) {
  NoteEdit();
  Ref<ParamEntry> old = _entries[i];
  if (ParamClass* c = old->GetLoadedClass(); c && c->_parent == this) c->CutLoose();
  _entries[i] = entry;
  // Held here, and by whoever else still holds it.
  if (old.GetRef() != entry) ParamDetachHeld(old);
  // A later entry of the old name may now be the first one: rebuild.
  if (_index && RStringCompareI(old->GetName(), entry->GetName()) != 0) BuildIndex();
}

void ParamClass::RemoveEntryAt(int i) {
  NoteEdit();
  ParamDetachHeld(_entries[i]);
  _entries.Delete(i);
  // Positions after i moved: rebuild.
  if (_index) BuildIndex();
}

void ParamClass::RemoveEntryLeavingGap(int i) {
  NoteEdit();
  if (_index) _index->Remove(i);
  ParamDetachHeld(_entries[i]);
  _entries[i] = nullptr;
  ++_gaps;
}

void ParamClass::CloseGaps() {
  if (_gaps == 0) return;
  NoteEdit();
  int kept = 0;
  for (int i = 0; i < _entries.Size(); ++i) {
    if (!_entries[i]) continue;
    if (kept != i) _entries[kept] = std::move(_entries[i]);
    ++kept;
  }
  _entries.Resize(kept);
  _gaps = 0;
  // Positions moved, and a later entry of a removed name may now come first.
  if (_index) BuildIndex();
}

void ParamClass::ReleaseEntries() {
  if (_entries.Size() > 0) NoteEdit();
  for (auto& e : _entries) {
    if (!e) continue;  // a merge's gap
    const bool held = e->RefCounter() > 1;
    // Only subclasses lock this class: without locks there is none to ask.
    ParamClass* c = _lockCount > 0 || held ? e->GetLoadedClass() : nullptr;
    if (c && c->_parent == this) {
      if (held) c->CutLoose();
      else c->SetParent(nullptr);
    }
    if (held) e->SetFile(nullptr);
    e.Free();
  }
  _entries.Clear();
}

void ParamClass::ClearEntries() {
  ReleaseEntries();
  delete _index;
  _index = nullptr;
}

ParamEntry* ParamClass::ResolvedAt(int i) {
  ParamEntry* e = _entries[i].GetRef();
  if (e->GetPlaceholder()) return LoadPlaceholderAt(i);
  return e;
}

ParamClass* ParamClass::LoadPlaceholderAt(int i) {
  ParamClassPlaceholder* p = _entries[i]->GetPlaceholder();
  if (!p) return _entries[i]->GetLoadedClass();
  NoteEdit();
  Ref<ParamEntry> keep(_entries[i]);
  auto* cls = new ParamClass(p->GetName());
  cls->_source = p->GetSourceRaw();
  cls->_sourceOffset = p->GetOffset();
  cls->_sourceSize = p->GetSize();
  cls->SetParent(this);
  _entries[i] = cls;
  if (cls->_source) cls->_source->LoadClass(*cls);
  return cls;
}

// ---- building

void ParamClass::SetFile(ParamFile* file) {
  for (auto& e : _entries) e->SetFile(file);
}

void ParamClass::Add(const RStringB& name, int value) {
  int i = FindOwn(name);
  if (i >= 0) {
    _entries[i]->SetValue(value);
    return;
  }
  auto* v = new ParamValueInt(name, value);
  AppendEntry(v);
}

void ParamClass::Add(const RStringB& name, float value) {
  int i = FindOwn(name);
  if (i >= 0) RemoveEntryAt(i);
  AppendEntry(new ParamValueFloat(name, value));
}

void ParamClass::Add(const RStringB& name, const char* value) {
  if (_access >= PAReadOnly) {
    CheckModify(name);
    return;
  }
  int i = FindOwn(name);
  if (i >= 0) {
    if (_access <= PAReadWrite) _entries[i]->SetValue(value);
    else CheckModify(name);
    return;
  }
  auto* v = new ParamValueText(name, RString(value));
  v->SetFile(GetRootFile());
  AppendEntry(v);
}

ParamClass* ParamClass::AddClass(const RStringB& name, bool guaranteedUnique, bool declOnly) {
  if (_access >= PAReadOnly) {
    CheckModify(name);
    return nullptr;
  }
  if (!guaranteedUnique) {
    int i = FindOwn(name);
    if (i >= 0) {
      if (ParamClass* c = ResolvedAt(i)->GetClassInterface()) return c;
    }
  }
  ParamClass* cls = declOnly ? new ParamClassDecl(name) : new ParamClass(name);
  cls->SetParent(this);
  AddEntry(cls, guaranteedUnique);
  return cls;
}

ParamArray* ParamClass::AddArray(const RStringB& name) {
  if (_access >= PAReadOnly) {
    CheckModify(name);
    return nullptr;
  }
  int i = FindOwn(name);
  if (i >= 0 && _entries[i]->IsArray()) return static_cast<ParamArray*>(_entries[i].GetRef());
  auto* array = new ParamArray(name);
  array->SetFile(GetRootFile());
  AddEntry(array);
  return array;
}

void ParamClass::Delete(const char* name) {
  int i = FindOwn(name);
  if (i < 0) return;
  if (ParamClass* c = _entries[i]->GetLoadedClass(); c && c->_parent == this) c->CutLoose();
  RemoveEntryAt(i);
}

ParamEntryPtr ParamClass::GetEntry(int i) {
  if (i < 0 || i >= _entries.Size()) return ParamEntryPtr();
  ParamEntry* e = ResolvedAt(i);
  if (ParamClass* c = e->GetClassInterface()) return ParamEntryPtr(c, c);
  return ParamEntryPtr(this, e);
}

void ParamClass::OptimizeFind() {
  if (_source && _source->CanUnload()) {
    GK_FAIL(RString::Format("%s: Cannot optimize entry find for restorable classes", ContextPath().Data()).Data());
    return;
  }
  if (!_index) BuildIndex();
}

// ---- lookups

ParamEntryPtr ParamClass::Find(const char* name, bool parents, bool bases, const IParamVisibleTest& test) {
  for (ParamClass* cls = this; cls; cls = parents ? cls->_parent : nullptr) {
    // The class itself, then its bases (never the parents of a base).
    int guard = 0;
    for (ParamClass* c = cls; c && guard < 100000; c = bases ? c->_base.GetRef() : nullptr, ++guard) {
      int i = c->FindOwn(name);
      if (i < 0) continue;
      ParamEntry* e = c->_entries[i].GetRef();
      if (!test(*c, *e)) {
        LogLine("Entry %s in %s is not visible", e->GetName().Data(), c->_name.Data());
        continue;
      }
      e = c->ResolvedAt(i);
      if (ParamClass* found = e->GetClassInterface()) return ParamEntryPtr(found, found);
      return ParamEntryPtr(c, e);
    }
  }
  return ParamEntryPtr();
}

ParamEntryPtr ParamClass::FindEntryNoInheritance(const char* name, const IParamVisibleTest& test) {
  return Find(name, false, false, test);
}

ParamEntryPtr ParamClass::FindEntry(const char* name, const IParamVisibleTest& test) {
  return Find(name, false, true, test);
}

bool ParamClass::CheckIfEntryExists(const char* name, const IParamVisibleTest& test) {
  ParamClass* c = this;
  for (int guard = 0; c && guard < 100000; ++guard) {
    int i = c->FindOwn(name);
    if (i >= 0 && test(*c, *c->_entries[i])) return true;
    c = c->_base ? c->_base.GetRef() : c->_parent;
  }
  return false;
}

ParamEntryPtr ParamClass::FindEntryPath(const char* path) {
  ParamEntryPtr at(this, this);
  const char* p = path ? path : "";
  while (*p) {
    const char* slash = strchr(p, '/');
    RString part = slash ? RString(p, int(slash - p)) : RString(p);
    p = slash ? slash + 1 : p + strlen(p);
    if (part.IsEmpty()) continue;
    ParamClass* cls = at->GetClassInterface();
    if (!cls || !at->IsDefined()) return ParamEntryPtr();
    at = cls->FindEntry(part);
    if (!at) return ParamEntryPtr();
  }
  return at;
}

ParamEntryPtr ParamClass::GetEntryOrError(const char* name) {
  ParamEntryPtr found = FindEntry(name);
  if (found) return found;
  ReportErrorLevel(3, "No entry '%s'.", ContextPath(name).Data());
  return ParamEntryPtr(&GParamEntryError(), &GParamEntryError());
}

bool ParamClass::RequestPreload(const IParamVisibleTest&, bool) { return true; }

ParamEntryPtr ParamClass::GetParent() { return _parent ? ParamEntryPtr(_parent, _parent) : ParamEntryPtr(); }
ParamEntryPtr ParamClass::GetBase() { return _base ? ParamEntryPtr(_base.GetRef(), _base.GetRef()) : ParamEntryPtr(); }

// ---- check value

void ParamClass::CalculateCheckValue(ParamCheckAccumulator& acc) const {
  auto* self = const_cast<ParamClass*>(this);
  for (int i = 0; i < _entries.Size(); ++i) {
    ParamEntry* e = _entries[i]->IsClass() ? self->ResolvedAt(i) : _entries[i].GetRef();
    if (e->IsClass()) {
      e->CalculateCheckValue(acc);
    } else if (_access >= PAReadOnlyVerified) {
      e->CalculateCheckValue(acc);
    }
  }
  acc.Add(_name.Data(), _name.Length());
  if (_base) acc.Add(_base->_name.Data(), _base->_name.Length());
}

bool ParamClass::HasCheckedContent() const {
  if (_access >= PAReadOnlyVerified) return true;
  for (const auto& e : _entries)
    if (e->IsClass() && e->HasCheckedContent()) return true;
  return false;
}

// ---- the order classes are written in

namespace {

// Position of `cls` among the own entries of `parent`.
int PositionIn(const ParamClass& parent, const ParamClass* cls) {
  int i = parent.FindOwn(cls->GetName());
  if (i >= 0 && parent.EntryAt(i) == cls) return i;
  for (i = 0; i < parent.OwnEntryCount(); ++i)
    if (parent.EntryAt(i) == cls) return i;
  return -1;
}

// Appends (i, j) for every class inside entry i (itself included) whose
// base is the own entry j of `parent`: j must be written before i.
void CollectBaseNeeds(const ParamClass& parent, int i, std::vector<std::pair<int, int>>& needs) {
  ParamClass* top = parent.EntryAt(i)->GetLoadedClass();
  // Declarations and delete markers hold nothing to look into.
  if (!top || !top->IsDefined() || top->GetParentRaw() != &parent) return;
  std::vector<ParamClass*> pending{top};
  while (!pending.empty()) {
    ParamClass* c = pending.back();
    pending.pop_back();
    ParamClass* base = c->GetBaseRaw();
    if (base && base != top && base->GetParentRaw() == &parent) {
      int j = PositionIn(parent, base);
      if (j >= 0) needs.emplace_back(i, j);
    }
    for (int k = 0; k < c->OwnEntryCount(); ++k) {
      ParamClass* sub = c->EntryAt(k)->GetLoadedClass();
      if (sub && sub->IsDefined() && sub->GetParentRaw() == c) pending.push_back(sub);
    }
  }
}

// Definition order, except that each entry follows the entries it needs
// (a depth-first walk over the needs, kept stable). False on a cycle.
bool OrderAfterNeeds(int n, const std::vector<std::pair<int, int>>& needs, AutoArray<int>& order) {
  std::vector<int> first(size_t(n) + 1, 0);
  for (const auto& need : needs) ++first[size_t(need.first) + 1];
  for (int i = 0; i < n; ++i) first[size_t(i) + 1] += first[size_t(i)];
  enum : char { kNew, kOpen, kDone };
  std::vector<char> state(size_t(n), kNew);
  std::vector<std::pair<int, int>> stack;  // (entry, next need to visit)
  bool ordered = true;
  order.Resize(0);
  order.Reserve(n);
  for (int root = 0; root < n; ++root) {
    if (state[size_t(root)] != kNew) continue;
    state[size_t(root)] = kOpen;
    stack.emplace_back(root, first[size_t(root)]);
    while (!stack.empty()) {
      auto& [at, next] = stack.back();
      if (next == first[size_t(at) + 1]) {
        state[size_t(at)] = kDone;
        order.Add(at);
        stack.pop_back();
        continue;
      }
      int j = needs[size_t(next++)].second;
      if (state[size_t(j)] == kOpen) ordered = false;
      if (state[size_t(j)] != kNew) continue;
      state[size_t(j)] = kOpen;
      stack.emplace_back(j, first[size_t(j)]);
    }
  }
  return ordered;
}

}  // namespace

// Loading resolves a base name only against what stands before the class
// that uses it, so a class is written after every sibling that it, or a
// class inside it, derives from (a merge can give an early class a later
// base). Otherwise definition order is kept.
bool ParamClass::WriteOrder(AutoArray<int>& order) {
  const int n = _entries.Size();
  std::vector<std::pair<int, int>> needs;
  bool late = false;
  for (int i = 0; i < n; ++i) {
    if (!_entries[i]->IsClass()) continue;
    ResolvedAt(i);
    size_t before = needs.size();
    CollectBaseNeeds(*this, i, needs);
    for (size_t k = before; k < needs.size(); ++k) late = late || needs[k].second > i;
  }
  if (!late) {
    order.Resize(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    return true;
  }
  if (OrderAfterNeeds(n, needs, order)) return true;
  ReportError("%s: classes in it use each other as bases, it cannot be written so that it reads back",
              ContextPath().Data());
  return false;
}

bool ParamClass::BasesReadBack(const AutoArray<int>& order) {
  const int n = _entries.Size();
  std::vector<int> writtenAt;
  bool ok = true;
  for (int k = 0; k < order.Size(); ++k) {
    ParamClass* c = _entries[order[k]]->GetLoadedClass();
    if (!c || !c->IsDefined() || c->_parent != this || !c->_base) continue;
    const char* name = c->_base->GetName().Data();
    if (!*name) continue;  // written as none
    // The load takes an entry of this table only when it stands before.
    ParamClass* read = nullptr;
    int i = FindOwn(name);
    if (i >= 0) {
      if (writtenAt.empty()) {
        writtenAt.resize(size_t(n));
        for (int w = 0; w < order.Size(); ++w) writtenAt[size_t(order[w])] = w;
      }
      if (writtenAt[size_t(i)] < k) read = _entries[i]->GetClassInterface();
    }
    if (!read || read == c) {
      read = nullptr;
      ParamEntryPtr found;
      if (_base) found = _base->Find(name, true, true);
      if (!found && _parent) found = _parent->Find(name, true, true);
      if (found) read = found->GetClassInterface();
      if (read == c) read = nullptr;
    }
    if (read != c->_base.GetRef()) {
      ReportError("%s: its base %s would read back as another class, it cannot be written so", c->ContextPath().Data(),
                  name);
      ok = false;
    }
  }
  return ok;
}

// ---- text form of a class

void ParamClass::SaveText(QOStream& out, int indent, const char* lineEnd) const {
  ParamWriteIndent(out, indent);
  ParamWrite(out, "class ");
  ParamWrite(out, _name);
  // A base without a name is stored as none, as the binary form stores it:
  // both forms read back the same.
  if (_base && *_base->_name.Data()) {
    ParamWrite(out, ": ");
    ParamWrite(out, _base->_name);
  }
  ParamWrite(out, lineEnd);
  ParamWriteIndent(out, indent);
  out.Put('{');
  ParamWrite(out, lineEnd);
  SaveEntriesText(out, indent + 1, lineEnd);
  ParamWriteIndent(out, indent);
  ParamWrite(out, "};");
  ParamWrite(out, lineEnd);
}

void ParamClass::SaveEntriesText(QOStream& out, int indent, const char* lineEnd) const {
  auto* self = const_cast<ParamClass*>(this);  // writing may load placeholders
  AutoArray<int> order;
  self->WriteOrder(order);
  for (int i : order) _entries[i]->SaveText(out, indent, lineEnd);
}

// ---- declarations and delete markers

int ParamClassDecl::GetEntryCount() const {
  ErrorLevel("class '%s' is not defined");
  return 0;
}
ParamEntryPtr ParamClassDecl::GetEntry(int) {
  ErrorLevel("class '%s' is not defined");
  return ParamEntryPtr();
}
ParamEntryPtr ParamClassDecl::GetEntryOrError(const char* name) {
  ReportErrorLevel(3, "class '%s' is not defined ('%s' accessed)", ContextPath().Data(), name);
  return ParamEntryPtr(&GParamEntryError(), &GParamEntryError());
}
void ParamClassDecl::SaveText(QOStream& out, int indent, const char* lineEnd) const {
  ParamWriteIndent(out, indent);
  ParamWrite(out, "class ");
  ParamWrite(out, _name);
  out.Put(';');
  ParamWrite(out, lineEnd);
}
void ParamClassDelete::SaveText(QOStream& out, int indent, const char* lineEnd) const {
  ParamWriteIndent(out, indent);
  ParamWrite(out, "delete ");
  ParamWrite(out, _name);
  out.Put(';');
  ParamWrite(out, lineEnd);
}

// ---- placeholders

ParamClass* ParamClassPlaceholder::GetClassInterface() {
  LogLine("Getting class from %s", _name.Data());
  GK_FAIL("Cannot get interface of unloaded class");
  return nullptr;
}
