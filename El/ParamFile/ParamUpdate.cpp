// Merging one config into another (add-on configs on top of a base).
#include "El/ParamFile/ParamFile.h"
#include "Es/AppFrame.h"

namespace {

// The access message for a refused change, in the class's own mode.
void Refused(const ParamClass& cls, const RString& what) {
  if (cls.GetAccessMode() == PAAddOnly) {
    LogLine("Trying to modify add-only entry %s", what.Data());
  } else {
    LogLine("Trying to modify read-only entry %s", what.Data());
  }
}

// Held by something other than its own subclasses (a base link or a handle).
bool IsReferenced(ParamClass& cls) {
  int children = 0;
  for (int i = 0; i < cls.GetEntryCount(); ++i) {
    ParamClass* c = cls.EntryAt(i)->GetLoadedClass();
    if (c && c->GetParentRaw() == &cls) ++children;
  }
  return cls.GetLockCount() > children;
}

}  // namespace

bool ParamClass::Update(ParamClass& source, bool protect, bool baseChangesSilent) {
  // A class merged into itself already holds everything (and copying its
  // values onto its own end would never finish).
  if (&source == this) return true;
  RString by = source.ContextPath();
  if (protect && _access >= PAReadOnly && source.GetEntryCount() > 0) {
    Refused(*this, RString::Format("** Update **, by %s", by.Data()));
    return false;
  }
  bool ok = true;

  // Base: found again from this class's place in its own tree.
  const char* oldBase = _base ? _base->GetName().Data() : "<null>";
  if (ParamClass* sourceBase = source._base.GetRef()) {
    const char* name = sourceBase->GetName();
    ParamClass* found = nullptr;
    if (_parent) {
      ParamEntryPtr hit = _parent->Find(name, true, true);
      if (hit && hit->GetClassInterface() == this) {
        hit = ParamEntryPtr();
        if (_parent->_base) hit = _parent->_base->Find(name, true, true);
        if (!hit && _parent->_parent) hit = _parent->_parent->Find(name, true, true);
      }
      if (hit) found = hit->GetClassInterface();
    }
    if (!found) {
      ReportError("Error updating '%s' by '%s', base '%s'", ContextPath().Data(), by.Data(), name);
      ReportError("%s: Cannot find base class '%s'", ContextPath().Data(), name);
      return false;
    }
    if (found != _base.GetRef()) {
      if (protect && _access >= PAAddOnly) {
        Refused(*this, RString::Format("** Update base %s->%s **, by %s", oldBase, name, by.Data()));
        ok = false;
      } else {
        if (!baseChangesSilent) LogLine("Updating base class %s->%s, by %s", oldBase, name, by.Data());
        SetBase(found);
      }
    }
  } else if (_base) {
    if (protect && _access >= PAAddOnly) {
      Refused(*this, RString::Format("** Update base %s-><null> **, by %s", oldBase, by.Data()));
      ok = false;
    } else {
      if (!baseChangesSilent) LogLine("Updating base class %s-><null>, by %s", oldBase, by.Data());
      SetBase(nullptr);
    }
  }

  for (int i = 0; i < source._entries.Size(); ++i) {
    Ref<ParamEntry> e = source.ResolvedAt(i);
    const RStringB& name = e->GetName();
    int xi = FindOwn(name);
    Ref<ParamEntry> x = xi >= 0 ? ResolvedAt(xi) : nullptr;

    if (e->IsDelete()) {
      if (protect && _access >= PAAddOnly) {
        Refused(*this, RString::Format("**Update** entry %s, by %s", name.Data(), by.Data()));
        ok = false;
        continue;
      }
      if (!x) continue;
      ParamClass* xc = x->GetLoadedClass();
      if (xc && IsReferenced(*xc)) {
        ReportError("Cannot delete class %s, it is referenced somewhere (used as a base class probably).",
                    xc->ContextPath().Data());
        continue;
      }
      Delete(name);
      continue;
    }

    if (e->IsClass()) {
      ParamClass* ec = e->GetClassInterface();
      if (!e->IsDefined()) {
        if (Find(name, false, true)) continue;
        LogLine("Note: '%s' is declared, but definition was not found. Creating empty class (source: %s)",
                name.Data(), by.Data());
        auto* empty = new ParamClass(name);
        empty->SetParent(this);
        AppendEntry(empty);
        continue;
      }
      ParamClass* target;
      if (x && !x->IsClass()) {
        ReportError("Cannot update non class from class %s", ContextPath(name).Data());
        ok = false;
        continue;
      }
      if (x && !x->IsDefined()) {
        ReportError("Cannot update undefined class %s", ContextPath(name).Data());
        target = new ParamClass(name);
        target->SetSourceFrom(*ec);
        target->SetParent(this);
        ReplaceEntryAt(xi, target);
      } else if (x) {
        target = x->GetLoadedClass();
      } else {
        if (protect && _access >= PAReadOnly) {
          Refused(*this, RString::Format("**Update** %s, by %s", name.Data(), by.Data()));
          ok = false;
          continue;
        }
        target = new ParamClass(name);
        target->SetParent(this);
        AppendEntry(target);
      }
      target->SetParent(this);
      if (!target->Update(*ec, protect, baseChangesSilent)) ok = false;
      continue;
    }

    if (e->IsArray() && x && !x->IsArray()) {
      ReportError("%s: Cannot update non array from array", ContextPath(name).Data());
      ok = false;
      continue;
    }
    if (protect && ((x && _access >= PAAddOnly) || (!x && _access >= PAReadOnly))) {
      Refused(*this, x ? RString::Format("**Update** entry %s, by %s", name.Data(), by.Data())
                       : RString::Format("**Update** %s, by %s", name.Data(), by.Data()));
      ok = false;
      continue;
    }
    if (e->IsArray()) {
      ParamArray* array;
      if (x) {
        array = static_cast<ParamArray*>(x.GetRef());
      } else {
        array = new ParamArray(name);
        AppendEntry(array);
      }
      array->CopyValues(static_cast<ParamArray&>(*e));
      array->SetFile(GetRootFile());
      continue;
    }
    ParamEntry* copy = e->CloneValue();
    if (!copy) {
      ok = false;
      continue;
    }
    copy->SetFile(GetRootFile());
    if (x) Delete(name);
    AppendEntry(copy);
  }
  Compact();
  return ok;
}
