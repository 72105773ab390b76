/*
 * Provides the counted handle that keeps a class alive and locked while one of its entries is
 * held, the path text used in error messages, and the default behaviour of the entry interface.
 * Each default reports that the entry is not a class, value or array and returns an empty or zero
 * result; class, value and array types override the parts they support. It also holds the number
 * scanners and text writers used for config text, and the hook for localising strings, which falls
 * back to an identity set.
 */
#include "El/ParamFile/ParamEntry.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "El/ParamFile/ParamClass.h"
#include "El/QStream/QStream.h"
#include "Es/AppFrame.h"

// The shared default test, passed wherever a lookup takes no visibility test.
const ParamEntryAllVisible GParamEntryAllVisible;

namespace {
LocalizeStringFunctions* gLocalize = nullptr;
}  // namespace

// Built on first call and never freed, so it stays usable while other statics are being torn down;
// an installed set, when there is one, takes precedence.
LocalizeStringFunctions* GLocalizeStringFunctions() {
  static LocalizeStringFunctions* identity = new LocalizeStringFunctions;  // never destroyed
  return gLocalize ? gLocalize : identity;
}
// The pointer is not owned here; passing null brings back the identity fallback.
void SetLocalizeStringFunctions(LocalizeStringFunctions* functions) { gLocalize = functions; }

// ---- handles

ParamEntryPtr::ParamEntryPtr(ParamClass* cls, ParamEntry* entry) : _class(cls), _entry(entry) {
  // A handle needs both pointers: if either is null, both are cleared and the handle counts
  // nothing.
  if (!_entry || !_class) {
    _class = nullptr;
    _entry = nullptr;
    return;
  }
  // Every failed lookup in every thread hands out the one error entry: it
  // lives for the whole run and never unloads, so its handles count nothing.
  if (_class->IsError()) return;
  // The lock counts handles on the class, and the references keep both the class and the entry
  // alive; Free undoes exactly these three steps.
  _class->Lock();
  _class->AddRef();
  _entry->AddRef();
}

// Only the pointers change places; each handle keeps the counts it already holds, so no lock or
// reference changes.
void ParamEntryPtr::Swap(ParamEntryPtr& o) noexcept {
  std::swap(_class, o._class);
  std::swap(_entry, o._entry);
}

void ParamEntryPtr::Free() {
  if (!_entry) return;
  ParamClass* cls = _class;
  ParamEntry* entry = _entry;
  // The fields are cleared before anything is released, so the handle is already empty whatever
  // the releases set off.
  _class = nullptr;
  _entry = nullptr;
  // The error class was never counted on construction, so nothing is released for it here.
  if (cls->IsError()) return;
  cls->Unlock();
  entry->Release();
  cls->Release();
}

ParamEntry* ParamEntryPtr::operator->() const {
  // An empty handle reaches the error entry, so a call on a failed lookup lands in its do-nothing
  // overrides instead of dereferencing null.
  return _entry ? _entry : static_cast<ParamEntry*>(&GParamEntryError());
}

// ---- messages

RString ParamEntry::ContextPath(const char* member) const {
  constexpr int kMax = 511;
  // Example: entry x with member y under classes A/B gives "A/B/x.y"; with no member it gives
  // "A/B/x/".
  RString path = member ? RString::Format("%s.%s", _name.Data(), member) : RString::Format("%s/", _name.Data());
  const ParamEntry* at = this;
  // Bounded so that a damaged parent chain cannot loop forever.
  for (int guard = 0; guard < 10000; ++guard) {
    ParamClass* parent = at->GetParentClass();
    if (!parent) break;
    path = RString::Concat(RString::Format("%s/", parent->GetName().Data()), path);
    // The walk stops once the path exceeds 2044 characters (4 × 511); the cut below then keeps its
    // first 511, the outer classes.
    if (path.Length() > 4 * kMax) break;
    at = parent;
  }
  if (path.Length() > kMax) path = path.Mid(0, kMax);
  return path;
}

void ParamEntry::ErrorNotClass(const char* accessed) const {
  ReportErrorLevel(3, "'%s' is not a class ('%s' accessed)", ContextPath().Data(), accessed ? accessed : "");
}

// `format` must contain exactly one %s, which receives the entry's path.
void ParamEntry::ErrorLevel(const char* format) const {
  ReportErrorLevel(3, format, ContextPath().Data());
}

// ---- defaults of the virtual interface

void ParamEntry::SetSourceFrom(const ParamClass&) { GK_FAIL("Cannot set entry owner"); }
// Only the class and placeholder types override these; reaching a default means the call went to
// the wrong kind of entry.
void ParamEntry::SetOwner(IParamClassSource*, bool) { GK_FAIL("Cannot set entry owner"); }
void ParamEntry::DisableStreaming(bool) { GK_FAIL("Cannot set entry streaming"); }
IParamClassSource* ParamEntry::GetSource() const {
  GK_FAIL("Not supported");
  return nullptr;
}
RString ParamEntry::GetOwnerName() const {
  GK_FAIL("Not supported");
  return RString();
}
RString ParamEntry::GetOwnerDescription() const {
  GK_FAIL("Not supported");
  return RString();
}
bool ParamEntry::CheckVisible(const IParamVisibleTest&) const {
  GK_FAIL("ParamEntry does not know if it is visible");
  return true;
}

