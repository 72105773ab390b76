// Whether a relative path taken against a folder stays inside it, for paths
// that come from outside (a patch description, a package): they may go
// down and back up, but never above the folder, nor name a drive, a
// stream, a device or a rooted path.
#pragma once

#include <string>

// True when `relative` names the folder itself (empty, ".") or something
// inside it. Refused: a leading separator (rooted, or a share), a drive
// letter or any ':' (drive or alternate data stream), control characters,
// device names (CON, NUL, COM1, ...), components of dots and blanks other
// than "." and "..", and a ".." that climbs above the folder.
bool IsInsideFolder(const std::string& relative);
