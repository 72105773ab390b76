// File versions of programs, read portably: a PE file's version resource
// (the "FileVersion" text of the US English, Unicode string block) or an ELF
// file's package metadata note (its "version" field).
#pragma once

#include <string>

#include "Platform/ResourceName.h"

namespace Platform {

// The FileVersion text of a version resource's bytes; empty when absent.
std::string VersionResourceFileVersion(ByteRange block);
// The text of the string field `key` of a JSON object; empty when absent.
std::string JsonTextField(const std::string& json, const char* key);
// The file version of a PE or ELF image in memory; empty when none.
std::string ImageFileVersion(ByteRange file);

}  // namespace Platform