ParamEntry* ParamEntry::CloneValue() const {
  ErrorLevel("'%s' is not a value");
  return nullptr;
}
RString ParamEntry::GetValue() const {
  ErrorLevel("'%s' is not a value");
  return RString();
}
RString ParamEntry::GetValueRaw() const {
  ErrorLevel("'%s' is not a value");
  return RString();
}
float ParamEntry::GetFloat() const {
  ErrorLevel("'%s' is not a value");
  return 0;
}
int ParamEntry::GetInt() const {
  ErrorLevel("'%s' is not a value");
  return 0;
}
bool ParamEntry::GetBool() const {
  ErrorLevel("'%s' is not a value");
  return false;
}
void ParamEntry::SetValue(int) { ErrorLevel("'%s' is not a value"); }
void ParamEntry::SetValue(float) { ErrorLevel("'%s' is not a value"); }
void ParamEntry::SetValue(const char*) { ErrorLevel("'%s' is not a value"); }
void ParamEntry::SetValue(int, int) { ErrorLevel("SetValue: '%s' not an array"); }
void ParamEntry::SetValue(int, float) { ErrorLevel("SetValue: '%s' not an array"); }
void ParamEntry::SetValue(int, const char*) { ErrorLevel("SetValue: '%s' not an array"); }

void ParamEntry::Add(const RStringB& name, int) { ErrorNotClass(name); }
void ParamEntry::Add(const RStringB& name, float) { ErrorNotClass(name); }
void ParamEntry::Add(const RStringB& name, const char*) { ErrorNotClass(name); }
ParamClass* ParamEntry::AddClass(const RStringB& name, bool, bool) {
  ErrorNotClass(name);
  return nullptr;
}
ParamArray* ParamEntry::AddArray(const RStringB& name) {
  ErrorNotClass(name);
  return nullptr;
}
void ParamEntry::Clear() { ErrorLevel("'%s' is not an array."); }
void ParamEntry::Delete(const char* name) { ErrorNotClass(name); }
int ParamEntry::GetEntryCount() const {
  ErrorLevel("'%s' is not a class.");
  return 0;
}
ParamEntryPtr ParamEntry::GetEntry(int) {
  ErrorLevel("'%s' is not a class.");
  return ParamEntryPtr();
}
void ParamEntry::OptimizeFind() { ErrorLevel("'%s' is not a class."); }
ParamEntryPtr ParamEntry::FindEntryNoInheritance(const char* name, const IParamVisibleTest&) {
  ErrorNotClass(name);
  return ParamEntryPtr();
}
ParamEntryPtr ParamEntry::FindEntry(const char* name, const IParamVisibleTest&) {
  ErrorNotClass(name);
  return ParamEntryPtr();
}
bool ParamEntry::CheckIfEntryExists(const char* name, const IParamVisibleTest&) {
  ErrorNotClass(name);
  return false;
}
ParamEntryPtr ParamEntry::FindEntryPath(const char* path) {
  ErrorNotClass(path);
  return ParamEntryPtr();
}
ParamEntryPtr ParamEntry::GetEntryOrError(const char* name) {
  ErrorNotClass(name);
  // The error entry is an error class, so this handle counts nothing.
  return ParamEntryPtr(&GParamEntryError(), &GParamEntryError());
}
ParamEntryPtr ParamEntry::GetClassOrError(const char* name) {
  // On an entry that is not a class, FindEntry has already reported; the !IsClass branch returns
  // without a second message.
  ParamEntryPtr found = FindEntry(name);
  if (found && found->IsClass()) return found;
  if (!IsClass()) return ParamEntryPtr(&GParamEntryError(), &GParamEntryError());
  ReportErrorLevel(3, "No section '%s' in '%s'", name, _name.Data());
  return ParamEntryPtr(&GParamEntryError(), &GParamEntryError());
}
bool ParamEntry::RequestPreload(const IParamVisibleTest&, bool) {
  ErrorNotClass(nullptr);
  return true;
}
ParamEntryPtr ParamEntry::GetParent() {
  ErrorNotClass(nullptr);
  return ParamEntryPtr();
}
ParamEntryPtr ParamEntry::GetBase() {
  ErrorNotClass(nullptr);
  return ParamEntryPtr();
}

