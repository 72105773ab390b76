// setupkit patch ...: the game maker's side of patches.
#include <cstdio>
#include <string>
#include <vector>

#include "Cli.h"
#include "El/ParamFile/ParamFile.h"
#include "El/QStream/QStream.h"
#include "Platform/File.h"
#include "Platform/Crypto.h"
#include "Platform/Process.h"
#include "Tools/PackageKit/DescriptionCheck.h"
#include "Tools/PackageKit/PatchBuilder.h"
#include "Tools/PackageKit/PatchSigner.h"
#include "Tools/PackageKit/PatchVerifier.h"
#include "El/Patch/Signature.h"

namespace setupkit {
namespace {

int RunKeys(const std::vector<std::string>& args);
const Command kKeys{
    "patch keys", "OUTDIR", "Make a new key pair for signing patches.",
    "Writes OUTDIR/private.pem, the RSA-1024 private key that signs patch\n"
    "descriptions, and OUTDIR/public.blob, its 148-byte public key blob (which\n"
    "`patch build` writes into each patch, and with which a patch program can be\n"
    "built for patches that carry no key: CMake setting GK_PATCH_PUBLIC_KEY);\n"
    "and OUTDIR/modern-private.pem, the RSA-3072 key of the modern signature\n"
    "(SHA-256), with OUTDIR/modern-public.blob, its 404-byte blob (written into\n"
    "each patch too; CMake setting GK_PATCH_MODERN_PUBLIC_KEY). OUTDIR is\n"
    "created when missing. Existing keys are never overwritten: losing them\n"
    "means no further patch for installed games. Keep the .pem files out of\n"
    "version control and away from the players.\n",
    RunKeys};
SetupkitCommand keysRegistration(kKeys);

// Writes the whole buffer atomically. The .pem keys pass secret = true and go through
// WritePrivateFileAtomic instead. On failure it reports the path with the platform error code and
// returns false.
bool Write(const std::string& path, const void* data, size_t size, bool secret = false) {
  const bool written = secret ? Platform::WritePrivateFileAtomic(path.c_str(), data, size)
                              : Platform::WriteFileAtomic(path.c_str(), data, size);
  if (written) return true;
  Error("%s: cannot write (error %u)", path.c_str(), Platform::LastError());
  return false;
}

// Makes both key pairs in memory first, then writes the two public blobs before the two private
// keys.
int RunKeys(const std::vector<std::string>& args) {
  std::vector<std::string> paths;
  if (!PositionalOnly(kKeys, args, &paths)) return kExitUsage;
  if (paths.size() != 1) return UsageError(kKeys, "give one output folder");
  const std::string folder = paths[0];
  const std::string pemPath = folder + Platform::Separator() + "private.pem";
  const std::string blobPath = folder + Platform::Separator() + "public.blob";
  const std::string modernPemPath = folder + Platform::Separator() + "modern-private.pem";
  const std::string modernBlobPath = folder + Platform::Separator() + "modern-public.blob";
  // Only the two .pem files are checked. Either one existing stops the command before the folder
  // is created or any key is made, so an existing key is never replaced.
  for (const std::string* path : {&pemPath, &modernPemPath})
    if (Platform::FileExists(path->c_str())) {
      Error("%s exists; keys are never overwritten", path->c_str());
      return kExitFailure;
    }
  // Runs only after the existence check, so a refused run leaves the file system as it was.
  if (!Platform::CreateFolders(folder.c_str())) {
    Error("%s: cannot create the folder", folder.c_str());
    return kExitFailure;
  }
  std::string pem, modernPem, error;
  std::vector<uint8_t> blob, modernBlob;
  // Both generators report into the same error string. The modern pair is not attempted when the
  // first pair fails, because || stops at the first false.
  if (!MakePatchKeyPair(&pem, &blob, &error) || !MakeModernPatchKeyPair(&modernPem, &modernBlob, &error)) {
    Error("%s", error.c_str());
    return kExitFailure;
  }
  // Stops at the first failed write, because || stops at the first false. The blobs are written
  // before the private keys, and only the .pem files are checked above. So a run that wrote the
  // blobs but failed on a key can simply be repeated.
  if (!Write(blobPath, blob.data(), blob.size()) || !Write(modernBlobPath, modernBlob.data(), modernBlob.size()) ||
      !Write(pemPath, pem.data(), pem.size(), true) || !Write(modernPemPath, modernPem.data(), modernPem.size(), true))
    return kExitFailure;
  // Prints the four written paths on standard output, one per line, in the order private, public,
  // modern private, modern public.
  printf("%s\n%s\n%s\n%s\n", pemPath.c_str(), blobPath.c_str(), modernPemPath.c_str(), modernBlobPath.c_str());
  return kExitOk;
}


// A small file read whole (keys); false after reporting why.
bool ReadSmall(const std::string& path, std::string* bytes) {
  const Platform::FileFunctions& f = Platform::Files();
  Platform::FileHandle h = f.OpenRead(path.c_str());
  Platform::FileInfo info;
  // Rejects files of 1 MiB (1 << 20 = 1048576 bytes) or more, as well as files that cannot be
  // opened or stat'ed.
  bool ok = Platform::IsValid(h) && f.Stat(h, &info) && info.size < (uint64_t(1) << 20);
  if (ok) {
    bytes->resize(size_t(info.size));
    // One ReadAt from offset 0 must return the full size. A short read counts as a failure.
    ok = f.ReadAt(h, bytes->data(), bytes->size(), 0) == int64_t(bytes->size());
  }
  // Closes the handle whenever it was opened, whatever the outcome, before the single generic
  // message is reported.
  if (Platform::IsValid(h)) f.Close(h);
  if (!ok) FileError(path, "cannot read");
  return ok;
}

// ---- patch build

int RunBuild(const std::vector<std::string>& args);
const Command kBuild{
    "patch build",
    "--description DESC --key PRIVATE.pem [--modern-key MODERN.pem] --old VERSION=DIR... --new VERSION=DIR "
    "[--program PATCH_PROGRAM] [--xdelta3 PROGRAM | --secondary zlib|none] [--entry NAME=FILE]... OUT",
    "Build a signed patch program from the game's folders.",
    "Writes OUT, a copy of the patch program (Windows or Linux; the one beside\n"
    "setupkit unless --program names it) whose resources carry:\n"
    "  - DESC (a config in text or binary form) in binary form as VERSION.CFG, and\n"
    "    its signature made with PRIVATE.pem (see `setupkit patch keys`), and\n"
    "    as VERSION.CFG.SIGN256 its modern signature made with MODERN.pem (by\n"
    "    default modern-private.pem beside PRIVATE.pem, when there is one);\n"
    "  - the public keys of PRIVATE.pem and MODERN.pem as PATCH.KEY and\n"
    "    PATCH.KEY256: the patch program checks the signatures against the keys\n"
    "    in its own file, so one patch program serves every key pair (and a\n"
    "    signed program can take no key: sign last);\n"
    "  - the CRC list of every version given (CRC\\M.mm\\CRC.CRC);\n"
    "  - for each file of the new version that an older one has with other\n"
    "    content, deltas addressed by the CRC of the content they apply to\n"
    "    (DFF\\path.!CRC), chained so that every older content given leads to the\n"
    "    new one; a version without the file counts as an empty file;\n"
    "  - files no older version has, whole (ALL\\path, or ADD\\path for an add-on),\n"
    "    or in a patch as a delta from nothing (DFF\\path.!00000000) when that is\n"
    "    at least an eighth smaller;\n"
    "  - for files an older version of the same major has and the new one has\n"
    "    not, their removal on the version step (M.mm-N.nn\\path.del-silent);\n"
    "  - each --entry NAME=FILE as it is (version steps, TMP\\ and ADD\\ files);\n"
    "  - inside VERSION.CFG, before it is signed, a manifest of every other\n"
    "    resource (name, size, SHA-256) that the patch program checks first.\n"
    "Each --old VERSION=DIR names the game's folder at an older version; DESC's\n"
    "version must be the --new VERSION. Deltas are made by the built-in VCDIFF\n"
    "encoder, or with --xdelta3 by that program (-e -D -S none -A: no header\n"
    "naming the files), which the patch then carries as XDELTA3.EXE to apply\n"
    "them; it must be a program of the patch program's system. The built-in\n"
    "encoder makes the deltas of different files on every processor at once\n"
    "and compresses their sections with zlib where that makes them smaller\n"
    "(--secondary zlib, the default: the patch program reads them, xdelta3 does\n"
    "not; --secondary none leaves them plain, as xdelta3 reads them).\n"
    "The same inputs give the same bytes. OUT is written only when everything\n"
    "succeeded.\n"
    "DESC is checked first (see `setupkit help description`): syntax errors, keys\n"
    "the patch program does not know and missing required keys are shown as\n"
    "DESC:LINE: error: ..., and any error stops the build.\n",
    RunBuild};
SetupkitCommand buildRegistration(kBuild);

// Splits at the first '='. For example, "1.02=C:\Game" gives version "1.02" and folder "C:\Game",
// and "1.02=a=b" gives folder "a=b". No '=', an empty version ("=dir") or an empty folder
// ("1.02=") returns false before *out is touched.
bool ParseVersionFolder(const std::string& text, PackageKit::PatchVersionFolder* out) {
  size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) return false;
  out->version = text.substr(0, eq);
  out->folder = text.substr(eq + 1);
  return true;
}

// The patch program installed beside setupkit.
std::string DefaultPatchProgram() {
  // The folder keeps its trailing separator so a name can be appended directly. With no separator
  // in the path, the names are tried relative to the current folder.
  std::string self = Platform::ExecutablePath();
  size_t cut = self.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? std::string() : self.substr(0, cut + 1);
  // Tries the Windows name first, then the Linux one. An empty result makes RunBuild ask for
  // --program.
  for (const char* name : {"Updrift.exe", "Updrift"})
    if (Platform::FileExists((folder + name).c_str())) return folder + name;
  return std::string();
}

// The description checked (problems shown as DESC:LINE: error: ...) and
// in binary form; false after reporting why there is no patch.
bool BinarizedDescription(const std::string& operand, std::string* bytes) {
  InputFile input;
  if (!input.Open(operand)) return false;
  ParamFile description;
  std::vector<PackageKit::CheckProblem> problems;
  // False here means the file could not be read at all. Problems in a readable description come
  // back in problems instead.
  if (!PackageKit::CheckPatchDescription(input.Path(), &description, &problems)) {
    FileError(OperandName(operand), "cannot read");
    return false;
  }
  // Flushes pending standard output so it appears before the problem lines written to stderr.
  fflush(stdout);
  for (const PackageKit::CheckProblem& p : problems)
    if (p.error || !Quiet()) fprintf(stderr, "%s\n", PackageKit::FormatProblem(OperandName(operand), p).c_str());
  // A single error refuses the build, even though the description itself was read.
  if (PackageKit::HasErrors(problems)) {
    Error("%s: the description has errors; no patch was written", OperandName(operand).c_str());
    return false;
  }
  QOStrStream out;
  // Serializes the checked description into an in-memory stream. The PCount bytes of it become the
  // VERSION.CFG payload.
  if (!description.SaveBin(out)) {
    Error("%s: cannot write it in binary form", OperandName(operand).c_str());
    return false;
  }
  bytes->assign(out.Str(), size_t(out.PCount()));
  return true;
}

int RunBuild(const std::vector<std::string>& args) {
  Arguments a;
  // Every option here takes a value, unlike a flag such as --line-markers with false in the
  // preprocess command.
  const std::vector<Option> options = {{"--description", nullptr, true}, {"--key", nullptr, true},
                                       {"--old", nullptr, true},         {"--new", nullptr, true},
                                       {"--program", nullptr, true},     {"--xdelta3", nullptr, true},
                                       {"--secondary", nullptr, true}, {"--entry", nullptr, true},
                                       {"--modern-key", nullptr, true}};
  // A nonzero code from ParseArguments is returned as the exit status unchanged.
  if (int rc = ParseArguments(kBuild, args, options, &a)) return rc;
  if (a.positional.size() != 1) return UsageError(kBuild, "give one output file");
  if (!a.Has("--description") || !a.Has("--key") || !a.Has("--new"))
    return UsageError(kBuild, "--description, --key and --new are needed");
  PackageKit::PatchBuildInput in;
  if (!ParseVersionFolder(a.Value("--new"), &in.newVersion)) return UsageError(kBuild, "--new takes VERSION=DIR");
  // Walks every parsed option in command-line order. This keeps each repeated --old and --entry,
  // in the order given, where Value would give only one.
  for (const auto& [name, value] : a.options) {
    if (name == "--entry") {
      size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == value.size())
        return UsageError(kBuild, "--entry takes NAME=FILE");
      // Like ParseVersionFolder, splits at the first '=', so the file path may contain further '='
      // characters.
      in.entries.emplace_back(value.substr(0, eq), value.substr(eq + 1));
      continue;
    }
    if (name != "--old") continue;
    in.oldVersions.emplace_back();
    if (!ParseVersionFolder(value, &in.oldVersions.back())) return UsageError(kBuild, "--old takes VERSION=DIR");
  }
  // --program wins. Otherwise the patch program found beside setupkit is used.
  in.program = a.Value("--program", DefaultPatchProgram());
  if (in.program.empty()) return UsageError(kBuild, "no patch program beside setupkit: give --program");
  in.xdelta3 = a.Value("--xdelta3");
  // xdelta3 writes its deltas plain.
  in.zlibSections = in.xdelta3.empty();
  if (a.Has("--secondary")) {
    const std::string secondary = a.Value("--secondary");
    if (secondary != "zlib" && secondary != "none") return UsageError(kBuild, "--secondary takes zlib or none");
    // --secondary none is accepted with --xdelta3, but zlib is refused, since xdelta3 writes its
    // deltas plain.
    if (secondary == "zlib" && !in.xdelta3.empty())
      return UsageError(kBuild, "--secondary zlib is for the built-in encoder, not --xdelta3");
    in.zlibSections = secondary == "zlib";
  }
  in.output = a.positional[0];
  // The description is checked and binarized, and the private key is read, before any patch work
  // starts. Any failure here writes no OUT.
  if (!BinarizedDescription(a.Value("--description"), &in.description) ||
      !ReadSmall(a.Value("--key"), &in.privateKeyPem))
    return kExitFailure;
  std::string modernKey = a.Value("--modern-key");
  // Without --modern-key, looks for modern-private.pem in --key's folder. For example,
  // "keys/private.pem" gives "keys/modern-private.pem", and a bare "private.pem" gives
  // "modern-private.pem" in the current folder.
  if (modernKey.empty()) {
    const std::string& key = a.Value("--key");
    size_t cut = key.find_last_of("\\/");
    const std::string beside = (cut == std::string::npos ? std::string() : key.substr(0, cut + 1)) + "modern-private.pem";
    if (Platform::FileExists(beside.c_str())) modernKey = beside;
    else Warning("no modern key (--modern-key): patch programs built with one refuse this patch");
  }
  if (!modernKey.empty() && !ReadSmall(modernKey, &in.modernPrivateKeyPem)) return kExitFailure;
  PackageKit::PatchBuildSummary summary;
  std::string error;
  Progress progress("patching", 0, 0);
  // BuildPatch calls this for each file it handles. The byte count and one item go to the progress
  // display, and the name is listed only in verbose mode.
  auto onFile = [&](const std::string& name, uint64_t bytes) {
    if (Verbose()) ListLine(name);
    progress.Add(bytes, 1);
  };
  bool ok = PackageKit::BuildPatch(in, &summary, &error, onFile);
  // The progress display is finished whether the build succeeded or not, before any error is
  // printed.
  progress.Done();
  if (!ok) {
    Error("%s", error.c_str());
    return kExitFailure;
  }
  if (!Quiet()) {
    Platform::FileInfo info;
    // The size shown is the file written at OUT. It is 0 when the file cannot be stat'ed.
    const unsigned long long size = Platform::GetFileInfo(in.output.c_str(), &info) ? info.size : 0;
    fprintf(stderr, "%s: a patch of %llu bytes with %zu deltas, %zu whole files, %zu removals, %zu CRC lists\n",
            in.output.c_str(), size, summary.deltas, summary.wholeFiles, summary.removals, summary.crcLists);
  }
  return kExitOk;
}

