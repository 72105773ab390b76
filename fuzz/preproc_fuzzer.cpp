// The config preprocessor on hostile input. The input holds up to four
// files separated by NUL bytes, named "a" to "d", so includes, cycles and
// missing files are reached; "a" is processed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "El/PreprocC/Preproc.h"
#include "El/QStream/QStream.h"
#include "QuietReports.h"

namespace {


class FuzzPreprocessor : public Preproc {
 public:
  FuzzPreprocessor(const std::vector<std::string>& files, const PreprocessorContext* context)
      : Preproc(context), _files(files) {}

 protected:
  bool ReadInput(const char* name, std::string& data) override {
    std::string n = name;
    if (n.empty()) return false;
    size_t i = size_t(n.back() - 'a');
    if (i >= _files.size()) return false;
    data = _files[i];
    return true;
  }

 private:
  const std::vector<std::string>& _files;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SilenceReports();
  std::vector<std::string> files(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && files.size() < 4) {
      files.emplace_back();
    } else {
      files.back().push_back(char(data[i]));
    }
  }
  const PreprocessorDefine defines[] = {{"DEF", "1"}, {"F", "F(x)"}, {nullptr, nullptr}};
  PreprocessorContext context;
  context.defines = defines;
  context.lineMarkers = size % 2 == 1;
  FuzzPreprocessor pp(files, &context);
  pp.SetWorkLimit(1 << 20);
  QOStrStream out;
  bool ok = pp.Process(out, "a");
  if (ok && pp.GetError() != 0) __builtin_trap();
  return 0;
}
