/*
 * Implements config array values: scalar elements (text, float, int, expression) that refuse item
 * access, nested arrays, and named array entries. All of them share ParamRawArray for storing,
 * text saving, binary transfer, checksums and copying. Elements are reference-counted, and
 * ParamNew may place them in a load's arena. A binary load reads a count, then a kind byte and a
 * value per element, guarding nesting depth and count against damaged data. Every edit calls
 * NoteEdit first, and additions to a named entry are checked against its access level.
 */
#include "El/ParamFile/ParamArray.h"

#include <utility>

#include "El/ParamFile/ParamBinary.h"
#include "El/QStream/QStream.h"
#include "Es/AppFrame.h"

const IParamArrayValue& ParamEmptyArrayValue() {
  // The extra reference keeps the shared empty value alive for the whole run, whatever references
  // others add and release.
  static ParamArrayValueSpec<ParamRawValue>* empty = [] {
    auto* e = new ParamArrayValueSpec<ParamRawValue>();
    e->AddRef();  // shared for the whole run
    return e;
  }();
  return *empty;
}

// ---- scalar elements

template <class T>
void ParamArrayValueSpec<T>::NotArray() {
  // A scalar asked for items reports a level-3 error and then acts as an empty array.
  ReportErrorLevel(3, "Value not an array.");
}

template <class T>
const IParamArrayValue& ParamArrayValueSpec<T>::GetItem(int) const {
  NotArray();
  return ParamEmptyArrayValue();
}

template <class T>
int ParamArrayValueSpec<T>::GetItemCount() const {
  NotArray();
  return 0;
}

template <class T>
void ParamArrayValueSpec<T>::SerializeBin(SerializeBinStream& s) {
  // Only saving writes the kind byte. On loading, the caller has already read it to pick this
  // type.
  if (!s.IsLoading()) parambin::WriteByte(s, T::kKind);
  T::TransferValue(s);
}

// Most elements are numbers: each is one object, and its size is the
// memory of a loaded file.
static_assert(sizeof(void*) != 8 || sizeof(ParamArrayValueSpec<ParamRawValueFloat>) == 16,
              "a number element is its header and its value");

template class ParamArrayValueSpec<ParamRawValue>;
template class ParamArrayValueSpec<ParamRawValueFloat>;
template class ParamArrayValueSpec<ParamRawValueInt>;
template class ParamArrayValueSpec<ParamRawValueExpression>;

IParamArrayValue* CreateParamArrayValue(int kind, ParamArena* arena) {
  switch (kind) {
    case PVText: return ParamNew<ParamArrayValueSpec<ParamRawValue>>(arena);
    case PVFloat: return ParamNew<ParamArrayValueSpec<ParamRawValueFloat>>(arena);
    case PVInt: return ParamNew<ParamArrayValueSpec<ParamRawValueInt>>(arena);
    case PVArray: return ParamNew<ParamArrayValueArray>(arena);
    case PVExpression: return ParamNew<ParamArrayValueSpec<ParamRawValueExpression>>(arena);
    default:
      // An unknown kind is reported and still yields a text element, so the caller always gets a
      // value.
      ReportFailure("%s(%d) : %s", __FILE__, __LINE__, RString::Format("Unknown array value type %d", kind).Data());
      return ParamNew<ParamArrayValueSpec<ParamRawValue>>(arena);
  }
}

// ---- raw arrays

void ParamRawArray::SetFileValues(ParamFile* file) {
  _file = file;
  for (auto& v : _values) v->SetFile(file);
}

IParamArrayValue* ParamRawArray::Place(IParamArrayValue* value, int index) {
  value->SetFile(_file);
  // A negative index appends. Any other index replaces that slot, and the caller must have
  // range-checked it; ParamArray does this with HasItem.
  if (index < 0) {
    _values.Add(ParamValueRef(value));
  } else {
    _values[index] = value;
  }
  return value;
}

