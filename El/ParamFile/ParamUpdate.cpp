// Merging one config into another (add-on configs on top of a base).
#include "El/ParamFile/ParamFile.h"
#include "Es/AppFrame.h"

namespace {

// Held by something other than its own subclasses (a base link or a handle).
bool IsReferenced(ParamClass& cls) {
  int children = 0;
  for (int i = 0; i < cls.OwnEntryCount(); ++i) {
    ParamClass* c = cls.EntryAt(i)->GetLoadedClass();
    if (c && c->GetParentRaw() == &cls) ++children;
  }
  return cls.GetLockCount() > children;
}

}  // namespace

// One source class merged into one target class: the base first, then each
// entry of the source in order. Entries it removes leave gaps that are
// closed once at the end, so a merge takes time linear in the class sizes.
class ParamMerge {
 public:
  ParamMerge(ParamClass& target, ParamClass& source, bool protect, bool baseChangesSilent)
      : _t(target), _s(source), _protect(protect), _silent(baseChangesSilent),
        _by(source.ContextPath()),
        _file(target.GetRootFile()) {}

  bool Run() {
    if (_protect && _t._access >= PAReadOnly && _s.OwnEntryCount() > 0) {
      Refuse(RString::Format("** Update **, by %s", _by.Data()));
      return false;
    }
    if (!MergeBase()) return false;
    // Lookups by name must not scan: a large class gets its index for the
    // merge (and keeps it only where a class may keep one).
    bool indexForMerge = !_t._index && _s._entries.Size() + _t._entries.Size() >= ParamClass::kAutoIndexSize;
    if (indexForMerge) _t.BuildIndex();
    for (int i = 0; i < _s._entries.Size(); ++i) MergeEntry(_s.ResolvedAt(i));
    _t.CloseGaps();
    if (indexForMerge && _t._source && _t._source->CanUnload()) {
      delete _t._index;
      _t._index = nullptr;
    }
    _t.Compact();
    return _ok;
  }

 private:
  bool IsGuarded(int level) const { return _protect && _t._access >= level; }

  // The access message for a refused change, in the class's own mode.
  void Refuse(const RString& what) {
    if (_t.GetAccessMode() == PAAddOnly) {
      LogLine("Trying to modify add-only entry %s", what.Data());
    } else {
      LogLine("Trying to modify read-only entry %s", what.Data());
    }
    _ok = false;
  }

  void ChangeBase(ParamClass* base, const char* newName) {
    const char* oldName = _t._base ? _t._base->GetName().Data() : "<null>";
    if (IsGuarded(PAAddOnly)) {
      Refuse(RString::Format("** Update base %s->%s **, by %s", oldName, newName, _by.Data()));
      return;
    }
    if (!_silent) LogLine("Updating base class %s->%s, by %s", oldName, newName, _by.Data());
    _t.SetBase(base);
  }

  // The source's base, found again from the target's place in its own tree.
  ParamClass* FindBase(const char* name) const {
    ParamClass* parent = _t._parent;
    if (!parent) return nullptr;
    ParamEntryPtr hit = parent->Find(name, true, true);
    if (hit && hit->GetClassInterface() == &_t) {
      hit = ParamEntryPtr();
      if (parent->_base) hit = parent->_base->Find(name, true, true);
      if (!hit && parent->_parent) hit = parent->_parent->Find(name, true, true);
    }
    return hit ? hit->GetClassInterface() : nullptr;
  }

  bool MergeBase() {
    ParamClass* sourceBase = _s._base.GetRef();
    if (!sourceBase) {
      if (_t._base) ChangeBase(nullptr, "<null>");
      return true;
    }
    const char* name = sourceBase->GetName();
    ParamClass* found = FindBase(name);
    if (!found) {
      ReportError("Error updating '%s' by '%s', base '%s'", _t.ContextPath().Data(), _by.Data(), name);
      ReportError("%s: Cannot find base class '%s'", _t.ContextPath().Data(), name);
      return false;
    }
    if (found != _t._base.GetRef()) ChangeBase(found, name);
    return true;
  }