void ParamEntry::AddValue(const char*) { ErrorLevel("'%s' is not an array."); }
void ParamEntry::AddValue(int) { ErrorLevel("'%s' is not an array."); }
void ParamEntry::AddValue(float) { ErrorLevel("'%s' is not an array."); }
IParamArrayValue* ParamEntry::AddArrayValue() {
  ErrorLevel("'%s' is not an array.");
  return nullptr;
}
const IParamArrayValue& ParamEntry::GetItem(int) const {
  ErrorLevel("[]: '%s' not an array");
  return ParamEmptyArrayValue();
}
int ParamEntry::Size() const {
  ErrorLevel("Size: '%s' not an array");
  return 0;
}
void ParamEntry::DeleteValue(int) { ErrorLevel("DeleteValue: '%s' not an array"); }

// ---- numbers

bool ParamScanInt(const char* text, int& value) {
  if (!text || !*text) return false;
  char* end = nullptr;
  // errno is reset so that an ERANGE seen below can only come from this strtoll call.
  errno = 0;
  long long v = strtoll(text, &end, 10);
  // Out of the 32-bit range is not an integer (it stays a float or text
  // rather than silently clamping).
  if (end != text && *end == 0) {
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    value = int(v);
    return true;
  }
  // Decimal text failed, so try hexadecimal. It needs at least one digit after the 0x, and every
  // remaining character must be a hex digit.
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && text[2]) {
    uint64_t h = 0;
    for (const char* p = text + 2; *p; ++p) {
      char c = *p;
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return false;
      h = h * 16 + uint64_t(d);
      // The check runs after each digit, so "0x100000000" fails, while leading zeros as in
      // "0x0001" pass.
      if (h > 0xFFFFFFFFull) return false;
    }
    // Wraps to a signed value: "0xFFFFFFFF" gives -1 and "0x80000000" gives INT32_MIN.
    value = int32_t(uint32_t(h));
    return true;
  }
  return false;
}

namespace {
// Length of a decimal floating-point number at `p` (sign, digits, point,
// exponent); 0 when there is none. No "inf", "nan" or hex floats.
int DecimalFloatLength(const char* p) {
  const char* s = p;
  if (*s == '+' || *s == '-') ++s;
  int digits = 0;
  while (*s >= '0' && *s <= '9') ++s, ++digits;
  if (*s == '.') {
    ++s;
    while (*s >= '0' && *s <= '9') ++s, ++digits;
  }
  if (!digits) return 0;
  if (*s == 'e' || *s == 'E') {
    const char* e = s + 1;
    if (*e == '+' || *e == '-') ++e;
    if (*e >= '0' && *e <= '9') {
      while (*e >= '0' && *e <= '9') ++e;
      s = e;
    }
  }
  return int(s - p);
}
}  // namespace

bool ParamScanFloat(const char* text, float& value, bool strictDb) {
  if (!text || !*text) return false;
  int n = DecimalFloatLength(text);
  // The whole text must be the number; "1.5f" is rejected.
  if (n > 0 && text[n] == 0) {
    // Beyond the float range is not a number we could keep.
    float f = strtof(text, nullptr);
    // Overflow such as "1e39" fails; an underflow to zero is accepted.
    if (std::isinf(f)) return false;
    value = f;
    return true;
  }
  // A db prefix stores 10^(x/20): "db-20" gives 0.1 and "db6" about 1.995.
  if (text[0] == 'd' && text[1] == 'b') {
    const char* rest = text + 2;
    int m = DecimalFloatLength(rest);
    if (strictDb && (m == 0 || rest[m] != 0)) return false;
    // When not strict, a bare "db" counts as 0 dB and gives 1, and "db3x" logs a message and still
    // uses 3.
    double x = m ? strtod(rest, nullptr) : 0.0;
    if (rest[m] != 0) LogLine("invalid db value %s", text);
    value = float(pow(10.0, x * 0.05));
    return true;
  }
  return false;
}

int ParamRoundToInt(float value) {
  if (!std::isfinite(value)) return 0;
  // Uses the current rounding mode; under the default mode halves go to the even neighbour, so 2.5
  // gives 2. NaN and infinities give 0 above.
  double r = std::nearbyint(double(value));
  // Values past the range clamp: 3e9 gives INT32_MAX.
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return int(r);
}

// Writes the characters without a terminator.
void ParamWrite(QOStream& out, const char* text) { out.Write(text, QFileSize(strlen(text))); }

void ParamWriteIndent(QOStream& out, int indent) {
  // One tab per level.
  for (int i = 0; i < indent; ++i) out.Put('\t');
}

void ParamWriteQuoted(QOStream& out, const char* text) {
  out.Put('"');
  for (const char* p = text; *p; ++p) {
    // A quote is written doubled: a"b becomes "a""b".
    if (*p == '"') {
      out.Put('"');
      out.Put('"');
    } else if (*p == '\r') {
      // dropped: the line end alone is written
    } else if (*p == '\n') {
      // A newline closes the string, writes the \n token and reopens it: "a\nb" is saved as "a" \n
      // "b".
      ParamWrite(out, "\" \\n \"");
    } else {
      out.Put(*p);
    }
  }
  out.Put('"');
}
