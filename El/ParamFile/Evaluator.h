// The expression evaluator behind expression values, __EVAL, __EXEC and
// enum, reached through a replaceable factory. This system's evaluator is a
// stub: numbers and known constants evaluate to themselves, anything else to
// 0, and texts to their own text.
#pragma once

#include "Es/AutoArray.h"
#include "Es/RString.h"
#include "Platform/ServiceHook.h"

class ParamFile;
class SerializeBinStream;

class Evaluator {
 public:
  explicit Evaluator(ParamFile* file) : _file(file) {}
  virtual ~Evaluator() = default;

  virtual float EvaluateFloat(const char* expression);
  virtual RString EvaluateText(const char* expression) { return RString(expression); }
  virtual void Execute(const char* expression) {}
  virtual void SetConstant(const char* name, float value);
  // The constant's value; false when unknown.
  bool GetConstant(const char* name, float& value) const;
  // The enum table: a count and entries of the evaluator's own layout.
  virtual void SerializeBin(SerializeBinStream& s);

 protected:
  struct Constant {
    RString name;
    float value;
  };
  ParamFile* _file;
  AutoArray<Constant> _constants;
};

class EvaluatorFunctions {
 public:
  virtual ~EvaluatorFunctions() = default;
  virtual Evaluator* CreateEvaluator(ParamFile* file) { return new Evaluator(file); }
};
// The standard evaluator's factory (never destroyed), the hook, and the
// object in force with a way to install another (null restores the default).
EvaluatorFunctions& DefaultEvaluatorFunctions();
using EvaluatorFunctionsHook = Platform::ServiceHook<EvaluatorFunctions, DefaultEvaluatorFunctions>;
EvaluatorFunctionsHook& GEvaluatorFunctionsHook();
inline EvaluatorFunctions* GEvaluatorFunctions() { return &GEvaluatorFunctionsHook().Get(); }
inline void SetEvaluatorFunctions(EvaluatorFunctions* functions) { GEvaluatorFunctionsHook().Set(functions); }