  void MergeEntry(ParamEntry* e) {
    const RStringB& name = e->GetName();
    int xi = _t.FindOwn(name);
    Ref<ParamEntry> x = xi >= 0 ? _t.ResolvedAt(xi) : nullptr;
    if (e->IsDelete()) MergeDelete(name, xi, x.GetRef());
    else if (e->IsClass()) MergeClass(*e->GetClassInterface(), xi, x.GetRef());
    else MergeValue(*e, xi, x.GetRef());
  }

  void MergeDelete(const RStringB& name, int xi, ParamEntry* x) {
    if (IsGuarded(PAAddOnly)) {
      Refuse(RString::Format("**Update** entry %s, by %s", name.Data(), _by.Data()));
      return;
    }
    if (!x) return;
    ParamClass* xc = x->GetLoadedClass();
    if (xc && IsReferenced(*xc)) {
      ReportError("Cannot delete class %s, it is referenced somewhere (used as a base class probably).",
                  xc->ContextPath().Data());
      return;
    }
    if (xc && xc->GetParentRaw() == &_t) xc->CutLoose();
    _t.RemoveEntryLeavingGap(xi);
  }

  void MergeClass(ParamClass& e, int xi, ParamEntry* x) {
    const RStringB& name = e.GetName();
    if (!e.IsDefined()) {
      if (_t.Find(name, false, true)) return;
      LogLine("Note: '%s' is declared, but definition was not found. Creating empty class (source: %s)",
              name.Data(), _by.Data());
      AddClass(name);
      return;
    }
    if (x && !x->IsClass()) {
      ReportError("Cannot update non class from class %s", _t.ContextPath(name).Data());
      _ok = false;
      return;
    }
    ParamClass* target;
    if (x && !x->IsDefined()) {
      ReportError("Cannot update undefined class %s", _t.ContextPath(name).Data());
      target = new ParamClass(name);
      target->SetSourceFrom(e);
      target->SetParent(&_t);
      _t.ReplaceEntryAt(xi, target);
    } else if (x) {
      target = x->GetLoadedClass();
    } else if (IsGuarded(PAReadOnly)) {
      Refuse(RString::Format("**Update** %s, by %s", name.Data(), _by.Data()));
      return;
    } else {
      target = AddClass(name);
    }
    target->SetParent(&_t);
    if (!target->Update(e, _protect, _silent)) _ok = false;
  }

  ParamClass* AddClass(const RStringB& name) {
    auto* cls = new ParamClass(name);
    cls->SetParent(&_t);
    _t.AppendEntry(cls);
    return cls;
  }

  // Arrays and scalar values.
  void MergeValue(ParamEntry& e, int xi, ParamEntry* x) {
    const RStringB& name = e.GetName();
    if (e.IsArray() && x && !x->IsArray()) {
      ReportError("%s: Cannot update non array from array", _t.ContextPath(name).Data());
      _ok = false;
      return;
    }
    if (x ? IsGuarded(PAAddOnly) : IsGuarded(PAReadOnly)) {
      Refuse(x ? RString::Format("**Update** entry %s, by %s", name.Data(), _by.Data())
               : RString::Format("**Update** %s, by %s", name.Data(), _by.Data()));
      return;
    }
    if (e.IsArray()) {
      ParamArray* array = x ? static_cast<ParamArray*>(x) : new ParamArray(name);
      if (!x) _t.AppendEntry(array);
      array->CopyValues(static_cast<ParamArray&>(e));
      array->SetFile(_file);
      return;
    }
    ParamEntry* copy = e.CloneValue();
    if (!copy) {
      _ok = false;
      return;
    }
    copy->SetFile(_file);
    // The new value goes to the end, as a delete followed by an add.
    if (x) _t.RemoveEntryLeavingGap(xi);
    _t.AppendEntry(copy);
  }

  ParamClass& _t;
  ParamClass& _s;
  const bool _protect;
  const bool _silent;
  const RString _by;
  ParamFile* const _file;  // serves the merged values' evaluation
  bool _ok = true;
};

bool ParamClass::Update(ParamClass& source, bool protect, bool baseChangesSilent) {
  // A class merged into itself already holds everything (and copying its
  // values onto its own end would never finish).
  if (&source == this) return true;
  NoteEdit();
  // Failed lookups all share the error entry: it must stay empty.
  if (IsError()) return false;
  return ParamMerge(*this, source, protect, baseChangesSilent).Run();
}
