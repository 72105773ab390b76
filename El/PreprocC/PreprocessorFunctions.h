// The hook through which config and string-table loaders reach the
// preprocessor. The default copies its input unchanged; a program installs
// CPreprocessorFunctions to run the real preprocessor.
#pragma once

#include "Platform/ServiceHook.h"

class QFBank;
class QOStream;

// A predefined symbol; a list of them ends with an entry whose name is null.
struct PreprocessorDefine {
  const char* name;
  const char* value;
};

// What the caller gives the preprocessor.
struct PreprocessorContext {
  const PreprocessorDefine* defines = nullptr;
  bool lineMarkers = false;
};

class PreprocessorFunctions {
 public:
  virtual ~PreprocessorFunctions() = default;
  // Preprocesses the bank entry `name` into `out`; false on failure.
  virtual bool Preprocess(QOStream& out, QFBank& bank, const char* name, const PreprocessorContext* context);
  // Preprocesses the file `name` into `out`; false on failure.
  virtual bool Preprocess(QOStream& out, const char* name, const PreprocessorContext* context);
};

// The copying default (never destroyed), the hook, and the object in force
// with a way to install another (null restores the default).
PreprocessorFunctions& DefaultPreprocessorFunctions();
using PreprocessorFunctionsHook = Platform::ServiceHook<PreprocessorFunctions, DefaultPreprocessorFunctions>;
PreprocessorFunctionsHook& GPreprocessorFunctionsHook();
inline PreprocessorFunctions* GPreprocessorFunctions() { return &GPreprocessorFunctionsHook().Get(); }
inline void SetPreprocessorFunctions(PreprocessorFunctions* functions) { GPreprocessorFunctionsHook().Set(functions); }
