// Binary configs on hostile input: loading must never crash or hang, and
// whatever loads, even as far as damaged data reads, must save and load
// again to the same bytes (or be refused by the writer, which says why).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "El/ParamFile/ParamFile.h"
#include "El/QStream/QStream.h"
#include "QuietReports.h"

namespace {


bool Save(ParamFile& f, std::string& bytes) {
  QOStrStream out;
  if (!f.SaveBin(out)) return false;
  bytes.assign(out.Str(), size_t(out.PCount()));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SilenceReports();
  ParamFile f;
  QIStrStream in(data, QFileSize(size));
  f.ParseBin(in);
  // Exercise the readers of everything that loaded.
  QOStrStream text;
  f.SaveText(text, "\n");
  std::string first, second;
  if (!Save(f, first)) return 0;
  ParamFile g;
  QIStrStream again(first.data(), QFileSize(first.size()));
  if (!g.ParseBin(again)) abort();
  if (!Save(g, second) || second != first) abort();
  return 0;
}
