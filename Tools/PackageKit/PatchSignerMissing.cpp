// Patch signing in a build without OpenSSL: every call explains itself.
#include "Tools/PackageKit/PatchSigner.h"

namespace {
bool Missing(std::string* error) {
  *error = "signing patches needs OpenSSL, which this build of setupkit lacks";
  return false;
}
}  // namespace

bool MakePatchKeyPair(std::string*, std::vector<uint8_t>*, std::string* error) { return Missing(error); }
bool PatchPublicKeyBlob(const std::string&, std::vector<uint8_t>*, std::string* error) { return Missing(error); }
bool SignPatchData(const std::string&, const void*, size_t, std::vector<uint8_t>*, std::string* error) {
  return Missing(error);
}
bool MakeModernPatchKeyPair(std::string*, std::vector<uint8_t>*, std::string* error) { return Missing(error); }
bool ModernPatchPublicKeyBlob(const std::string&, std::vector<uint8_t>*, std::string* error) {
  return Missing(error);
}
bool SignPatchDataModern(const std::string&, const void*, size_t, std::vector<uint8_t>*, std::string* error) {
  return Missing(error);
}
