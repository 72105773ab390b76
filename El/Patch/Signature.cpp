// The signature check of a patch description.
#include "El/Patch/Signature.h"

#include "Platform/Crypto.h"

namespace {
#include "PatchPublicKey.inc"
// The build fails unless the included key is exactly the blob size that the 1024-bit check hands
// to the platform.
static_assert(sizeof(kPatchPublicKey) == Platform::kRsa1024PublicKeyBlobSize);
#include "PatchModernPublicKey.inc"
#ifndef GK_NO_MODERN_PATCH_KEY
// Checked only when a modern key is built in.
static_assert(sizeof(kPatchModernPublicKey) == Platform::kRsa3072PublicKeyBlobSize);
#endif
}  // namespace

#ifdef GK_NO_MODERN_PATCH_KEY
const uint8_t* PatchModernPublicKey() { return nullptr; }
size_t PatchModernPublicKeySize() { return 0; }
#else
const uint8_t* PatchModernPublicKey() { return kPatchModernPublicKey; }
size_t PatchModernPublicKeySize() { return sizeof kPatchModernPublicKey; }
#endif

int VerifyModernDescriptionSignature(const void* data, size_t size, const uint8_t* keyBlob, size_t keySize,
                                     const uint8_t* signature, size_t signatureSize) {
  // A signature of the wrong length is a mismatch before any key or hash work; otherwise the
  // result is the platform's code.
  if (signatureSize != Platform::kRsa3072SignatureSize) return Platform::SignatureMismatch;
  return Platform::VerifySha256RsaSignature(data, size, keyBlob, keySize, signature, signatureSize);
}

const uint8_t* PatchPublicKey() { return kPatchPublicKey; }

// Both lengths are fixed here, so `keyBlob` must hold the full 1024-bit blob and `signature` the
// full 1024-bit signature.
int VerifyDescriptionSignature(const void* data, size_t size, const uint8_t* keyBlob, const uint8_t* signature) {
  return Platform::VerifySha1RsaSignature(data, size, keyBlob, Platform::kRsa1024PublicKeyBlobSize, signature,
                                          Platform::kRsa1024SignatureSize);
}
