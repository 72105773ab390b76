// Writing a patch's payload resources to files.
#pragma once

#include "El/Patch/Payload.h"
#include "Ui/Dialogs.h"

// Writes the resource to `path`: folders are made, a read-only file in the
// way is replaced, and the file appears complete or not at all. A missing
// resource or a failed write is shown in a box titled "Error" or "Error in
// write" as the patch program always did; false then.
bool ExtractResourceToFile(const IPayload& payload, Ui::IDialogs& dialogs, const char* name, const char* path);
