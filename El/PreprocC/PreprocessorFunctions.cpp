/*
 * The copying default behind the preprocessor hook. Each Preprocess overload opens its input,
 * either a bank entry or a disk file, and copies the bytes to the output unchanged; the context is
 * not used. DefaultPreprocessorFunctions hands out one object that is created on first use, and
 * the hook object is a constant-initialized global.
 */
#include "El/PreprocC/PreprocessorFunctions.h"

#include "El/QStream/QFBank.h"
#include "El/QStream/QStream.h"

namespace {
bool CopyStream(QOStream& out, QIStream& in) {
  const char* data;
  // Peek exposes the next buffered chunk without consuming it, so the loop ends once it yields no
  // bytes; the result then depends only on whether the input stream failed.
  for (QFileSize n; (n = in.Peek(data)) > 0;) {
    out.Write(data, n);
    in.Consume(n);
  }
  return !in.Fail();
}
}  // namespace

bool PreprocessorFunctions::Preprocess(QOStream& out, QFBank& bank, const char* name,
                                       const PreprocessorContext* context) {
  QIFStreamB in;
  in.OpenInBank(bank, name);
  if (in.Fail()) return false;  // no such entry, or it cannot be decoded
  return CopyStream(out, in);
}

bool PreprocessorFunctions::Preprocess(QOStream& out, const char* name, const PreprocessorContext* context) {
  QIFStream in;
  in.Open(name);
  if (in.Fail()) return false;
  return CopyStream(out, in);
}

PreprocessorFunctions& DefaultPreprocessorFunctions() {
  static PreprocessorFunctions* copying = new PreprocessorFunctions;
  return *copying;
}

namespace {
constinit PreprocessorFunctionsHook gPreprocessor;
}  // namespace

PreprocessorFunctionsHook& GPreprocessorFunctionsHook() { return gPreprocessor; }
