// The game's uninstall log learns of what a patch created: the records not
// in it yet are appended, once each, in the order they were made.
#pragma once

#include <string>

#include "Updrift/InstallRecords.h"

// Appends to folder + `logName`. A record ending in ".tmp" stands for the
// file it became and loses that extension. Nothing happens without records
// or without a folder.
void AppendUninstallLog(InstallRecords& records, const std::string& folder, const std::string& logName);
