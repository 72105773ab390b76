// The preprocessor hook that runs the real preprocessor (the default only
// copies). Programs that want #include, #define and #ifdef in their configs
// and string tables install it with SetPreprocessorFunctions.
#pragma once

#include "El/PreprocC/PreprocessorFunctions.h"

class CPreprocessorFunctions : public PreprocessorFunctions {
 public:
  bool Preprocess(QOStream& out, QFBank& bank, const char* name, const PreprocessorContext* context) override;
  bool Preprocess(QOStream& out, const char* name, const PreprocessorContext* context) override;
};