void ParamRawArray::SaveValues(QOStream& out, int indent, const char* lineEnd) const {
  bool oneLine = true;
  for (const auto& v : _values) {
    float f;
    // The array goes on one line only when every element is a scalar that scans as a number, so
    // {1,2.5,3} stays on one line. Any text or nested array puts one element per indented line.
    if (v->IsArray() || !ParamScanFloat(v->GetValueRaw(), f, true)) {
      oneLine = false;
      break;
    }
  }
  if (oneLine) {
    out.Put('{');
    for (int i = 0; i < _values.Size(); ++i) {
      if (i) out.Put(',');
      _values[i]->SaveText(out, indent + 1, lineEnd);
    }
    out.Put('}');
    return;
  }
  ParamWrite(out, lineEnd);
  ParamWriteIndent(out, indent);
  out.Put('{');
  for (int i = 0; i < _values.Size(); ++i) {
    ParamWrite(out, lineEnd);
    ParamWriteIndent(out, indent + 1);
    _values[i]->SaveText(out, indent + 1, lineEnd);
    if (i + 1 < _values.Size()) out.Put(',');
  }
  ParamWrite(out, lineEnd);
  ParamWriteIndent(out, indent);
  out.Put('}');
}

void ParamRawArray::TransferValues(SerializeBinStream& s, bool placed) {
  using namespace parambin;
  if (!s.IsLoading()) {
    WriteCompressed(s, uint32_t(_values.Size()));
    for (auto& v : _values) v->SerializeBin(s);
    return;
  }
  ParamFileContext& ctx = Context(s);
  // Depth is counted in the shared context, so nesting deeper than kMaxDepth is treated as damage.
  if (++ctx.depth > kMaxDepth) {
    Damaged(s);
    --ctx.depth;
    return;
  }
  int count = ReadCount(s);
  // Every element takes at least two bytes: more than the data can hold is
  // damage, and what is read never outgrows the room reserved.
  int64_t room = int64_t(Rest(s)) / 2 + 1;
  const int reserved = int(count < room ? count : room);
  // The last argument is true only when this array itself was placed in the loading arena.
  ParamReserve(_values, reserved, ctx.arena, placed && ctx.arena && ctx.arena->HoldsPlaced(this));
  _file = ctx.file;
  for (int i = 0; i < reserved && Ok(s); ++i) {
    int kind = ReadByte(s);
    if (!Ok(s)) break;
    IParamArrayValue* value;
    // A nested array reads its own count through SerializeBin, which comes back here one level
    // deeper.
    if (kind == PVArray) {
      value = ParamNew<ParamArrayValueArray>(ctx.arena);
      value->SerializeBin(s);
    } else {
      value = ReadScalar<ParamArrayValueSpec, IParamArrayValue>(s, kind);
    }
    _values.Add(ParamValueRef::Fresh(value));
  }
  if (reserved < count) Damaged(s);
  // Depth is restored on every way out of a load.
  --ctx.depth;
}

void ParamRawArray::CheckValues(ParamCheckAccumulator& acc) const {
  for (const auto& v : _values) v->CalculateCheckValue(acc);
}

void ParamRawArray::CopyValues(const ParamRawArray& from) {
  // Elements are shared: nested arrays are copied so later edits stay apart.
  ClearValues();
  for (const auto& v : from._values) {
    if (v->IsArray()) {
      auto* nested = new ParamArrayValueArray();
      nested->CopyValues(static_cast<const ParamArrayValueArray&>(*v));
      Place(nested);
    } else {
      IParamArrayValue* copy = CreateParamArrayValue(v->GetKind());
      if (v->IsIntValue()) copy->SetValue(v->GetInt());
      else if (v->IsFloatValue()) copy->SetValue(v->GetFloat());
      else copy->SetValue(v->GetValueRaw().Data());
      Place(copy);
    }
  }
}

// ---- nested arrays

void ParamArrayValueArray::SerializeBin(SerializeBinStream& s) {
  // Loading marks an edit. Saving writes the PVArray kind byte before the values.
  if (s.IsLoading()) NoteEdit();
  else parambin::WriteByte(s, PVArray);
  TransferValues(s, IsPlacedInArena());
}