// ---- patch verify

int RunVerify(const std::vector<std::string>& args);
const Command kVerify{
    "patch verify", "PATCH [--public-key BLOB] [--modern-public-key BLOB] [--old VERSION=DIR...]",
    "Check a patch and list what it would do.",
    "Checks the signature of PATCH's description against the key the patch\n"
    "program carries (PATCH.KEY, written by `patch build`; without it the key\n"
    "setupkit was built with) and, with --public-key, against BLOB (a 148-byte\n"
    "public key blob) too; its modern signature likewise against PATCH.KEY256\n"
    "(else setupkit's own modern key, when it was built with one) and the\n"
    "404-byte --modern-public-key BLOB; that every payload entry matches the\n"
    "manifest signed with the description (a description without one is a\n"
    "warning: its payload is unsigned), reads and decodes, that entry names\n"
    "stay inside the game folder and that whole files match the new version's\n"
    "CRC list. Each --old VERSION=DIR names the game's folder at an older\n"
    "version: every delta whose source content one of them has (or a delta\n"
    "makes from it) is decoded against it, as the patch program does, and its\n"
    "result checked against the new CRC list. Prints one line per thing the\n"
    "patch would do; problems go to stderr and make the exit status 1.\n",
    RunVerify};
SetupkitCommand verifyRegistration(kVerify);

