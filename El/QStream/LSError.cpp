/*
 * Turns load/save error codes into display text and maps numeric system error codes onto those
 * load/save codes.
 */
#include "El/QStream/LSError.h"

#include "Es/AppFrame.h"

const char* LSErrorText(int error) {
  switch (error) {
    case LSOK: return "No error";
    case LSFileNotFound: return "No such file";
    case LSBadFile: return "Bad file (CRC, ...)";
    case LSStructure: return "Bad file structure";
    case LSUnsupportedFormat: return "Unsupported format";
    case LSVersionTooNew: return "Version is too new";
    case LSVersionTooOld: return "Version is too old";
    case LSDiskFull: return "No such file";
    case LSAccessDenied: return "Access denied";
    case LSDiskError: return "Disk error";
    case LSNoEntry: return "No entry";
    case LSUnknownError: return "Unknown error";
    default:
      // An unlisted code trips GK_FAIL and then falls back to the same text as LSUnknownError.
      GK_FAIL("LSError");
      return "Unknown error";
  }
}

LSError LSErrorFromSystem(uint32_t systemError) {
  switch (systemError) {
    case 2: return LSFileNotFound;
    case 5: case 19: case 32: case 33: case 65: return LSAccessDenied;
    case 23: case 29: case 30: return LSDiskError;
    // 112 is what a write to a full disk really reports; 39 is the handle variant.
    case 39: case 112: return LSDiskFull;
    // Any system code not listed becomes LSUnknownError, which ReadPage reports as LSDiskError.
    default: return LSUnknownError;
  }
}
