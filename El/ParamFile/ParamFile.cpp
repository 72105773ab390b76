/*
 * Empties, saves and loads the root of one config, and frees memory under pressure. Clear has two
 * ways to empty a tree: it can drop the whole arena at once when MayDrop allows it, or it can walk
 * the entries. Either way it then resets the evaluator and source fields. Loading by name or from
 * a bank tries the binary form first and turns to preprocessed text only when the binary loader
 * answers PBBadMagic. FreeOneItem searches depth first and swaps one unlocked, unloadable class
 * for a placeholder that can read it again from its source.
 */
#include "El/ParamFile/ParamFile.h"

#include "El/QStream/QFBank.h"
#include "El/QStream/QStream.h"
#include "Es/AppFrame.h"
#include "Platform/File.h"

// Marking the root as FileRoot sends NoteEdit on it to NoteEditOfFile rather than to an arena.
ParamFile::ParamFile() { _place = ParamPlace::FileRoot; }

ParamFile::~ParamFile() { Clear(); }

// NoteEdit calls this only for an entry placed as FileRoot, the place the ParamFile constructor
// gives itself.
void ParamEntry::NoteEditOfFile() const { static_cast<ParamFile*>(const_cast<ParamEntry*>(this))->GetArena().NoteEdit(); }

void ParamFile::Clear() {
  SetBase(nullptr);
  // The name of an old binary form lives in the arena.
  _name = RStringB();
  if (_arena.MayDrop()) {
    // A tree as its load left it, that nobody else holds: its memory goes
    // whole, without a walk.
    for (const auto& e : _entries) {
      if (!e) continue;
      // Each loaded class whose parent link is the file holds a lock on it; the entries are not
      // walked here, so those locks are undone by hand.
      if (ParamClass* c = e->GetLoadedClass(); c && c->GetParentRaw() == this) Unlock();
    }
    _entries.Forget();
    DropIndex();
    _arena.Drop();
  } else {
    // Each class drops its links as it goes (what is still held is cut
    // loose): one walk over the tree.
    ClearEntries();
    // What someone still holds keeps the chunks it lives in.
    _arena.Release();
  }
  // Both paths end here, leaving the file ready for the next load.
  _access = PADefault;
  _evaluator.reset();
  _source = nullptr;
  _sourceOffset = -1;
  _sourceSize = 0;
}

Evaluator* ParamFile::GetEvaluator() {
  // Made on first use and bound to this file; Clear resets it, so each load starts with a fresh
  // evaluator.
  if (!_evaluator) _evaluator.reset(GEvaluatorFunctions()->CreateEvaluator(this));
  return _evaluator.get();
}

void ParamFile::SaveText(QOStream& out, int indent, const char* lineEnd) const {
  SaveEntriesText(out, indent, lineEnd);
}

bool ParamFile::SaveText(QOStream& out, const char* lineEnd) const {
  SaveText(out, 0, lineEnd);
  // Success is read only from the stream's failure state after writing.
  return !out.Fail();
}

bool ParamFile::Save(const char* fileName, const char* lineEnd) const {
  QOStrStream out;
  SaveText(out, 0, lineEnd);
  // The whole text is built in memory first and written in one call, whose result is returned.
  return Platform::WriteFileAtomic(fileName, out.Str(), size_t(out.PCount()));
}

LSError ParamFile::Parse(const char* fileName, const PreprocessorContext* context) {
  if (!Platform::FileExists(fileName)) {
    Clear();
    ReportError("Cannot open config %s", fileName);
    return LSFileNotFound;
  }
  int error = PBOk;
  // Only a bad magic falls through to text; PBCannotOpen becomes LSFileNotFound and every other
  // code becomes LSStructure, with a message only for damaged data.
  if (ParseBin(fileName, &error)) return LSOK;
  if (error == PBCannotOpen) return LSFileNotFound;
  if (error != PBBadMagic) {
    if (error == PBDamaged) ReportError("Config %s: binary data damaged or cut short", fileName);
    return LSStructure;
  }
  QOStrStream text;
  if (!GPreprocessorFunctions()->Preprocess(text, fileName, context)) {
    Clear();
    return LSStructure;
  }
  QIStrStream in;
  in.Init(text);
  return Parse(in, fileName);
}

LSError ParamFile::Parse(QFBank& bank, const char* entry, const PreprocessorContext* context) {
  QIFStreamB in;
  in.OpenInBank(bank, entry);
  if (in.Fail()) {
    Clear();
    ReportError("Cannot open config %s", entry);
    return LSFileNotFound;
  }
  // The name and a source that never unloads are set before the binary attempt, which is asked for
  // no placeholders.
  _name = entry;
  Ref<IParamClassSource> source = new ParamClassOwnerNoUnload(entry, this);
  int error = PBOk;
  if (ParseBinWith(in, source.GetRef(), true, &error)) return LSOK;
  if (error != PBBadMagic) {
    if (error == PBDamaged) ReportError("Config %s: binary data damaged or cut short", entry);
    return LSStructure;
  }
  QOStrStream text;
  if (!GPreprocessorFunctions()->Preprocess(text, bank, entry, context)) {
    Clear();
    return LSStructure;
  }
  QIStrStream textIn;
  textIn.Init(text);
  return Parse(textIn, entry);
}

namespace {
// Depth first, so leaves go before the classes their parent links lock.
size_t UnloadOne(ParamClass& cls) {
  for (int i = 0; i < cls.OwnEntryCount(); ++i) {
    ParamClass* sub = cls.EntryAt(i)->GetLoadedClass();
    if (!sub || !sub->IsDefined() || sub->GetParentRaw() != &cls) continue;
    // Children go first: any class freed deeper ends the whole search, so each call frees at most
    // one class.
    if (size_t freed = UnloadOne(*sub)) return freed;
    IParamClassSource* source = sub->GetSource();
    // A class is skipped when it is still locked, has no stored body offset, or has a source that
    // cannot unload, since it could not be read back later.
    if (!source || !source->CanUnload() || sub->GetLockCount() != 0 || sub->GetSourceOffset() < 0) continue;
    size_t freed = size_t(sub->GetMemoryUsed()) + size_t(sub->GetObjectSize());
    // Holding this reference lets the replacement release the class from its parent while the
    // class itself stays alive until this function returns.
    Ref<ParamEntry> keep(sub);
    cls.ReplaceEntryAt(i, new ParamClassPlaceholder(sub->GetName(), source, sub->GetSourceOffset(),
                                                    sub->GetSourceSize()));
    // Zero means nothing was freed, so a success always reports at least 1.
    return freed > 0 ? freed : 1;
  }
  return 0;
}
}  // namespace

size_t ParamFile::FreeOneItem() { return UnloadOne(*this); }
