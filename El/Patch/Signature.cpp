// The signature check of a patch description.
#include "El/Patch/Signature.h"

#include "Platform/Crypto.h"

namespace {
#include "PatchPublicKey.inc"
static_assert(sizeof(kPatchPublicKey) == Platform::kRsa1024PublicKeyBlobSize);
}  // namespace

const uint8_t* PatchPublicKey() { return kPatchPublicKey; }

int VerifyDescriptionSignature(const void* data, size_t size, const uint8_t* keyBlob, const uint8_t* signature) {
  return Platform::VerifySha1RsaSignature(data, size, keyBlob, Platform::kRsa1024PublicKeyBlobSize, signature,
                                          Platform::kRsa1024SignatureSize);
}
