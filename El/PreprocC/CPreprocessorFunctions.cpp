/*
 * Each Preprocess builds a fresh preprocessor for the one call, over the entries of `bank` or over
 * disk files, runs it on `name` into `out` and returns whether it succeeded.
 */
#include "El/PreprocC/CPreprocessorFunctions.h"

#include "El/PreprocC/BankPreprocessor.h"
#include "El/PreprocC/FilePreprocessor.h"

bool CPreprocessorFunctions::Preprocess(QOStream& out, QFBank& bank, const char* name,
                                        const PreprocessorContext* context) {
  BankPreprocessor preprocessor(bank, context);
  return preprocessor.Process(out, name);
}

bool CPreprocessorFunctions::Preprocess(QOStream& out, const char* name, const PreprocessorContext* context) {
  FilePreprocessor preprocessor(context);
  return preprocessor.Process(out, name);
}
