// The entry table of a bank of stored entries, read in table order over
// memory: the resources of an ELF file. (The engine's bank reader looks
// entries up by lower-case name; a module also needs the table's own order
// and names, and the platform layer sits below the streams.)
#pragma once

#include <vector>

#include "Platform/ResourceName.h"

namespace Platform {

// Stored entries with their upper-cased names and bytes, in table order;
// compressed entries and entries reaching past the end are left out. False
// when the table itself is damaged.
bool ReadStoredBank(ByteRange bank, std::vector<NamedResource>* out);

}  // namespace Platform
