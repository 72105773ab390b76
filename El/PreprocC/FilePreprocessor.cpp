/*
 * Disk inputs for the preprocessor; ReadWholeStream also serves the bank reader and copies a
 * stream chunk by chunk through Peek and Consume.
 */
#include "El/PreprocC/FilePreprocessor.h"

#include "El/QStream/QStream.h"

bool ReadWholeStream(QIStream& in, std::string& data) {
  data.clear();
  QFileSize size = in.GetDataSize();
  // The reserve is only a hint; the loop still reads until Peek gives nothing.
  if (size > 0) data.reserve(size_t(size));
  const char* chunk;
  for (QFileSize n; (n = in.Peek(chunk)) > 0;) {
    data.append(chunk, size_t(n));
    in.Consume(n);
  }
  return !in.Fail();
}

bool FilePreprocessor::ReadInput(const char* name, std::string& data) {
  QIFStream in;
  in.Open(name);
  if (in.Fail()) return false;
  return ReadWholeStream(in, data);
}