int RunVerify(const std::vector<std::string>& args) {
  Arguments a;
  if (int rc = ParseArguments(kVerify, args,
                              {{"--public-key", nullptr, true}, {"--old", nullptr, true},
                               {"--modern-public-key", nullptr, true}},
                              &a))
    return rc;
  if (a.positional.size() != 1) return UsageError(kVerify, "give one patch");
  // Collects every --old in command-line order, and rejects any that is not VERSION=DIR.
  std::vector<PackageKit::PatchVersionFolder> old;
  for (const auto& [name, value] : a.options) {
    if (name != "--old") continue;
    old.emplace_back();
    if (!ParseVersionFolder(value, &old.back())) return UsageError(kVerify, "--old takes VERSION=DIR");
  }
  std::string key;
  if (a.Has("--public-key")) {
    if (!ReadSmall(a.Value("--public-key"), &key)) return kExitFailure;
    // The blob must have exactly kRsa1024PublicKeyBlobSize bytes. Files of other sizes are refused
    // before verification.
    if (key.size() != Platform::kRsa1024PublicKeyBlobSize) {
      Error("%s: a public key blob has %zu bytes, not %zu", a.Value("--public-key").c_str(),
            size_t(Platform::kRsa1024PublicKeyBlobSize), key.size());
      return kExitFailure;
    }
  }
  std::string modern;  // beside the modern key the patch program carries
  if (a.Has("--modern-public-key")) {
    if (!ReadSmall(a.Value("--modern-public-key"), &modern)) return kExitFailure;
    // The same size check applies for the modern blob, against kRsa3072PublicKeyBlobSize.
    if (modern.size() != Platform::kRsa3072PublicKeyBlobSize) {
      Error("%s: has %zu bytes; a modern public key blob has %zu", a.Value("--modern-public-key").c_str(),
            modern.size(), size_t(Platform::kRsa3072PublicKeyBlobSize));
      return kExitFailure;
    }
  }
  PackageKit::PatchReport report;
  // An option that was not given becomes nullptr, so VerifyPatch checks against the keys the patch
  // or setupkit carries. The modern blob is passed together with its size.
  bool ok = PackageKit::VerifyPatch(a.positional[0], key.empty() ? nullptr : reinterpret_cast<const uint8_t*>(key.data()),
                                    &report, old, modern.empty() ? nullptr : reinterpret_cast<const uint8_t*>(modern.data()),
                                    modern.size());
  // The plan goes to standard output, escaped. Warnings and problems go to stderr, each prefixed
  // with the patch path.
  for (const std::string& line : report.plan) printf("%s\n", Escaped(line).c_str());
  for (const std::string& warning : report.warnings) Warning("%s: %s", a.positional[0].c_str(), warning.c_str());
  for (const std::string& problem : report.problems) Error("%s: %s", a.positional[0].c_str(), problem.c_str());
  // The exit status follows VerifyPatch's result, not the number of problem lines.
  return ok ? kExitOk : kExitFailure;
}

}  // namespace
}  // namespace setupkit
