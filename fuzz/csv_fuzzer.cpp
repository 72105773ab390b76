// The string-table CSV parser on hostile input.
#include <cstddef>
#include <cstdint>

#include "El/QStream/QStream.h"
#include "El/Stringtable/Stringtable.h"
#include "QuietReports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SilenceReports();
  Stringtable table("t", 0);
  QIStrStream in(data, QFileSize(size));
  // Odd-sized inputs parse the German column and even-sized ones the English, so both paths get
  // exercised.
  ParseStringtable(in, table, size % 2 ? "German" : "English");
  table.ForEach([](const LocalizedString& s) {
    // Every entry kept must have a name, and its name and text must stay below 4096 characters.
    if (s._text.Length() > 4095 || s._name.Length() > 4095 || s._name.IsEmpty()) __builtin_trap();
  });
  return 0;
}
