// Scalar config values: the raw values that hold data and conversions, and
// the value entries built on them.
#pragma once

#include <utility>

#include "El/ParamFile/ParamEntry.h"

// Binary kinds of values and array elements.
enum ParamValueKind : int {
  // These numbers are the kind bytes of the binary form. For example, an int value is stored with
  // kind byte 2, and a nested array element with 3.
  PVText = 0,
  PVFloat = 1,
  PVInt = 2,
  PVArray = 3,
  PVExpression = 4,
};

// Text value; "$STR" texts are localized when read.
class ParamRawValue {
 public:
  // ParamValueSpec derives its IsFloatValue and IsIntValue from kKind and writes it as the kind
  // byte.
  static constexpr int kKind = PVText;
  ParamRawValue() = default;
  explicit ParamRawValue(const RString& value) : _value(value) {}
  explicit ParamRawValue(RString&& value) : _value(std::move(value)) {}

  RString GetValue() const;
  RString GetValueRaw() const { return _value; }
  float GetFloat() const;
  int GetInt() const;
  void SetValue(int value);
  void SetValue(float value);
  // The text is stored as given; "$STR" texts are only localized later, by GetValue.
  void SetValue(const char* value) { _value = value; }
  void SetFile(ParamFile* file) { _file = file; }
  ParamFile* GetFile() const { return _file; }
  bool IsText() const { return true; }
  bool IsExpr() const { return false; }
  void SaveValue(QOStream& out) const;
  void TransferValue(SerializeBinStream& s);
  void CheckValue(ParamCheckAccumulator& acc) const;

 protected:
  RString _value;
  // Used only when the text has to be evaluated; stays null until SetFile is called.
  ParamFile* _file = nullptr;
};

// Holds a float; conversions to int round, and setting it from a string is refused.
class ParamRawValueFloat {
 public:
  static constexpr int kKind = PVFloat;
  ParamRawValueFloat() = default;
  explicit ParamRawValueFloat(float value) : _value(value) {}

  RString GetValue() const { return GetValueRaw(); }
  RString GetValueRaw() const;
  float GetFloat() const { return _value; }
  int GetInt() const { return ParamRoundToInt(_value); }
  void SetValue(int value) { _value = float(value); }
  void SetValue(float value) { _value = value; }
  void SetValue(const char* value);
  // Numbers need no evaluator, so the file is ignored.
  void SetFile(ParamFile*) {}
  bool IsText() const { return false; }
  bool IsExpr() const { return false; }
  void SaveValue(QOStream& out) const;
  void TransferValue(SerializeBinStream& s);
  // The checksum takes the four bytes of the float as stored in memory.
  void CheckValue(ParamCheckAccumulator& acc) const { acc.Add(&_value, 4); }

 protected:
  float _value = 0;
};

class ParamRawValueInt {
 public:
  static constexpr int kKind = PVInt;
  ParamRawValueInt() = default;
  explicit ParamRawValueInt(int value) : _value(value) {}

  RString GetValue() const { return GetValueRaw(); }
  RString GetValueRaw() const { return RString::Format("%d", _value); }
  float GetFloat() const { return float(_value); }
  int GetInt() const { return _value; }
  void SetValue(int value) { _value = value; }
  // A float stored into an int is rounded by ParamRoundToInt.
  void SetValue(float value) { _value = ParamRoundToInt(value); }
  void SetValue(const char* value);
  void SetFile(ParamFile*) {}
  bool IsText() const { return false; }
  bool IsExpr() const { return false; }
  void SaveValue(QOStream& out) const;
  void TransferValue(SerializeBinStream& s);
  void CheckValue(ParamCheckAccumulator& acc) const { acc.Add(&_value, 4); }

 protected:
  // Fixed at 32 bits, so the checksum and the binary form always take four bytes.
  int32_t _value = 0;
};

// Expression text, evaluated by the owning file's Evaluator when read.
class ParamRawValueExpression {
 public:
  static constexpr int kKind = PVExpression;
  ParamRawValueExpression() = default;
  explicit ParamRawValueExpression(const RString& value) : _value(value) {}
  explicit ParamRawValueExpression(RString&& value) : _value(std::move(value)) {}

  RString GetValue() const;
  RString GetValueRaw() const { return _value; }
  float GetFloat() const;
  // Evaluated as a float, then rounded.
  int GetInt() const { return ParamRoundToInt(GetFloat()); }
  void SetValue(int value) { _value = RString::Format("%d", value); }
  // "%g" keeps six significant digits, so 2.5 is stored as "2.5".
  void SetValue(float value) { _value = RString::Format("%g", double(value)); }
  void SetValue(const char* value) { _value = value; }
  void SetFile(ParamFile* file) { _file = file; }
  ParamFile* GetFile() const { return _file; }
  bool IsText() const { return true; }
  // Expressions also count as text for IsTextValue; IsExpr is what sets them apart.
  bool IsExpr() const { return true; }
  void SaveValue(QOStream& out) const;
  void TransferValue(SerializeBinStream& s);
  void CheckValue(ParamCheckAccumulator& acc) const;

 protected:
  RString _value;
  ParamFile* _file = nullptr;
};

// A named value entry of kind T.
template <class T>
class ParamValueSpec : public ParamEntry, public T {
 public:
  ParamValueSpec() = default;
  explicit ParamValueSpec(RStringB name) : ParamEntry(std::move(name)) {}
  template <class V>
  ParamValueSpec(RStringB name, V&& value) : ParamEntry(std::move(name)), T(std::forward<V>(value)) {}

  bool IsTextValue() const override { return T::IsText(); }
  // Compile-time answers from kKind: only the float and int kinds say yes.
  bool IsFloatValue() const override { return T::kKind == PVFloat; }
  bool IsIntValue() const override { return T::kKind == PVInt; }
  bool IsExpression() const override { return T::IsExpr(); }
  int GetObjectSize() const override { return int(sizeof(*this)); }

  // Makes a fresh entry carrying only the name and the raw value, with no file attached.
  ParamEntry* CloneValue() const override {
    auto* copy = new ParamValueSpec<T>(_name);
    // Only the T part is assigned. The ParamEntry part gets nothing but the name, from the
    // constructor.
    static_cast<T&>(*copy) = static_cast<const T&>(*this);
    // The copy belongs to no file until it is added to one: the file this
    // came from may go first.
    copy->T::SetFile(nullptr);
    return copy;
  }
  RString GetValue() const override { return T::GetValue(); }
  RString GetValueRaw() const override { return T::GetValueRaw(); }
  float GetFloat() const override { return T::GetFloat(); }
  int GetInt() const override { return T::GetInt(); }
  // True for any value that reads as a non-zero int, after that kind's own conversion and
  // rounding.
  bool GetBool() const override { return T::GetInt() != 0; }
  void SetValue(int value) override {
    // The entry is marked as edited before its raw value changes, in each of the three setters.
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
  using ParamEntry::SetValue;
  void SetFile(ParamFile* file) override { T::SetFile(file); }

  void SaveText(QOStream& out, int indent, const char* lineEnd) const override;
  void SerializeBin(SerializeBinStream& s) override;
  // Each kind feeds its own checksum bytes: text bytes for text and expressions, four raw bytes
  // for numbers.
  void CalculateCheckValue(ParamCheckAccumulator& acc) const override { T::CheckValue(acc); }
};

using ParamValueText = ParamValueSpec<ParamRawValue>;
using ParamValueFloat = ParamValueSpec<ParamRawValueFloat>;
using ParamValueInt = ParamValueSpec<ParamRawValueInt>;
using ParamValueExpression = ParamValueSpec<ParamRawValueExpression>;

