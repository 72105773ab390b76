// Binary configs on hostile input: loading must never crash or hang, and
// whatever loads must save and load again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "El/ParamFile/ParamFile.h"
#include "El/QStream/QStream.h"
#include "QuietReports.h"

namespace {


std::string Save(ParamFile& f) {
  QOStrStream out;
  if (!f.SaveBin(out)) abort();
  return std::string(out.Str(), size_t(out.PCount()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SilenceReports();
  ParamFile f;
  QIStrStream in(data, QFileSize(size));
  if (!f.ParseBin(in)) return 0;
  // Exercise the readers of everything that loaded.
  QOStrStream text;
  f.SaveText(text, "\n");
  std::string first = Save(f);
  ParamFile g;
  QIStrStream again(first.data(), QFileSize(first.size()));
  if (!g.ParseBin(again)) abort();
  if (Save(g) != first) abort();
  return 0;
}
