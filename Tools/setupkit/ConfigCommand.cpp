// setupkit config text / binarize / merge: converting and merging configs.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Cli.h"
#include "El/ParamFile/ParamFile.h"
#include "El/PreprocC/CPreprocessorFunctions.h"
#include "El/QStream/QStream.h"
#include "Platform/File.h"

namespace setupkit {
namespace {

// Options shared by the three commands, and the files named.
struct Arguments {
  std::vector<std::string> files;
  std::vector<std::string> defineText;  // NAME=VALUE texts backing `defines`
  std::vector<PreprocessorDefine> defines;
  bool text = false;
  bool protect = false;
  PreprocessorContext context;
};

// Returns kExitOk or the usage error's code.
int ParseArguments(const Command& command, const std::vector<std::string>& args, bool mergeOptions, Arguments& out) {
  bool options = true;
  std::vector<std::string> defs;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && a == "--") {
      options = false;
    } else if (options && mergeOptions && a == "--text") {
      out.text = true;
    } else if (options && mergeOptions && a == "--protect") {
      out.protect = true;
    } else if (options && !mergeOptions && (a == "-D" || (a.size() > 2 && a.compare(0, 2, "-D") == 0))) {
      std::string def = a.size() > 2 ? a.substr(2) : (i + 1 < args.size() ? args[++i] : std::string());
      if (def.empty() || def[0] == '=') return UsageError(command, "-D needs a NAME[=VALUE]");
      defs.push_back(def);
    } else if (options && a.size() > 1 && a[0] == '-') {
      return UsageError(command, "unknown option '%s'", a.c_str());
    } else {
      out.files.push_back(a);
    }
  }
  // Names and values live in defineText; the list ends with a null name.
  out.defineText.reserve(defs.size() * 2);
  for (const std::string& d : defs) {
    size_t eq = d.find('=');
    out.defineText.push_back(d.substr(0, eq));
    out.defineText.push_back(eq == std::string::npos ? std::string("1") : d.substr(eq + 1));
  }
  for (size_t i = 0; i < defs.size(); ++i)
    out.defines.push_back(PreprocessorDefine{out.defineText[2 * i].c_str(), out.defineText[2 * i + 1].c_str()});
  out.defines.push_back(PreprocessorDefine{nullptr, nullptr});
  out.context.defines = out.defines.data();
  return kExitOk;
}

bool Load(ParamFile& f, const std::string& path, const PreprocessorContext* context) {
  // Text configs get #include, #define and #ifdef, as the programs read them.
  static CPreprocessorFunctions preprocessor;
  SetPreprocessorFunctions(&preprocessor);
  LSError result = f.Parse(path.c_str(), context);
  if (result == LSOK) return true;
  if (result == LSFileNotFound) Error("%s: cannot read the file", path.c_str());
  else Error("%s: not a valid config", path.c_str());
  return false;
}

bool WriteText(const ParamFile& f, const std::string* path) {
  if (!path) {
    // Standard output is in text mode where the system needs it: plain line ends.
    QOStrStream out;
    f.SaveText(out, "\n");
    size_t n = size_t(out.PCount());
    return n == 0 || fwrite(out.Str(), 1, n, stdout) == n;
  }
  if (!f.Save(path->c_str())) {
    Error("%s: cannot write the file", path->c_str());
    return false;
  }
  return true;
}

bool WriteBinary(ParamFile& f, const std::string& path) {
  if (!f.SaveBin(path.c_str())) {
    Error("%s: cannot write the file", path.c_str());
    return false;
  }
  return true;
}

// ---- config text

int RunText(const std::vector<std::string>& args);
const Command kText{
    "config text", "[-D NAME[=VALUE]]... IN [OUT]", "Write a config (binary or text) in text form.",
    "Reads IN, a config in binary form (any version) or in text form (run through\n"
    "the preprocessor, with the -D symbols defined), and writes it in text form to\n"
    "OUT, or to standard output when OUT is not given. Problems in IN are reported\n"
    "on stderr; when IN cannot be read or has errors nothing is written and the\n"
    "exit status is 1.\n",
    RunText};
SetupkitCommand registerText(kText);

int RunText(const std::vector<std::string>& args) {
  Arguments a;
  if (int rc = ParseArguments(kText, args, false, a)) return rc;
  if (a.files.empty()) return UsageError(kText, "no input given");
  if (a.files.size() > 2) return UsageError(kText, "too many arguments");
  ParamFile f;
  if (!Load(f, a.files[0], &a.context)) return kExitFailure;
  return WriteText(f, a.files.size() > 1 ? &a.files[1] : nullptr) ? kExitOk : kExitFailure;
}

// ---- config binarize

int RunBinarize(const std::vector<std::string>& args);
const Command kBinarize{
    "config binarize", "[-D NAME[=VALUE]]... IN OUT", "Write a config (text or binary) in binary form.",
    "Reads IN, a config in text form (run through the preprocessor, with the -D\n"
    "symbols defined) or in binary form, and writes it to OUT in the current binary\n"
    "form. When IN cannot be read or has errors OUT is left untouched and the exit\n"
    "status is 1.\n",
    RunBinarize};
SetupkitCommand registerBinarize(kBinarize);

int RunBinarize(const std::vector<std::string>& args) {
  Arguments a;
  if (int rc = ParseArguments(kBinarize, args, false, a)) return rc;
  if (a.files.size() != 2) return UsageError(kBinarize, "IN and OUT are needed");
  ParamFile f;
  if (!Load(f, a.files[0], &a.context)) return kExitFailure;
  return WriteBinary(f, a.files[1]) ? kExitOk : kExitFailure;
}

// ---- config merge

int RunMerge(const std::vector<std::string>& args);
const Command kMerge{
    "config merge", "[--text] [--protect] BASE UPDATE OUT", "Update one config with another.",
    "Loads BASE and UPDATE (each in binary or text form), applies UPDATE on top of\n"
    "BASE and writes the result to OUT, in binary form unless --text is given.\n"
    "With --protect, classes of BASE marked add-only or read-only refuse the\n"
    "changes their mode forbids. When an input cannot be read or has errors, or a\n"
    "part of UPDATE cannot be applied, OUT is left untouched and the exit status\n"
    "is 1.\n",
    RunMerge};
SetupkitCommand registerMerge(kMerge);

int RunMerge(const std::vector<std::string>& args) {
  Arguments a;
  if (int rc = ParseArguments(kMerge, args, true, a)) return rc;
  if (a.files.size() != 3) return UsageError(kMerge, "BASE, UPDATE and OUT are needed");
  ParamFile base, update;
  if (!Load(base, a.files[0], nullptr) || !Load(update, a.files[1], nullptr)) return kExitFailure;
  if (!base.Update(update, a.protect)) {
    // Refusals are logged; SETUPKIT_VERBOSE shows them.
    Error("%s: not every part of %s could be applied (SETUPKIT_VERBOSE=1 shows why)", a.files[0].c_str(),
          a.files[1].c_str());
    return kExitFailure;
  }
  bool ok = a.text ? WriteText(base, &a.files[2]) : WriteBinary(base, a.files[2]);
  return ok ? kExitOk : kExitFailure;
}

}  // namespace
}  // namespace setupkit
