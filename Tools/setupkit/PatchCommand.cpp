// setupkit patch ...: the game maker's side of patches.
#include <cstdio>
#include <string>
#include <vector>

#include "Cli.h"
#include "Platform/File.h"
#include "Tools/PackageKit/PatchSigner.h"

namespace setupkit {
namespace {

int RunKeys(const std::vector<std::string>& args);
const Command kKeys{
    "patch keys", "OUTDIR", "Make a new key pair for signing patches.",
    "Writes OUTDIR/private.pem, the RSA-1024 private key that signs patch\n"
    "descriptions, and OUTDIR/public.blob, its 148-byte public key blob, which\n"
    "the patch program is built with (CMake setting GK_PATCH_PUBLIC_KEY).\n"
    "OUTDIR is created when missing. An existing private.pem is never\n"
    "overwritten: losing it means no further patch for installed games.\n"
    "Keep private.pem out of version control and away from the players.\n",
    RunKeys};
SetupkitCommand keysRegistration(kKeys);

bool Write(const std::string& path, const void* data, size_t size) {
  if (Platform::WriteFileAtomic(path.c_str(), data, size)) return true;
  Error("%s: cannot write (error %u)", path.c_str(), Platform::LastError());
  return false;
}

int RunKeys(const std::vector<std::string>& args) {
  std::vector<std::string> paths;
  if (!PositionalOnly(kKeys, args, &paths)) return kExitUsage;
  if (paths.size() != 1) return UsageError(kKeys, "give one output folder");
  const std::string folder = paths[0];
  const std::string pemPath = folder + Platform::Separator() + "private.pem";
  const std::string blobPath = folder + Platform::Separator() + "public.blob";
  if (Platform::FileExists(pemPath.c_str())) {
    Error("%s exists; keys are never overwritten", pemPath.c_str());
    return kExitFailure;
  }
  if (!Platform::CreateFolders(folder.c_str())) {
    Error("%s: cannot create the folder", folder.c_str());
    return kExitFailure;
  }
  std::string pem, error;
  std::vector<uint8_t> blob;
  if (!MakePatchKeyPair(&pem, &blob, &error)) {
    Error("%s", error.c_str());
    return kExitFailure;
  }
  if (!Write(blobPath, blob.data(), blob.size()) || !Write(pemPath, pem.data(), pem.size())) return kExitFailure;
  printf("%s\n%s\n", pemPath.c_str(), blobPath.c_str());
  return kExitOk;
}

}  // namespace
}  // namespace setupkit
