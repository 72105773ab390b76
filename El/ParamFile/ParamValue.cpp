/*
 * Implements the four raw value kinds: conversion between text, float and int, writing in text
 * form, and transfer to and from the binary form. It also holds the text and binary writers of
 * ParamValueSpec, instantiated once for each kind. A text value tries a float scan, then an int
 * scan, and only then the owning file's evaluator. An expression goes to the evaluator whenever a
 * file is set. On saving, the binary writer emits the entry type, kind and name before the value;
 * on loading, the class table reader has already taken those, so TransferValue reads only the
 * value.
 */
#include "El/ParamFile/ParamValue.h"

#include <cstdio>
#include <cstring>

#include "El/ParamFile/ParamBinary.h"
#include "El/ParamFile/ParamFile.h"
#include "El/QStream/QStream.h"
#include "Es/AppFrame.h"

namespace {
// Without a file there is nothing to evaluate with: the failure is reported and the value becomes
// 0. The callers below ignore the result and return that 0.
bool Evaluate(const RString& text, ParamFile* file, float& value) {
  if (!file) {
    ReportError("Cannot evaluate '%s' - no file", text.Data());
    value = 0;
    return false;
  }
  value = file->GetEvaluator()->EvaluateFloat(text);
  return true;
}
}  // namespace

// ---- text

RString ParamRawValue::GetValue() const {
  // The prefix test is on the raw text, and the localizer gets it without the leading character:
  // "$STR_TITLE" is looked up as "STR_TITLE". GetValueRaw still returns the text as stored.
  if (strncmp(_value.Data(), "$STR", 4) == 0) return GLocalizeStringFunctions()->LocalizeString(_value.Data() + 1);
  return _value;
}

// The float scan comes first, so "2.5" gives 2.5 and "3" gives 3. A text that neither scan
// accepts, such as "a+1", goes to the evaluator, which yields 0 when the value has no file.
float ParamRawValue::GetFloat() const {
  float f;
  if (ParamScanFloat(_value, f)) return f;
  int i;
  if (ParamScanInt(_value, i)) return float(i);
  Evaluate(_value, _file, f);
  return f;
}

// The int scan comes first, so "3" stays exact. "2.5" scans only as a float: a warning is logged
// and the number is rounded by ParamRoundToInt. Anything else is evaluated and then rounded.
int ParamRawValue::GetInt() const {
  int i;
  if (ParamScanInt(_value, i)) return i;
  float f;
  if (ParamScanFloat(_value, f)) {
    LogLine("Warning: rounding float value %g", double(f));
    return ParamRoundToInt(f);
  }
  Evaluate(_value, _file, f);
  return ParamRoundToInt(f);
}

void ParamRawValue::SetValue(int value) { _value = RString::Format("%d", value); }

// The float is formatted with "%f", so 0.25 becomes "0.250000". The text is then scanned back
// strictly (third argument true). If the scan fails, a failure is reported and "0" is stored in
// place of the bad text.
void ParamRawValue::SetValue(float value) {
  RString text = RString::Format("%f", double(value));
  float check;
  if (!ParamScanFloat(text, check, true)) {
    ReportFailure("%s(%d) : %s", __FILE__, __LINE__, RString::Format("Setting invalid value %s", text.Data()).Data());
    text = "0";
  }
  _value = text;
}

void ParamRawValue::SaveValue(QOStream& out) const { ParamWriteQuoted(out, _value); }

void ParamRawValue::TransferValue(SerializeBinStream& s) {
  if (s.IsLoading()) {
    _value = parambin::ReadText(s);
  } else {
    parambin::WriteAsciiz(s, _value);
  }
}

// The checksum takes the text bytes only, without a terminator.
void ParamRawValue::CheckValue(ParamCheckAccumulator& acc) const { acc.Add(_value.Data(), _value.Length()); }

// ---- float

RString ParamRawValueFloat::GetValueRaw() const { return RString::Format("%g", double(_value)); }

// A float value refuses a string: the attempt is logged, GK_FAIL is raised, and the stored value
// is left as it was.
void ParamRawValueFloat::SetValue(const char* value) {
  LogLine("Float value set as string %s", value);
  GK_FAIL("Float value set as string");
}

// "%.8g" keeps up to eight significant digits, more than the six of GetValueRaw's "%g". For
// example, 0.25 is written as "0.25".
void ParamRawValueFloat::SaveValue(QOStream& out) const {
  char buf[64];
  snprintf(buf, sizeof buf, "%.8g", double(_value));
  ParamWrite(out, buf);
}

void ParamRawValueFloat::TransferValue(SerializeBinStream& s) {
  if (s.IsLoading()) {
    _value = parambin::ReadFloat(s);
  } else {
    parambin::WriteFloat(s, _value);
  }
}

// ---- integer

void ParamRawValueInt::SetValue(const char* value) {
  // Same rule as for the float value: a string is refused and the number is kept.
  ReportError("Int value set as string %s", value);
  GK_FAIL("Int set as string");
}

void ParamRawValueInt::SaveValue(QOStream& out) const {
  char buf[32];
  snprintf(buf, sizeof buf, "%d", _value);
  ParamWrite(out, buf);
}

// The int travels as the unsigned 32-bit pattern and is cast back on load, so -7 reads back as -7.
void ParamRawValueInt::TransferValue(SerializeBinStream& s) {
  if (s.IsLoading()) {
    _value = int32_t(parambin::ReadU32(s));
  } else {
    parambin::WriteU32(s, uint32_t(_value));
  }
}

// ---- expression

RString ParamRawValueExpression::GetValue() const {
  // Without a file the expression text itself is returned, unevaluated.
  if (!_file) return _value;
  return _file->GetEvaluator()->EvaluateText(_value);
}

// Without a file an expression reads as 0.
float ParamRawValueExpression::GetFloat() const {
  if (!_file) return 0;
  return _file->GetEvaluator()->EvaluateFloat(_value);
}

// The "@" keeps the expression an expression when the text is read back.
void ParamRawValueExpression::SaveValue(QOStream& out) const {
  out.Put('@');
  ParamWriteQuoted(out, _value);
}

void ParamRawValueExpression::TransferValue(SerializeBinStream& s) {
  if (s.IsLoading()) {
    _value = parambin::ReadText(s);
  } else {
    parambin::WriteAsciiz(s, _value);
  }
}

void ParamRawValueExpression::CheckValue(ParamCheckAccumulator& acc) const {
  acc.Add(_value.Data(), _value.Length());
}

// ---- value entries

template <class T>
void ParamValueSpec<T>::SaveText(QOStream& out, int indent, const char* lineEnd) const {
  ParamWriteIndent(out, indent);
  ParamWrite(out, _name);
  out.Put('=');
  T::SaveValue(out);
  out.Put(';');
  ParamWrite(out, lineEnd);
}

template <class T>
void ParamValueSpec<T>::SerializeBin(SerializeBinStream& s) {
  // Loading: the class table reader has read the kind and the name.
  if (!s.IsLoading()) {
    // Entry type, then T's kind byte, then the name as a zero-terminated string; the value bytes
    // follow from TransferValue.
    parambin::WriteByte(s, parambin::EKValue);
    parambin::WriteByte(s, T::kKind);
    parambin::WriteAsciiz(s, _name);
  }
  T::TransferValue(s);
}

// The template members are defined in this file, so each of the four kinds is instantiated here
// for the aliases in the header.
template class ParamValueSpec<ParamRawValue>;
template class ParamValueSpec<ParamRawValueFloat>;
template class ParamValueSpec<ParamRawValueInt>;
template class ParamValueSpec<ParamRawValueExpression>;
