#include "El/PreprocC/BankPreprocessor.h"

#include "El/PreprocC/FilePreprocessor.h"
#include "El/QStream/QFBank.h"

bool BankPreprocessor::ReadInput(const char* name, std::string& data) {
  QIFStreamB in;
  in.OpenInBank(_bank, name);
  if (in.Fail()) return false;  // no such entry, or it cannot be decoded
  return ReadWholeStream(in, data);
}
