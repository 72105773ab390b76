// The one check of a path that comes from outside (a package entry, a
// setup script line, an uninstall log record, a patch description) before
// it is joined to a folder the program owns: what the path names must lie
// inside that folder. Installer, uninstaller and patch program share it.
#pragma once

#include <string>

// Why `relative` cannot name something inside a root folder; null when it
// can. Refused: an absolute path, a drive letter, a ":" anywhere (a drive
// or an alternate data stream), control characters, device names (CON,
// NUL, COM1, ... with or without an extension), components of dots and
// blanks only that Windows would read as "..", and ".." components that
// climb above the root (with `innerClimb` false, any ".." at all). An
// empty path names the root itself and passes.
const char* UnsafeRelativePath(const std::string& relative, bool innerClimb = true);

// Windows opens a device, not a file, for this path component.
bool IsDeviceName(const std::string& component);

// `path` with "/" as "\", repeated separators collapsed, "." and ".."
// resolved and no trailing separator (a ".." above the start stays).
std::string NormalPath(const std::string& path);

// `path` is `root` or lies below it; both normalized, ASCII case ignored.
// A path that still climbs with ".." after normalizing is never inside.
bool PathIsInside(const std::string& path, const std::string& root);
