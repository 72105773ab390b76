// setupkit res list | add | extract | remove | version: the raw-data
// resources and the file version of a Windows (PE) or Linux (ELF) program.
#include <cstdio>
#include <string>
#include <vector>

#include "Cli.h"
#include "Platform/File.h"
#include "Platform/Resource.h"
#include "Tools/PackageKit/ResourceWriter.h"

namespace setupkit {
namespace {

// Prints the program's name with the reason and returns false. Each caller turns false into
// kExitFailure, so no caller prints a second message.
bool OpenModule(Platform::ResourceModule& module, const std::string& program) {
  if (module.Open(program.c_str())) return true;
  Error("%s: cannot read its resources (not a PE or ELF program, or unreadable)", program.c_str());
  return false;
}

// Reads the program for rewriting, applies `change`, writes it back.
template <typename Change>
int Rewrite(const std::string& program, Change change) {
  // The three steps short-circuit. If Open fails, `change` and Write never run. If `change` fails,
  // Write is never called. So the program on disk is only written back after every step before it
  // has succeeded. Whichever step failed fills `error`, and it is printed as is.
  PackageKit::ResourceWriter writer;
  std::string error;
  if (!writer.Open(program, &error) || !change(writer, &error) || !writer.Write(program, &error)) {
    Error("%s", error.c_str());
    return kExitFailure;
  }
  return kExitOk;
}

// ---- res list --------------------------------------------------------------

int RunList(const std::vector<std::string>& args);
// The command's name, synopsis, one-line summary, longer help and handler, in the order the other
// commands below also use.
const Command kList{
    "res list", "PROGRAM", "List the raw-data resources of a program.",
    "Prints one line per string-named raw-data resource, in the program's order:\n"
    "the size in bytes, two blanks and the upper-case name.\n",
    RunList};
// A namespace-scope object built from kList before main runs. kList is defined above it in the
// same file, so kList is already initialized when this object is constructed.
SetupkitCommand registerList(kList);

int RunList(const std::vector<std::string>& args) {
  std::vector<std::string> a;
  // When the arguments are refused, this returns the usage status at once, with no message of its
  // own here.
  if (!PositionalOnly(kList, args, &a)) return kExitUsage;
  if (a.size() != 1) return UsageError(kList, "one program is needed");
  Platform::ResourceModule module;
  if (!OpenModule(module, a[0])) return kExitFailure;
  // One line per entry of List(), in the order List() returns them: the byte count, two blanks,
  // the name.
  for (const Platform::NamedResource& r : module.List()) printf("%zu  %s\n", r.bytes.size, r.name.c_str());
  return kExitOk;
}

// ---- res add ---------------------------------------------------------------

int RunAdd(const std::vector<std::string>& args);
const Command kAdd{
    "res add", "PROGRAM NAME=FILE...", "Add raw-data resources to a program.",
    "Puts each FILE into the program as the resource NAME (upper-cased); a\n"
    "resource of that name is replaced. Every other resource is kept. The program\n"
    "is replaced only when everything was written. Resources must be added before\n"
    "volumes are appended to an installer.\n",
    RunAdd};
SetupkitCommand registerAdd(kAdd);

// Every NAME=FILE operand is split before the program is opened, so a malformed one is a usage
// error and the program is never touched.
int RunAdd(const std::vector<std::string>& args) {
  std::vector<std::string> a;
  if (!PositionalOnly(kAdd, args, &a)) return kExitUsage;
  if (a.size() < 2) return UsageError(kAdd, "a program and at least one NAME=FILE are needed");
  std::vector<std::pair<std::string, std::string>> pairs;
  for (size_t i = 1; i < a.size(); ++i) {
    // The split is at the first '='. For example "A=B=C" gives the name "A" and the file "B=C",
    // and "=F" passes an empty name on to AddFile.
    size_t eq = a[i].find('=');
    if (eq == std::string::npos) return UsageError(kAdd, "'%s': NAME=FILE is needed", a[i].c_str());
    pairs.push_back({a[i].substr(0, eq), a[i].substr(eq + 1)});
  }
  // Files are added in the order given. The first AddFile failure ends the lambda with false, so
  // Rewrite skips the write.
  return Rewrite(a[0], [&](PackageKit::ResourceWriter& w, std::string* error) {
    for (const auto& [name, file] : pairs)
      if (!w.AddFile(name, file, error)) return false;
    return true;
  });
}

// ---- res extract -----------------------------------------------------------

int RunExtract(const std::vector<std::string>& args);
const Command kExtract{
    "res extract", "PROGRAM NAME [OUT]", "Write one resource of a program to a file.",
    "Writes the bytes of the resource NAME (any case) to OUT, or to standard\n"
    "output without OUT.\n",
    RunExtract};
SetupkitCommand registerExtract(kExtract);

int RunExtract(const std::vector<std::string>& args) {
  std::vector<std::string> a;
  if (!PositionalOnly(kExtract, args, &a)) return kExitUsage;
  if (a.size() != 2 && a.size() != 3) return UsageError(kExtract, "a program and a resource name are needed");
  Platform::ResourceModule module;
  if (!OpenModule(module, a[0])) return kExitFailure;
  Platform::ByteRange bytes;
  // The name is passed to Find as typed. Only the error message shows it upper-cased.
  if (!module.Find(a[1].c_str(), &bytes)) {
    Error("%s: no resource named %s", a[0].c_str(), Platform::UpperResourceName(a[1]).c_str());
    return kExitFailure;
  }
  if (a.size() == 3) {
    // With OUT the bytes go through WriteFileAtomic. Standard output is not used in this case.
    if (!Platform::WriteFileAtomic(a[2].c_str(), bytes.data, bytes.size)) {
      Error("%s: cannot write the file", a[2].c_str());
      return kExitFailure;
    }
    return kExitOk;
  }
  // The raw bytes go out through another handle, so anything still buffered in stdout is flushed
  // first to keep it ahead of them.
  fflush(stdout);
  // A resource of zero bytes skips the write and succeeds. A short write counts as a failure.
  if (bytes.size && Platform::Files().Write(Platform::StandardOutput(), bytes.data, bytes.size) != int64_t(bytes.size)) {
    Error("cannot write to standard output");
    return kExitFailure;
  }
  return kExitOk;
}

// ---- res remove ------------------------------------------------------------

int RunRemove(const std::vector<std::string>& args);
const Command kRemove{
    "res remove", "PROGRAM NAME...", "Remove raw-data resources from a program.",
    "Removes each named resource (any case). A name the program does not hold is\n"
    "an error, and the program is then left as it was.\n",
    RunRemove};
SetupkitCommand registerRemove(kRemove);

int RunRemove(const std::vector<std::string>& args) {
  std::vector<std::string> a;
  if (!PositionalOnly(kRemove, args, &a)) return kExitUsage;
  if (a.size() < 2) return UsageError(kRemove, "a program and at least one resource name are needed");
  return Rewrite(a[0], [&](PackageKit::ResourceWriter& w, std::string* error) {
    for (size_t i = 1; i < a.size(); ++i) {
      // Names are removed in order. At the first one that fails, the program's name is put before
      // the error and false is returned, so Rewrite writes nothing.
      if (!w.Remove(a[i], error)) {
        *error = a[0] + ": " + *error;
        return false;
      }
    }
    return true;
  });
}

// ---- res version -----------------------------------------------------------

int RunVersion(const std::vector<std::string>& args);
const Command kVersion{
    "res version", "PROGRAM [TEXT]", "Print or set the file version of a program.",
    "Without TEXT prints the file version (an empty line when there is none): a\n"
    "Windows program's FileVersion text (US English, Unicode block) or a Linux\n"
    "program's \"version\" in its package metadata note. With TEXT sets it.\n",
    RunVersion};
SetupkitCommand registerVersion(kVersion);

int RunVersion(const std::vector<std::string>& args) {
  std::vector<std::string> a;
  if (!PositionalOnly(kVersion, args, &a)) return kExitUsage;
  if (a.size() != 1 && a.size() != 2) return UsageError(kVersion, "a program and at most one version are needed");
  if (a.size() == 2) {
    // SetVersion's result is not checked and the lambda always returns true, so the outcome rests
    // only on Open and Write.
    return Rewrite(a[0], [&](PackageKit::ResourceWriter& w, std::string*) {
      w.SetVersion(a[1]);
      return true;
    });
  }
  // The existence check comes first so a missing file is reported as such rather than printed as
  // an empty version line.
  if (!Platform::FileExists(a[0].c_str())) {
    Error("%s: no such file", a[0].c_str());
    return kExitFailure;
  }
  printf("%s\n", Platform::ReadExeFileVersion(a[0].c_str()).c_str());
  return kExitOk;
}

}  // namespace
}  // namespace setupkit
