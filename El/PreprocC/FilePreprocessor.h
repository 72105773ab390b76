// The preprocessor over disk files.
#pragma once

#include "El/PreprocC/Preproc.h"

class FilePreprocessor : public Preproc {
 public:
  explicit FilePreprocessor(const PreprocessorContext* context = nullptr) : Preproc(context) {}

 protected:
  bool ReadInput(const char* name, std::string& data) override;
};

// Reads a whole stream into `data`; false when it failed.
class QIStream;
bool ReadWholeStream(QIStream& in, std::string& data);