const IParamArrayValue& ParamArrayValueArray::GetItem(int index) const {
  // An out-of-range index is reported with an empty name, since nested arrays have none, and
  // returns the shared empty value.
  if (index < 0 || index >= Size()) {
    ReportErrorLevel(3, "Config: '%s' array does not have %d entries.", "", index + 1);
    return ParamEmptyArrayValue();
  }
  return *_values[index];
}
void ParamArrayValueArray::AddValue(const char* value) {
  NoteEdit();
  Place(new ParamArrayValueSpec<ParamRawValue>(RString(value)));
}
void ParamArrayValueArray::AddValue(int value) {
  NoteEdit();
  Place(new ParamArrayValueSpec<ParamRawValueInt>(value));
}
void ParamArrayValueArray::AddValue(float value) {
  NoteEdit();
  Place(new ParamArrayValueSpec<ParamRawValueFloat>(value));
}
IParamArrayValue* ParamArrayValueArray::AddArrayValue() {
  NoteEdit();
  return Place(new ParamArrayValueArray());
}

// ---- array entries

bool ParamArray::CanModify() const {
  // Access levels below PAAddOnly allow changes. Add-only and read-only entries are reported and
  // refused.
  if (_access < PAAddOnly) return true;
  if (_access == PAAddOnly) {
    ReportError("Attempt to modify add-only item %s", _name.Data());
  } else {
    ReportError("Attempt to modify read-only item %s", _name.Data());
  }
  return false;
}

bool ParamArray::HasItem(int index) const {
  if (index >= 0 && index < Size()) return true;
  ReportErrorLevel(3, "Config: '%s' array does not have %d entries.", _name.Data(), index + 1);
  return false;
}

void ParamArray::SetValue(int index, int value) {
  // NoteEdit runs before the index check, so even a rejected set marks an edit.
  NoteEdit();
  if (HasItem(index)) Place(new ParamArrayValueSpec<ParamRawValueInt>(value), index);
}
void ParamArray::SetValue(int index, float value) {
  NoteEdit();
  if (HasItem(index)) Place(new ParamArrayValueSpec<ParamRawValueFloat>(value), index);
}
void ParamArray::SetValue(int index, const char* value) {
  NoteEdit();
  if (HasItem(index)) Place(new ParamArrayValueSpec<ParamRawValue>(RString(value)), index);
}

void ParamArray::AddValue(const char* value) {
  NoteEdit();
  if (CanModify()) Place(new ParamArrayValueSpec<ParamRawValue>(RString(value)));
}
void ParamArray::AddValue(int value) {
  NoteEdit();
  if (CanModify()) Place(new ParamArrayValueSpec<ParamRawValueInt>(value));
}
void ParamArray::AddValue(float value) {
  NoteEdit();
  if (CanModify()) Place(new ParamArrayValueSpec<ParamRawValueFloat>(value));
}
IParamArrayValue* ParamArray::AddArrayValue() {
  NoteEdit();
  return CanModify() ? Place(new ParamArrayValueArray()) : nullptr;
}

const IParamArrayValue& ParamArray::GetItem(int index) const {
  return HasItem(index) ? *_values[index] : ParamEmptyArrayValue();
}

void ParamArray::DeleteValue(int index) {
  NoteEdit();
  if (!HasItem(index)) return;
  // Later elements shift down by one.
  _values.Delete(index);
}

// The entry is written as name[]= followed by the values, a semicolon and the line end.
void ParamArray::SaveText(QOStream& out, int indent, const char* lineEnd) const {
  ParamWriteIndent(out, indent);
  ParamWrite(out, _name);
  ParamWrite(out, "[]=");
  SaveValues(out, indent, lineEnd);
  out.Put(';');
  ParamWrite(out, lineEnd);
}

void ParamArray::SerializeBin(SerializeBinStream& s) {
  // Loading: the class table reader has read the name.
  if (s.IsLoading()) {
    NoteEdit();
  } else {
    // Saving writes the kind and the name before the values, in the order the class table reader
    // expects.
    parambin::WriteByte(s, parambin::EKArray);
    parambin::WriteAsciiz(s, _name);
  }
  TransferValues(s, IsPlacedInArena());
}
