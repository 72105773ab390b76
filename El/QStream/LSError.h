// Load/save result codes shared by streams, configs and the programs.
#pragma once

#include <cstdint>

enum LSError : int32_t {
  LSOK = 0,
  LSFileNotFound = 1,
  LSBadFile = 2,
  LSStructure = 3,
  LSUnsupportedFormat = 4,
  LSVersionTooNew = 5,
  LSVersionTooOld = 6,
  LSDiskFull = 7,
  LSAccessDenied = 8,
  LSDiskError = 9,
  LSNoEntry = 10,
  LSUnknownError = 12,
};

// Text of a code; an unassigned value is reported and reads "Unknown error".
const char* LSErrorText(int error);

// Maps a Windows error code (as Platform::LastError() gives it) to LSError.
LSError LSErrorFromSystem(uint32_t systemError);
