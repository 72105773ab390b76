// Text -> binary -> text: a config the text parser accepts must come back
// from its binary form as the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "El/ParamFile/ParamFile.h"
#include "El/QStream/QStream.h"
#include "QuietReports.h"

namespace {


std::string Text(const ParamFile& f) {
  QOStrStream out;
  f.SaveText(out, "\n");
  return std::string(out.Str(), size_t(out.PCount()));
}

bool ParseText(ParamFile& f, const std::string& text) {
  QIStrStream in(text.data(), QFileSize(text.size()));
  return f.Parse(in, "fuzz.cpp") == LSOK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SilenceReports();
  std::string text1;
  {
    ParamFile f;
    if (!ParseText(f, std::string(reinterpret_cast<const char*>(data), size))) return 0;
    text1 = Text(f);
  }
  ParamFile parsed;
  if (!ParseText(parsed, text1)) abort();
  std::string viaText = Text(parsed);
  QOStrStream bin;
  // A tree the binary form cannot hold (a base it would find another
  // class for) is refused, and said so.
  if (!parsed.SaveBin(bin)) return 0;
  ParamFile loaded;
  QIStrStream in(bin.Str(), bin.PCount());
  if (!loaded.ParseBin(in)) abort();
  if (Text(loaded) != viaText) abort();
  return 0;
}
