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

// Defined here although Cli.h declares it for every command. The operand goes through InputFile,
// so "-" and pipes reach Parse as an ordinary path. Only LSFileNotFound is reported with the
// system's reason. Any other result is reported as an invalid config, on the assumption that the
// parser has already printed the details.
bool LoadConfig(ParamFile& f, const std::string& operand, const PreprocessorContext* context) {
  // Text configs get #include, #define and #ifdef, as the programs read them.
  static CPreprocessorFunctions preprocessor;
  // Installed on every call and before Parse, so text configs are preprocessed whichever command
  // runs first. The function-local static lives until the program ends, so the registered pointer
  // stays valid after this function returns.
  SetPreprocessorFunctions(&preprocessor);
  // input must outlive the Parse call, because Path() may name a spooled copy of the operand
  // rather than the operand itself.
  InputFile input;
  if (!input.Open(operand)) return false;
  LSError result = f.Parse(input.Path().c_str(), context);
  if (result == LSOK) return true;
  // Messages name the operand through OperandName and not the spooled path, so "-" reads as
  // "standard input".
  if (result == LSFileNotFound) FileError(OperandName(operand), "cannot read");
  else Error("%s: not a valid config (the lines above tell why)", OperandName(operand).c_str());
  return false;
}

namespace {

// A null path or "-" means standard output. The text is built in memory with "\n" line ends and
// written with fwrite. Any other path goes through Save and gets a FileError when that fails.
bool WriteText(const ParamFile& f, const std::string* path) {
  if (!path || *path == "-") {
    // Standard output is in text mode where the system needs it: plain line ends.
    QOStrStream out;
    f.SaveText(out, "\n");
    size_t n = size_t(out.PCount());
    // An empty text counts as written. A short fwrite returns false with no message of its own,
    // and the caller then exits with 1.
    return n == 0 || fwrite(out.Str(), 1, n, stdout) == n;
  }
  if (!f.Save(path->c_str())) {
    FileError(*path, "cannot write");
    return false;
  }
  return true;
}

// A failure carries the system's reason for the last failed file operation, naming the path as
// given.
bool WriteBinary(ParamFile& f, const std::string& path) {
  if (!f.SaveBin(path.c_str())) {
    FileError(path, "cannot write");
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
// The object is never used; its constructor adds kText to the registry during static
// initialisation, before main runs.
SetupkitCommand registerText(kText);

int RunText(const std::vector<std::string>& args) {
  Arguments a;
  // A nonzero rc is already kExitUsage with its message printed, so it is passed straight through.
  // -D is the only option of this command beyond -v and -q.
  if (int rc = ParseArguments(kText, args, {kDefineOption}, &a)) return rc;
  const std::vector<std::string>& files = a.positional;
  if (files.empty()) return UsageError(kText, "no input given");
  if (files.size() > 2) return UsageError(kText, "too many arguments");
  Defines defines;
  // Collect reads the -D values that ParseArguments stored in a, so it must come after parsing.
  // Its failure has already been reported.
  if (!defines.Collect(kText, a)) return kExitUsage;
  ParamFile f;
  if (!LoadConfig(f, files[0], defines.Context())) return kExitFailure;
  // With two operands the second is OUT. The pointer into a.positional stays valid for the whole
  // call.
  return WriteText(f, files.size() > 1 ? &files[1] : nullptr) ? kExitOk : kExitFailure;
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
  if (int rc = ParseArguments(kBinarize, args, {kDefineOption}, &a)) return rc;
  const std::vector<std::string>& files = a.positional;
  // Exactly two operands are needed, because binary output has no standard-output form here.
  if (files.size() != 2) return UsageError(kBinarize, "IN and OUT are needed");
  Defines defines;
  if (!defines.Collect(kBinarize, a)) return kExitUsage;
  ParamFile f;
  // A load failure returns before WriteBinary runs, so OUT is not opened and keeps its old
  // contents.
  if (!LoadConfig(f, files[0], defines.Context())) return kExitFailure;
  return WriteBinary(f, files[1]) ? kExitOk : kExitFailure;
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
  // Both options are flags: no short form and no value.
  if (int rc = ParseArguments(kMerge, args, {{"--text", nullptr, false}, {"--protect", nullptr, false}}, &a)) return rc;
  const std::vector<std::string>& files = a.positional;
  if (files.size() != 3) return UsageError(kMerge, "BASE, UPDATE and OUT are needed");
  ParamFile base, update;
  // Both loads get a null context, so merge defines no -D symbols. Because || stops early, UPDATE
  // is never loaded when BASE fails.
  if (!LoadConfig(base, files[0], nullptr) || !LoadConfig(update, files[1], nullptr)) return kExitFailure;
  // Update writes UPDATE's content into base, so base becomes the merged result. The second
  // argument carries --protect.
  if (!base.Update(update, a.Has("--protect"))) {
    // Refusals are logged; SETUPKIT_VERBOSE shows them.
    Error("%s: not every part of %s could be applied (SETUPKIT_VERBOSE=1 shows why)", files[0].c_str(),
          files[1].c_str());
    return kExitFailure;
  }
  // Only --text can send the result to standard output, because WriteText treats "-" specially and
  // WriteBinary does not.
  bool ok = a.Has("--text") ? WriteText(base, &files[2]) : WriteBinary(base, files[2]);
  return ok ? kExitOk : kExitFailure;
}

}  // namespace
}  // namespace setupkit
