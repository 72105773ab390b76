#include "El/PreprocC/CPreprocessorFunctions.h"

#include "El/PreprocC/FilePreprocessor.h"

bool CPreprocessorFunctions::Preprocess(QOStream& out, QFBank& bank, const char* name,
                                        const PreprocessorContext* context) {
  // Bank entries arrive with the bank reader.
  return false;
}

bool CPreprocessorFunctions::Preprocess(QOStream& out, const char* name, const PreprocessorContext* context) {
  FilePreprocessor preprocessor(context);
  return preprocessor.Process(out, name);
}
