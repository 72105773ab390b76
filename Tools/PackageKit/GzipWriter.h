// Compresses a file into a gzip member (RFC 1952) the way the installer
// reads ".gz" package files back: no file name, the given modification
// time and "unknown" as the system, so the bytes depend on the input only.
#pragma once

#include <cstdint>
#include <string>

#include "Es/Crc32.h"

namespace PackageKit {

// Hears of the bytes read as compression goes on.
using GzipProgress = void (*)(uint64_t bytes, void* context);

// Writes `from` compressed to `to`; `crc`, when given, is fed every byte
// read. False with a message naming the file.
bool GzipFile(const std::string& from, const std::string& to, uint32_t mtime, Crc32Stream* crc, std::string* error,
              GzipProgress progress = nullptr, void* context = nullptr);

}  // namespace PackageKit
