// The config text parser on hostile input: it must never crash or hang, and
// what it accepts must write out as text that parses to a fixed point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "El/ParamFile/ParamFile.h"
#include "El/QStream/QStream.h"
#include "QuietReports.h"

namespace {


bool ParseAndSave(const std::string& input, std::string& text) {
  ParamFile f;
  QIStrStream in(input.data(), QFileSize(input.size()));
  if (f.Parse(in, "fuzz.cpp") != LSOK) return false;
  QOStrStream out;
  f.SaveText(out, "\n");
  text.assign(out.Str(), size_t(out.PCount()));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SilenceReports();
  std::string t1, t2, t3;
  if (!ParseAndSave(std::string(reinterpret_cast<const char*>(data), size), t1)) return 0;
  // Floats written with 8 digits may move once; after that nothing changes.
  if (!ParseAndSave(t1, t2)) abort();
  if (!ParseAndSave(t2, t3)) abort();
  if (t3 != t2) abort();
  return 0;
}
