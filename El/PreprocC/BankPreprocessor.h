// The preprocessor over bank entries: includes resolve to other entries of
// the same bank.
#pragma once

#include "El/PreprocC/Preproc.h"

class QFBank;

class BankPreprocessor : public Preproc {
 public:
  BankPreprocessor(QFBank& bank, const PreprocessorContext* context = nullptr) : Preproc(context), _bank(bank) {}

 protected:
  bool ReadInput(const char* name, std::string& data) override;

 private:
  QFBank& _bank;
};
