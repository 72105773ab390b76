// The signature check of a patch description: RSA-1024 over SHA-1 with the
// public key this program was built with (a build setting).
#pragma once

#include <cstddef>
#include <cstdint>

// The 148-byte PUBLICKEYBLOB patches must be signed for, as the program
// was built with.
const uint8_t* PatchPublicKey();

// The resource in which `setupkit patch build` gives the patch program the
// key that matches the description's signature; the program reads it from
// its own file only.
constexpr const char* kPatchKeyResource = "PATCH.KEY";

// 0 when `signature` (128 bytes, least significant byte first) signs the
// `size` bytes at `data` for `keyBlob` (148 bytes); otherwise 3 no crypto
// provider, 4 key not importable, 5 no hash object, 6 hashing failed,
// 7 signature does not match.
int VerifyDescriptionSignature(const void* data, size_t size, const uint8_t* keyBlob, const uint8_t* signature);

// The modern signature, resource "VERSION.CFG.SIGN256": RSA-3072 over
// SHA-256 with the modern key this program was built with (a build
// setting). Null and 0 when it was built without one.
const uint8_t* PatchModernPublicKey();
size_t PatchModernPublicKeySize();
// The resource in which `patch build` gives the program the modern key that
// matches "VERSION.CFG.SIGN256", read like kPatchKeyResource.
constexpr const char* kPatchModernKeyResource = "PATCH.KEY256";

// The codes of VerifyDescriptionSignature for the modern signature; a
// signature of another length is 7.
int VerifyModernDescriptionSignature(const void* data, size_t size, const uint8_t* keyBlob, size_t keySize,
                                     const uint8_t* signature, size_t signatureSize);
