/*
 * Evaluates an expression text by trimming blanks at both ends, then trying an integer, a float
 * and a named constant in turn, and falling back to 0. Constants sit in a list searched by exact
 * name. The binary form of the enum table is only a count of zero. The default factory is made
 * once, and the hook is a constinit global reached through GEvaluatorFunctionsHook.
 */
#include "El/ParamFile/Evaluator.h"

#include <cstring>

#include "El/ParamFile/ParamBinary.h"
#include "El/ParamFile/ParamEntry.h"

// Example: "\t12 \r\n" trims to "12", and the integer scan returns 12.0. "Speed" returns its value
// only after SetConstant("Speed", ...); otherwise it returns 0.
float Evaluator::EvaluateFloat(const char* expression) {
  // Trim blanks so that "= 5 " in an enum reads as 5.
  while (*expression == ' ' || *expression == '\t' || *expression == '\r' || *expression == '\n') ++expression;
  RString text(expression);
  int n = text.Length();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' || text[n - 1] == '\n')) --n;
  text = text.Mid(0, n);
  int i;
  if (ParamScanInt(text, i)) return float(i);
  float f;
  if (ParamScanFloat(text, f, true)) return f;
  if (GetConstant(text, f)) return f;
  return 0;
}

// A name already present gets its value overwritten, so each name has one entry.
void Evaluator::SetConstant(const char* name, float value) {
  for (auto& c : _constants) {
    if (strcmp(c.name, name) == 0) {
      c.value = value;
      return;
    }
  }
  _constants.Add(Constant{RString(name), value});
}

bool Evaluator::GetConstant(const char* name, float& value) const {
  for (const auto& c : _constants) {
    if (strcmp(c.name, name) == 0) {
      value = c.value;
      return true;
    }
  }
  return false;
}

void Evaluator::SerializeBin(SerializeBinStream& s) {
  if (s.IsLoading()) {
    // The count is read and discarded, which keeps the stream in step.
    parambin::ReadU32(s);  // the count; this evaluator stores no entries
  } else {
    parambin::WriteU32(s, 0);
  }
}

EvaluatorFunctions& DefaultEvaluatorFunctions() {
  static EvaluatorFunctions* standard = new EvaluatorFunctions;
  return *standard;
}

namespace {
constinit EvaluatorFunctionsHook gEvaluatorFunctions;
}  // namespace

EvaluatorFunctionsHook& GEvaluatorFunctionsHook() { return gEvaluatorFunctions; }
