// Signing of patch descriptions: RSA-1024 key pairs (private key as PEM,
// public key as the 148-byte PUBLICKEYBLOB the patch program is built
// with) and PKCS #1 v1.5 SHA-1 signatures least significant byte first,
// the form the patch program checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A new key pair; false with the reason.
bool MakePatchKeyPair(std::string* privatePem, std::vector<uint8_t>* publicBlob, std::string* error);

// The public key blob of a private key in PEM form.
bool PatchPublicKeyBlob(const std::string& privatePem, std::vector<uint8_t>* publicBlob, std::string* error);

// The 128-byte signature of `size` bytes at `data`.
bool SignPatchData(const std::string& privatePem, const void* data, size_t size, std::vector<uint8_t>* signature,
                   std::string* error);

// The modern signature beside it: RSA-3072 key pairs (404-byte blob) and
// PKCS #1 v1.5 SHA-256 signatures of 384 bytes, in the same byte order.
bool MakeModernPatchKeyPair(std::string* privatePem, std::vector<uint8_t>* publicBlob, std::string* error);
bool ModernPatchPublicKeyBlob(const std::string& privatePem, std::vector<uint8_t>* publicBlob, std::string* error);
bool SignPatchDataModern(const std::string& privatePem, const void* data, size_t size,
                         std::vector<uint8_t>* signature, std::string* error);
